// The track's one judge: which frames may have a corner wrong, fed with chosen reports.
#include "core/track/suspect_judge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace tfx {
namespace {

// A 100 x 60 frame; the tracked card's bounds are x 20..60, y 10..40.
const CornerQuad kCard = {{{20, 10}, {60, 10}, {60, 40}, {20, 40}}};

CornerQuad Moved(CornerQuad quad, double dx, double dy) {
    for (Point2d& p : quad.p) {
        p.x += dx;
        p.y += dy;
    }
    return quad;
}

// Turned by `degrees` about (cx, cy).
CornerQuad Turned(CornerQuad quad, double degrees, double cx, double cy) {
    const double a = degrees * 3.14159265358979323846 / 180.0;
    for (Point2d& p : quad.p) {
        const double x = p.x - cx;
        const double y = p.y - cy;
        p = {cx + x * std::cos(a) - y * std::sin(a), cy + x * std::sin(a) + y * std::cos(a)};
    }
    return quad;
}

CornerQuad Renamed(const CornerQuad& q) {
    return {{q.p[1], q.p[2], q.p[3], q.p[0]}};
}

RegionSummary Region(uint64_t pixels, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool traced) {
    return {pixels, x0, y0, x1, y1, traced};
}

// The card's own region, traced, for a quad with integer-ish bounds.
RegionSummary RegionOf(const CornerQuad& q, bool traced = true) {
    double x0 = q.p[0].x, x1 = q.p[0].x, y0 = q.p[0].y, y1 = q.p[0].y;
    for (const Point2d& p : q.p) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    const auto pixels = static_cast<uint64_t>((x1 - x0) * (y1 - y0));
    return Region(pixels, static_cast<int32_t>(x0), static_cast<int32_t>(y0),
                  static_cast<int32_t>(x1) - 1, static_cast<int32_t>(y1) - 1, traced);
}

FrameReport Tracked(int32_t index, const CornerQuad& quad, int32_t width, int32_t height,
                    const std::vector<RegionSummary>& regions = {}) {
    FrameReport r;
    r.index = index;
    r.status = FrameStatus::kTracked;
    r.width = width;
    r.height = height;
    r.corners = quad;
    for (CornerUncertainty& u : r.uncertainty) u.px = 0.1;
    r.detection.path = DetectPath::kRectangleSeeded;
    for (const RegionSummary& region : regions) {
        r.detection.regions.items[r.detection.regions.count++] = region;
    }
    return r;
}

FrameReport Untracked(int32_t index, FrameStatus status) {
    FrameReport r;
    r.index = index;
    r.status = status;
    return r;
}

// Every report judged in turn; verdicts by frame, whichever order they came in. Each frame must
// get exactly one.
std::vector<FrameVerdict> JudgeAll(const std::vector<FrameReport>& reports,
                                   double tolerance = 1.0) {
    SuspectJudge judge(tolerance);
    std::vector<FrameVerdict> settled;
    for (const FrameReport& report : reports) judge.Judge(report, settled);
    judge.Finish(settled);
    std::vector<FrameVerdict> byFrame(reports.size());
    std::vector<int> count(reports.size(), 0);
    for (const FrameVerdict& v : settled) {
        const auto i = static_cast<size_t>(v.index);
        ++count[i];
        for (const SuspectNote& note : v.notes) EXPECT_FALSE(note.reason.empty());
        byFrame[i] = v;
    }
    for (size_t i = 0; i < reports.size(); ++i) EXPECT_EQ(count[i], 1) << "frame " << i;
    return byFrame;
}

std::vector<SuspectKind> Kinds(const FrameVerdict& v) {
    std::vector<SuspectKind> kinds;
    for (const SuspectNote& note : v.notes) kinds.push_back(note.kind);
    return kinds;
}

struct SuspectCase {
    const char* name;
    CornerQuad previous;  // the frame before, always tracked; its own notes are not looked at
    CornerQuad quad;
    std::vector<RegionSummary> regions;  // of both frames
    std::vector<SuspectKind> expected;   // on the second frame
    uint8_t corners;                     // of its first note
};

class SuspectFrames : public ::testing::TestWithParam<SuspectCase> {};

TEST_P(SuspectFrames, FlagsTheSecondFrameAsExpected) {
    const SuspectCase& c = GetParam();
    const std::vector<FrameVerdict> verdicts = JudgeAll(
        {Tracked(0, c.previous, 100, 60, c.regions), Tracked(1, c.quad, 100, 60, c.regions)});
    EXPECT_EQ(Kinds(verdicts[1]), c.expected);
    if (!verdicts[1].notes.empty()) {
        EXPECT_EQ(verdicts[1].notes[0].corners, c.corners);
    }
}

const SuspectCase kSuspectCases[] = {
    {"Steady", kCard, Moved(kCard, 2.9, 0), {Region(1200, 20, 10, 59, 39, true)}, {}, 0},
    // Motion is no suspect however far (a whip pan, a shake); it once was beyond half a side.
    {"FarAcrossTheFrame", kCard, Moved(kCard, 35, 15), {}, {}, 0},
    {"CornersRenamed", kCard, Renamed(kCard), {}, {SuspectKind::kJump}, 0},
    {"CornersMirrored",
     kCard,
     {{kCard.p[1], kCard.p[0], kCard.p[3], kCard.p[2]}},
     {},
     {SuspectKind::kJump},
     0},
    {"CornerOnTheBorder",
     Moved(kCard, -20, 0),
     Moved(kCard, -20, 0),
     {},
     {SuspectKind::kBorder},
     0b1001},
    {"CornerOutsideTheBottom",
     Moved(kCard, 0, 20),
     Moved(kCard, 0, 20.5),
     {},
     {SuspectKind::kBorder},
     0b1100},
    // One honest flag: a quadrilateral without area is not a jump as well.
    {"ZeroArea",
     kCard,
     {{{20, 10}, {60, 10}, {60.1, 10}, {20.1, 10}}},
     {},
     {SuspectKind::kDegenerate},
     0},
    {"Sliver",
     kCard,
     {{{20, 10}, {60, 10}, {60, 10.3}, {20, 10.3}}},
     {},
     {SuspectKind::kDegenerate},
     0},
    {"SidesCross",
     {{{20, 10}, {60, 10}, {20, 40}, {60, 40}}},
     {{{20, 10}, {60, 10}, {20, 40}, {60, 40}}},
     {},
     {SuspectKind::kDegenerate},
     0},
    // A 3 px bar after the card, its names turned: a thin bar, not a jump.
    {"ThinBar",
     kCard,
     Renamed({{{20, 20}, {80, 20}, {80, 23}, {20, 23}}}),
     {},
     {SuspectKind::kDegenerate},
     0},
    {"SecondRegionAQuarter",
     kCard,
     kCard,
     {Region(1200, 20, 10, 59, 39, true), Region(300, 70, 10, 89, 24, false)},
     {SuspectKind::kSecondRegion},
     0},
    {"SecondRegionSmaller",
     kCard,
     kCard,
     {Region(1200, 20, 10, 59, 39, true), Region(299, 70, 10, 89, 24, false)},
     {},
     0},
    // Pieces the detector traced with the card are the card (a card cut by a pole).
    {"PieceTracedWithTheCard",
     kCard,
     kCard,
     {Region(900, 20, 10, 44, 39, true), Region(300, 50, 10, 59, 39, true)},
     {},
     0},
    // A piece within the quadrilateral is part of the tracked shape (a card with a gap).
    {"PieceInsideTheCard",
     kCard,
     kCard,
     {Region(900, 20, 10, 59, 31, true), Region(300, 30, 33, 50, 39, false)},
     {},
     0},
    // The detector took the smaller region: the larger is the second.
    {"TrackedTheSmallerOne",
     kCard,
     kCard,
     {Region(3000, 65, 0, 99, 59, false), Region(1200, 20, 10, 59, 39, true)},
     {SuspectKind::kSecondRegion},
     0},
};

INSTANTIATE_TEST_SUITE_P(Cases, SuspectFrames, ::testing::ValuesIn(kSuspectCases),
                         [](const auto& param) { return std::string(param.param.name); });

struct MotionCase {
    const char* name;
    std::function<CornerQuad(int frame)> at;  // the tracked corners at a frame
    std::vector<int> jumps;                   // the frames flagged as jumps
    // The frame's regions, from the tracked corners; none: not known.
    std::function<std::vector<RegionSummary>(int frame, const CornerQuad&)> regions = {};
};

// A pseudo-random step of 3 to 8 px in any direction, the same every run.
Point2d ShakeStep(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    const double angle = (state >> 8) * (6.283185307179586 / 16777216.0);
    state = state * 1664525u + 1013904223u;
    const double length = 3.0 + 5.0 * ((state >> 8) / 16777216.0);
    return {length * std::cos(angle), length * std::sin(angle)};
}

// A shot of 24 frames in a large frame: motion a camera makes passes, another region taken or
// the corners' names swapped does not.
TEST(SuspectFramesJump, TellsWhatTheTrackFollowsFromCameraMotion) {
    const CornerQuad card = {{{400, 300}, {500, 300}, {500, 500}, {400, 500}}};
    const CornerQuad small = {{{400, 300}, {460, 300}, {460, 400}, {400, 400}}};  // 60 x 100
    const CornerQuad wide = {{{400, 300}, {570, 300}, {570, 400}, {400, 400}}};   // 170 x 100
    auto shaken = [](const CornerQuad& q, int frame) {
        uint32_t state = 12345;
        Point2d at{0, 0};
        for (int i = 0; i < frame; ++i) {
            const Point2d step = ShakeStep(state);
            at.x += step.x;
            at.y += step.y;
        }
        return Moved(q, at.x, at.y);
    };
    // The other card 600 px to the right, as large: both in every frame.
    const CornerQuad twin = Moved(card, 600, 0);
    auto pair = [&](int frame, const CornerQuad& tracked) {
        const bool onTwin = tracked.p[0].x > 700;
        const CornerQuad other = onTwin ? Moved(tracked, -600, 0) : Moved(tracked, 600, 0);
        return std::vector<RegionSummary>{RegionOf(tracked), RegionOf(other, false)};
        (void)frame;
    };
    const MotionCase cases[] = {
        {"steady translation of 15 px a frame",
         [&](int i) { return Moved(card, 15.0 * i, 0); },
         {}},
        {"steady turn of 5 degrees a frame",
         [&](int i) { return Turned(card, 5.0 * i, 450, 400); },
         {}},
        {"turn with translation, as the demo's card",
         [&](int i) { return Moved(Turned(card, 6.4 * i, 450, 400), 12.0 * i, -3.0 * i); },
         {}},
        {"acceleration of 2 px a frame squared from rest",
         [&](int i) { return Moved(card, 1.0 * i * i, 0.5 * i * i); },
         {}},
        {"shake of 3-8 px a frame on a 60 px card", [&](int i) { return shaken(small, i); }, {}},
        {"shake of 3-8 px a frame on a 170 px card", [&](int i) { return shaken(wide, i); }, {}},
        {"a card that stops dead",
         [&](int i) { return Moved(card, 40.0 * std::min(i, 8), 0); },
         {}},
        {"a card that reverses",
         [&](int i) {
             return Moved(card, 30.0 * (i < 8 ? i : 16 - i), 10.0 * (i < 8 ? i : 16 - i));
         },
         {}},
        // 400 px a frame from frame 8 on, the blur stretching the pixel-level card by 80 px.
        {"whip pan",
         [&](int i) {
             CornerQuad q = Moved(small, i < 8 ? 0 : 400.0 * (i - 7), 0);
             if (i >= 8) q.p[1].x += 80, q.p[2].x += 80;
             return q;
         },
         {}},
        {"shake with the twin card in every frame",
         [&](int i) { return shaken(card, i); },
         {},
         pair},
        // Taken at frame 7 and left again at 8: both are jumps.
        {"the twin card taken for one frame",
         [&](int i) { return i == 7 ? Moved(shaken(twin, i), 0, 0) : shaken(card, i); },
         {7, 8},
         pair},
        {"a region of three times the card's sides taken at frame 9",
         [&](int i) {
             return i < 9 ? Moved(card, 4.0 * i, 0)
                          : CornerQuad{{{100, 1000}, {400, 1000}, {400, 1600}, {100, 1600}}};
         },
         {9}},
        // Once swapped, the names stay swapped: only the swap is a jump.
        {"corner names swapped from frame 7 on",
         [&](int i) {
             const CornerQuad q = Moved(card, 4.0 * i, 2.0 * i);
             return i < 7 ? q : Renamed(q);
         },
         {7}},
    };
    for (const MotionCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FrameReport> reports;
        for (int i = 0; i < 24; ++i) {
            const CornerQuad q = c.at(i);
            reports.push_back(Tracked(i, q, 3000, 2000,
                                      c.regions ? c.regions(i, q) : std::vector<RegionSummary>{}));
        }
        const std::vector<FrameVerdict> verdicts = JudgeAll(reports);
        for (int i = 0; i < 24; ++i) {
            const bool jump = std::find(c.jumps.begin(), c.jumps.end(), i) != c.jumps.end();
            const std::vector<SuspectKind> kinds = Kinds(verdicts[static_cast<size_t>(i)]);
            EXPECT_EQ(std::count(kinds.begin(), kinds.end(), SuspectKind::kJump), jump ? 1 : 0)
                << "frame " << i;
        }
    }
}

// A frame without foreground between tracked frames is a dropped render, whatever kept it under
// the threshold; at the end of the run, or before anything was tracked, the shape is not there.
// Its verdict waits for the next tracked frame and comes right before that frame's.
TEST(SuspectFramesEmpty, OnlyBetweenTrackedFrames) {
    const std::vector<FrameReport> reports = {Untracked(0, FrameStatus::kNoForeground),
                                              Tracked(1, kCard, 100, 60),
                                              Untracked(2, FrameStatus::kNoForeground),
                                              Untracked(3, FrameStatus::kEmpty),
                                              Untracked(4, FrameStatus::kNoCorners),
                                              Untracked(5, FrameStatus::kInactive),
                                              Tracked(6, kCard, 100, 60),
                                              Untracked(7, FrameStatus::kNoForeground)};
    SuspectJudge judge;
    std::vector<int32_t> order;
    std::vector<FrameVerdict> byFrame(reports.size());
    for (const FrameReport& report : reports) {
        std::vector<FrameVerdict> settled;
        judge.Judge(report, settled);
        for (const FrameVerdict& v : settled) {
            order.push_back(v.index);
            byFrame[static_cast<size_t>(v.index)] = v;
        }
    }
    std::vector<FrameVerdict> rest;
    judge.Finish(rest);
    for (const FrameVerdict& v : rest) {
        order.push_back(v.index);
        byFrame[static_cast<size_t>(v.index)] = v;
    }
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 4, 5, 2, 3, 6, 7}));
    const std::vector<SuspectKind> empty = {SuspectKind::kEmpty};
    for (size_t i : {size_t{0}, size_t{1}, size_t{4}, size_t{5}, size_t{6}, size_t{7}}) {
        EXPECT_TRUE(byFrame[i].notes.empty()) << "frame " << i;
    }
    EXPECT_EQ(Kinds(byFrame[2]), empty);
    EXPECT_EQ(Kinds(byFrame[3]), empty);
    EXPECT_EQ(byFrame[2].notes[0].corners, 0);
}

// What the detector says of the outline: outside the sides a corner may be off; inside them
// (rounded corners, a feather, a notch) the sides carry the corners, which is said, not flagged.
TEST(SuspectFramesOutline, OutsideTheSidesOnly) {
    struct Case {
        const char* name;
        DetectPath path;
        double gap;
        double outside;
        std::vector<SuspectKind> expected;
        std::vector<InfoKind> info;
        double figure;
    };
    const Case cases[] = {
        {"follows", DetectPath::kRectangleSeeded, 0, 0, {}, {}, 0},
        {"inside", DetectPath::kRectangleSeeded, 8.8, 0, {}, {InfoKind::kOutlineInside}, 8.8},
        {"outside", DetectPath::kOutlineSeeded, 6.5, 6.5, {SuspectKind::kOutline}, {}, 6.5},
        {"no four sides", DetectPath::kRectangleFallback, 12, 0, {SuspectKind::kOutline}, {}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameReport report = Tracked(1, kCard, 100, 60);
        report.detection.path = c.path;
        report.detection.outlineGap = c.gap;
        report.detection.outlineDisagrees = c.gap > 0;
        report.detection.outlineOutside = c.outside;
        const FrameVerdict v = JudgeAll({Tracked(0, kCard, 100, 60), report})[1];
        EXPECT_EQ(Kinds(v), c.expected);
        std::vector<InfoKind> info;
        for (const InfoNote& note : v.info) info.push_back(note.kind);
        EXPECT_EQ(info, c.info);
        if (!v.notes.empty()) {
            EXPECT_DOUBLE_EQ(v.notes[0].figure, c.figure);
        }
        if (!v.info.empty()) {
            EXPECT_DOUBLE_EQ(v.info[0].figure, c.figure);
        }
    }
    EXPECT_STREQ(SuspectKindKey(SuspectKind::kOutline), "outline");
    EXPECT_STREQ(InfoKindKey(InfoKind::kOutlineInside), "outline_inside");
}

// A side far from most of the outline along it: a side fitted to something else, unless the
// refinement measured every side of one region on its own edge (a hand over most of a side
// leaves only strips of it; the corners are right). Two regions grouped into one outline may
// have sides spanning the gap between them, however straight.
TEST(SuspectFramesOutline, SideAwayFromOutlineUnlessEverySideMeasured) {
    struct Case {
        const char* name;
        bool subpixelTried;
        SubpixelOutcome outcome;
        double uncertaintyPx;
        bool grouped;
        bool suspect;
    };
    const Case cases[] = {
        {"pixel level", false, SubpixelOutcome::kRefined, 0.1, false, true},
        {"refined", true, SubpixelOutcome::kRefined, 0.1, false, false},
        {"refined, a corner over the tolerance", true, SubpixelOutcome::kRefined, 1.5, false, true},
        {"pixel-level corners kept", true, SubpixelOutcome::kSideHidden, 0.1, false, true},
        {"refined, two regions grouped", true, SubpixelOutcome::kRefined, 0.1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RegionSummary> regions = {Region(1200, 20, 10, 59, 39, true)};
        if (c.grouped) regions.push_back(Region(300, 62, 10, 70, 39, true));
        FrameReport report = Tracked(1, kCard, 100, 60, regions);
        report.detection.outlineSideOffset = 7.4;
        report.subpixelTried = c.subpixelTried;
        report.subpixel = c.outcome;
        report.uncertainty[2].px = c.uncertaintyPx;
        const FrameVerdict v = JudgeAll({Tracked(0, kCard, 100, 60), report})[1];
        const std::vector<SuspectKind> kinds = Kinds(v);
        const bool outline =
            std::find(kinds.begin(), kinds.end(), SuspectKind::kOutline) != kinds.end();
        EXPECT_EQ(outline, c.suspect);
        if (!c.suspect) {
            ASSERT_EQ(v.info.size(), 1u);
            EXPECT_EQ(v.info[0].kind, InfoKind::kOutlineInside);
            EXPECT_DOUBLE_EQ(v.info[0].figure, 7.4);
        }
    }
}

// A corner is suspect when it may be off beyond the mode's known bias by more than the
// tolerance: with sub-pixel corners the bias is 0.
TEST(SuspectFramesUncertain, CornersOverTheTolerance) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double tolerance;
        CornerUncertainty lr;  // corner 2; the others are 0.1 px
        uint8_t corners;       // of the uncertain note; 0: none
        double figure;
        bool partlyMeasured;
    };
    const Case cases[] = {
        {"sub-pixel within", 1.0, {0.95, 0, 0.3, UncertaintySource::kEdgeScatter}, 0, 0, false},
        {"sub-pixel over", 1.0, {1.5, 0, 0.3, UncertaintySource::kEdgeScatter}, 0b0100, 1.5, false},
        {"sub-pixel over a finer tolerance",
         0.4,
         {0.5, 0, 0.3, UncertaintySource::kEdgeScatter},
         0b0100,
         0.5,
         false},
        {"sub-pixel extrapolated within",
         1.0,
         {0.6, 0, 0.3, UncertaintySource::kExtrapolated, 0.4, 20},
         0,
         0,
         true},
        {"sub-pixel extrapolated over",
         1.0,
         {4.0, 0, 0.3, UncertaintySource::kExtrapolated, 0.2, 40},
         0b0100,
         4.0,
         false},
        // Pixel level: 2.5 px of margin and blur reach are the mode's own.
        {"pixel level, the bias alone",
         1.0,
         {3.0, 2.5, 1.5, UncertaintySource::kPixelLevel},
         0,
         0,
         false},
        {"pixel level beyond the bias",
         1.0,
         {4.0, 2.5, 1.5, UncertaintySource::kPixelLevel},
         0b0100,
         1.5,
         false},
        {"no estimate", 1.0, {kNaN, 0, 0, UncertaintySource::kEdgeScatter}, 0b0100, kNaN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameReport report = Tracked(0, kCard, 100, 60);
        report.uncertainty[2] = c.lr;
        const FrameVerdict v = JudgeAll({report}, c.tolerance)[0];
        if (c.corners == 0) {
            EXPECT_TRUE(v.notes.empty());
        } else {
            ASSERT_EQ(Kinds(v), std::vector<SuspectKind>{SuspectKind::kUncertain});
            EXPECT_EQ(v.notes[0].corners, c.corners);
            if (std::isnan(c.figure)) {
                EXPECT_TRUE(std::isnan(v.notes[0].figure));
            } else {
                EXPECT_DOUBLE_EQ(v.notes[0].figure, c.figure);
            }
        }
        EXPECT_EQ(!v.info.empty() && v.info[0].kind == InfoKind::kPartlyMeasured, c.partlyMeasured);
    }
}

// The run's one word on the blur at pixel level: only frames without sub-pixel corners.
TEST(SuspectFramesBlur, PixelLevelBlurReach) {
    FrameReport report = Tracked(0, kCard, 100, 60);
    report.uncertainty[1].blurPx = 1.7;
    EXPECT_DOUBLE_EQ(PixelLevelBlurPx(report), 1.7);
    report.subpixelTried = true;
    EXPECT_DOUBLE_EQ(PixelLevelBlurPx(report), 0.0);
    EXPECT_DOUBLE_EQ(PixelLevelBlurPx(Untracked(0, FrameStatus::kNoForeground)), 0.0);
}

}  // namespace
}  // namespace tfx
