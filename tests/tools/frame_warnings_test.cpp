// The checks that point the user at frames whose track deserves a look.
#include "frame_warnings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "tool_test_support.h"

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

ForegroundRegion Region(uint64_t pixels, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return {pixels, x0, y0, x1, y1};
}

// Frames 0, 1, ... in turn; quads where tracked. Verdicts by frame, whenever they came.
std::vector<std::vector<SuspectKind>> JudgeAll(int32_t width, int32_t height,
                                               const std::vector<JudgedFrame>& frames) {
    SuspectJudge judge(width, height);
    std::vector<std::vector<SuspectKind>> kinds(frames.size());
    std::vector<int> verdicts(frames.size(), 0);
    auto take = [&](const std::vector<JudgedVerdict>& settled) {
        for (const JudgedVerdict& verdict : settled) {
            ++verdicts[verdict.slot];
            for (const SuspectNote& note : verdict.notes) {
                EXPECT_FALSE(note.reason.empty());
                kinds[verdict.slot].push_back(note.kind);
            }
        }
    };
    for (const JudgedFrame& frame : frames) take(judge.Judge(frame));
    take(judge.Finish());
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(verdicts[i], 1) << "frame " << i;
    return kinds;
}

std::vector<JudgedFrame> Track(const std::vector<std::optional<CornerQuad>>& quads) {
    std::vector<JudgedFrame> frames;
    for (size_t i = 0; i < quads.size(); ++i) {
        JudgedFrame frame;
        frame.frame = static_cast<int64_t>(i);
        frame.slot = i;
        frame.quad = quads[i];
        frames.push_back(frame);
    }
    return frames;
}

struct SuspectCase {
    const char* name;
    CornerQuad previous;  // the frame before, always tracked; its own notes are not looked at
    CornerQuad quad;
    std::vector<ForegroundRegion> regions;  // of the second frame
    std::vector<SuspectKind> expected;      // on the second frame
};

class SuspectFrames : public ::testing::TestWithParam<SuspectCase> {};

TEST_P(SuspectFrames, FlagsTheSecondFrameAsExpected) {
    const SuspectCase& c = GetParam();
    std::vector<JudgedFrame> frames = Track({c.previous, c.quad});
    frames[1].regions = c.regions;
    EXPECT_EQ(JudgeAll(100, 60, frames)[1], c.expected);
}

const SuspectCase kSuspectCases[] = {
    {"Steady", kCard, Moved(kCard, 2.9, 0), {Region(1200, 20, 10, 59, 39)}, {}},
    // With one frame to go by, half the 30 px shorter side.
    {"FirstStepWithinHalfASide", kCard, Moved(kCard, 14.9, 0), {}, {}},
    {"FirstStepBeyondHalfASide", kCard, Moved(kCard, 15.1, 0), {}, {SuspectKind::kJump}},
    {"CornersRenamed",
     kCard,
     {{kCard.p[1], kCard.p[2], kCard.p[3], kCard.p[0]}},
     {},
     {SuspectKind::kJump}},
    {"CornerOnTheBorder", Moved(kCard, -20, 0), Moved(kCard, -20, 0), {}, {SuspectKind::kBorder}},
    {"CornerOutsideTheBottom",
     Moved(kCard, 0, 20),
     Moved(kCard, 0, 20.5),
     {},
     {SuspectKind::kBorder}},
    {"ZeroArea",
     kCard,
     {{{20, 10}, {60, 10}, {60.1, 10}, {20.1, 10}}},
     {},
     {SuspectKind::kJump, SuspectKind::kDegenerate}},
    {"Sliver",
     kCard,
     {{{20, 10}, {60, 10}, {60, 10.3}, {20, 10.3}}},
     {},
     {SuspectKind::kJump, SuspectKind::kDegenerate}},
    {"SidesCross",
     {{{20, 10}, {60, 10}, {20, 40}, {60, 40}}},
     {{{20, 10}, {60, 10}, {20, 40}, {60, 40}}},
     {},
     {SuspectKind::kDegenerate}},
    {"SecondRegionAQuarter",
     kCard,
     kCard,
     {Region(1200, 20, 10, 59, 39), Region(300, 70, 10, 89, 24)},
     {SuspectKind::kSecondRegion}},
    {"SecondRegionSmaller",
     kCard,
     kCard,
     {Region(1200, 20, 10, 59, 39), Region(299, 70, 10, 89, 24)},
     {}},
    // A piece within the quadrilateral is part of the tracked shape (a card with a gap).
    {"PieceInsideTheCard",
     kCard,
     kCard,
     {Region(900, 20, 10, 59, 31), Region(300, 30, 33, 50, 39)},
     {}},
    // The detector may have taken the smaller region: the one the corners enclose counts.
    {"TrackedTheSmallerOne",
     kCard,
     kCard,
     {Region(3000, 65, 0, 99, 59), Region(1200, 20, 10, 59, 39)},
     {SuspectKind::kSecondRegion}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SuspectFrames, ::testing::ValuesIn(kSuspectCases),
                         [](const auto& param) { return std::string(param.param.name); });

struct MotionCase {
    const char* name;
    std::function<CornerQuad(int frame)> at;  // the card's corners at a frame
    std::vector<int> jumps;                   // the frames flagged as jumps
};

// A 100 x 200 card in a large frame, over twelve frames: motion a real shot has passes, a switch
// to another region or a swap of corner names does not.
TEST(SuspectFramesJump, MeasuredFromWhereTheMotionPutsEachCorner) {
    const CornerQuad card = {{{400, 300}, {500, 300}, {500, 500}, {400, 500}}};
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
        // Taken at frame 7 and left again at 8: both are jumps.
        {"a second card taken for one frame",
         [&](int i) { return Moved(card, 4.0 * i + (i == 7 ? 600 : 0), 0); },
         {7, 8}},
        // Once swapped, the names stay swapped: only the swap is a jump.
        {"corner names swapped from frame 7 on",
         [&](int i) {
             const CornerQuad q = Moved(card, 4.0 * i, 2.0 * i);
             return i < 7 ? q : CornerQuad{{q.p[1], q.p[2], q.p[3], q.p[0]}};
         },
         {7}},
    };
    for (const MotionCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::optional<CornerQuad>> quads;
        for (int i = 0; i < 12; ++i) quads.push_back(c.at(i));
        const auto kinds = JudgeAll(3000, 2000, Track(quads));
        for (int i = 0; i < 12; ++i) {
            const bool jump = std::find(c.jumps.begin(), c.jumps.end(), i) != c.jumps.end();
            EXPECT_EQ(
                kinds[static_cast<size_t>(i)],
                jump ? std::vector<SuspectKind>{SuspectKind::kJump} : std::vector<SuspectKind>{})
                << "frame " << i;
        }
    }
}

// Across untracked frames the motion is carried on for as many frames.
TEST(SuspectFramesJump, MotionIsCarriedAcrossUntrackedFrames) {
    auto kinds = JudgeAll(
        300, 200,
        Track({kCard, Moved(kCard, 5, 0), std::nullopt, std::nullopt, Moved(kCard, 20, 0)}));
    EXPECT_TRUE(kinds[4].empty());
    kinds = JudgeAll(
        300, 200,
        Track({kCard, Moved(kCard, 5, 0), std::nullopt, std::nullopt, Moved(kCard, 5, 0)}));
    EXPECT_EQ(kinds[4], std::vector<SuspectKind>{SuspectKind::kJump});
}

// A fully transparent frame between tracked frames is a dropped render; at the end of the run,
// or before anything was tracked, it is the shape not being there.
TEST(SuspectFramesEmpty, OnlyBetweenTrackedFrames) {
    std::vector<JudgedFrame> frames =
        Track({std::nullopt, kCard, std::nullopt, std::nullopt, kCard, std::nullopt});
    for (size_t i : {size_t{0}, size_t{2}, size_t{3}, size_t{5}}) frames[i].transparent = true;
    const auto kinds = JudgeAll(100, 60, frames);
    EXPECT_TRUE(kinds[0].empty());
    EXPECT_EQ(kinds[2], std::vector<SuspectKind>{SuspectKind::kEmpty});
    EXPECT_EQ(kinds[3], std::vector<SuspectKind>{SuspectKind::kEmpty});
    EXPECT_TRUE(kinds[4].empty());
    EXPECT_TRUE(kinds[5].empty());

    // Not transparent, only below the threshold: no foreground, which is no dropped render.
    frames[2].transparent = false;
    EXPECT_TRUE(JudgeAll(100, 60, frames)[2].empty());
}

// What the detector says of the outline against its fitted sides.
TEST(SuspectFramesOutline, FlaggedWithTheGap) {
    std::vector<JudgedFrame> frames = Track({kCard, kCard});
    frames[1].outlineDisagrees = true;
    frames[1].outlineGap = 6.5;
    SuspectJudge judge(100, 60);
    judge.Judge(frames[0]);
    const std::vector<JudgedVerdict> verdicts = judge.Judge(frames[1]);
    ASSERT_EQ(verdicts.size(), 1u);
    ASSERT_EQ(verdicts[0].notes.size(), 1u);
    EXPECT_EQ(verdicts[0].notes[0].kind, SuspectKind::kOutline);
    EXPECT_NE(verdicts[0].notes[0].reason.find("6.5 px"), std::string::npos);
    EXPECT_STREQ(SuspectKindKey(SuspectKind::kOutline), "outline");
}

// 8-connected: pixels touching at a corner are one region; alpha below the threshold is none.
TEST(ForegroundRegions, AreEightConnectedAndLargestFirst) {
    FrameBuffer frame = testing::BlankFrame(40, 20);  // FillRect bounds are inclusive
    testing::FillRect(frame, 0, 0, 3, 3, 255);
    testing::FillRect(frame, 4, 4, 5, 5, 255);    // touches the square above at a corner
    testing::FillRect(frame, 10, 0, 19, 9, 100);  // 100 pixels
    testing::FillRect(frame, 30, 0, 39, 19, 15);  // under the threshold
    // A U whose arms meet only in its last row: two runs per row until then.
    testing::FillRect(frame, 22, 12, 22, 19, 200);
    testing::FillRect(frame, 28, 12, 28, 19, 200);
    testing::FillRect(frame, 23, 19, 27, 19, 200);
    const std::vector<ForegroundRegion> regions = FindForegroundRegions(frame, 16);
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[0].pixels, 100u);
    EXPECT_EQ(regions[1].pixels, 21u);
    EXPECT_EQ(regions[1].minX, 22);
    EXPECT_EQ(regions[1].minY, 12);
    EXPECT_EQ(regions[1].maxX, 28);
    EXPECT_EQ(regions[1].maxY, 19);
    EXPECT_EQ(regions[2].pixels, 20u);
    EXPECT_EQ(regions[2].maxX, 5);
    EXPECT_EQ(regions[2].maxY, 5);
    EXPECT_EQ(FindForegroundRegions(frame, 16, 1).size(), 1u);
    EXPECT_FALSE(IsFullyTransparent(frame));
    EXPECT_TRUE(IsFullyTransparent(testing::BlankFrame(40, 20)));
}

// Every other column foreground: one run per two pixels, more than a frame of shapes has.
TEST(ForegroundRegions, NoiseGivesNone) {
    const auto rows = static_cast<int32_t>(kMaxForegroundRuns / 512 + 1);
    FrameBuffer frame = testing::BlankFrame(1024, rows);
    for (int32_t x = 0; x < frame.width; x += 2) testing::FillRect(frame, x, 0, x, rows - 1, 255);
    EXPECT_TRUE(FindForegroundRegions(frame, 16).empty());
    // One row fewer stays within the bound: the columns are regions of their own.
    frame.height = rows - 1;
    EXPECT_EQ(FindForegroundRegions(frame, 16).size(), 16u);
}

TEST(SuspectFramesRun, FrameListsJoinRuns) {
    EXPECT_EQ(FrameListText({3, 7, 8, 9, 12}), "3, 7-9, 12");
    EXPECT_EQ(FrameListText({0}), "0");
    EXPECT_EQ(FrameListText({}), "");
    EXPECT_EQ(FrameSpansText({{1, 99998}, {100000, 100000}}), "1-99998, 100000");
}

}  // namespace
}  // namespace tfx
