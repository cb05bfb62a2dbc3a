#include "core/track/track_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/detect/detector.h"
#include "support/synth.h"

namespace tfx {
namespace {

// What a scripted source hands out for one frame.
enum class Give { kSquare, kClear, kFaint, kEmpty, kInactive, kFailed, kHuge };

class ScriptedSource : public FrameSource {
public:
    explicit ScriptedSource(std::vector<Give> script) : script_(std::move(script)) {
        square_.assign(static_cast<size_t>(kSide) * kSide * 4, 0);
        for (int y = 4; y < 16; ++y) {
            for (int x = 5; x < 15; ++x) square_[(static_cast<size_t>(y) * kSide + x) * 4] = 255;
        }
        clear_.assign(square_.size(), 0);
        // Alpha 3 everywhere: under any threshold the tests use, yet not transparent.
        faint_.assign(square_.size(), 0);
        for (size_t i = 0; i < faint_.size(); i += 4) faint_[i] = 3;
    }

    FrameFetch Fetch(int32_t index, const RationalTime& time) override {
        EXPECT_FALSE(open_) << "fetched before the last frame was released";
        open_ = true;
        fetched.push_back(index);
        times.push_back(time);
        FrameFetch f;
        f.view = {nullptr, kSide, kSide, 0};
        switch (script_[static_cast<size_t>(index)]) {
            case Give::kSquare:
                f.status = FetchStatus::kFrame;
                f.view.pixels = square_.data();
                break;
            case Give::kClear:
                f.status = FetchStatus::kFrame;
                f.view.pixels = clear_.data();
                break;
            case Give::kFaint:
                f.status = FetchStatus::kFrame;
                f.view.pixels = faint_.data();
                break;
            case Give::kEmpty:
                f.status = FetchStatus::kEmpty;
                break;
            case Give::kInactive:
                f.status = FetchStatus::kInactive;
                break;
            case Give::kFailed:
                f.status = FetchStatus::kFailed;
                f.error = 7;
                break;
            case Give::kHuge:
                f.status = FetchStatus::kFrame;
                f.view = {square_.data(), 8193, 8192, 0};
                break;
        }
        return f;
    }

    int32_t Release() override {
        EXPECT_TRUE(open_);
        open_ = false;
        ++released;
        const size_t frame = fetched.empty() ? 0 : static_cast<size_t>(fetched.back());
        return frame < releaseErrors.size() ? releaseErrors[frame] : releaseError;
    }

    std::vector<int32_t> fetched;
    std::vector<RationalTime> times;
    int released = 0;
    int32_t releaseError = 0;
    std::vector<int32_t> releaseErrors;  // by frame, before releaseError

    bool open() const { return open_; }

private:
    static constexpr int32_t kSide = 20;
    std::vector<Give> script_;
    std::vector<uint8_t> square_;
    std::vector<uint8_t> clear_;
    std::vector<uint8_t> faint_;
    bool open_ = false;
};

// Reports and verdicts, and the order of both: "F3" a report, "V3" a verdict, of frame 3.
struct RecordingSink : CornerSink {
    void OnFrame(const FrameReport& report) override {
        reports.push_back(report);
        events.push_back("F" + std::to_string(report.index));
    }
    void OnVerdict(const FrameVerdict& verdict) override {
        verdicts.push_back(verdict);
        events.push_back("V" + std::to_string(verdict.index));
    }
    std::vector<FrameReport> reports;
    std::vector<FrameVerdict> verdicts;
    std::vector<std::string> events;
};

struct CancelAt : TrackProgress {
    explicit CancelAt(int32_t frame) : cancelAt(frame) {}
    bool Update(int32_t done, int32_t total) override {
        updates.push_back({done, total});
        return done != cancelAt;
    }
    int32_t cancelAt;
    std::vector<std::pair<int32_t, int32_t>> updates;
};

FrameRange Range(int32_t count) {
    FrameRange r;
    r.first = {100, 30};
    r.frameDuration = {1, 30};
    r.count = count;
    return r;
}

TEST(TrackLoop, EachFrameGetsItsOutcomeInOrder) {
    ScriptedSource source(
        {Give::kSquare, Give::kClear, Give::kEmpty, Give::kInactive, Give::kSquare});
    RecordingSink sink;
    CancelAt progress(-1);
    const TrackLoopResult r = RunTrackLoop({}, Range(5), source, sink, progress);

    EXPECT_EQ(r.end, LoopEnd::kFinished);
    EXPECT_EQ(r.stopIndex, 5);
    EXPECT_EQ(r.tracked, 2);
    EXPECT_EQ(r.noForeground, 1);
    EXPECT_EQ(r.empty, 1);
    EXPECT_EQ(r.inactive, 1);
    const FrameStatus expected[] = {FrameStatus::kTracked, FrameStatus::kNoForeground,
                                    FrameStatus::kEmpty, FrameStatus::kInactive,
                                    FrameStatus::kTracked};
    ASSERT_EQ(sink.reports.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sink.reports[i].index, i);
        EXPECT_EQ(sink.reports[i].status, expected[i]);
        EXPECT_EQ(source.times[i].value, 100 + i);
        EXPECT_EQ(source.times[i].scale, 30u);
        EXPECT_EQ(progress.updates[i], std::make_pair(i + 1, 5));
    }
    EXPECT_EQ(source.released, 5);
    // The square's pixels span columns 5..14 and rows 4..15; the boundary fit lies a pixel out.
    const CornerQuad& q = sink.reports[0].corners;
    EXPECT_NEAR(q.p[0].x, 4.5, 1e-9);
    EXPECT_NEAR(q.p[0].y, 3.5, 1e-9);
    EXPECT_NEAR(q.p[2].x, 15.5, 1e-9);
    EXPECT_NEAR(q.p[2].y, 16.5, 1e-9);
    EXPECT_EQ(sink.reports[0].detection.path, DetectPath::kRectangleSeeded);
    EXPECT_FALSE(sink.reports[0].subpixelTried);
}

TEST(TrackLoop, StopsWhereTheRunCannotGoOn) {
    struct Case {
        const char* name;
        std::vector<Give> script;
        int32_t cancelAt;
        LoopEnd end;
        int32_t stopIndex;
        int32_t error;
        size_t reported;
    };
    const Case cases[] = {
        {"cancel before the third frame",
         {Give::kSquare, Give::kSquare, Give::kSquare},
         3,
         LoopEnd::kCanceled,
         2,
         0,
         2},
        {"cancel before the first frame", {Give::kSquare}, 1, LoopEnd::kCanceled, 0, 0, 0},
        {"source failed",
         {Give::kSquare, Give::kFailed, Give::kSquare},
         -1,
         LoopEnd::kSourceFailed,
         1,
         7,
         1},
        {"frame too large", {Give::kHuge, Give::kSquare}, -1, LoopEnd::kTooLarge, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSource source(c.script);
        RecordingSink sink;
        CancelAt progress(c.cancelAt);
        const TrackLoopResult r =
            RunTrackLoop({}, Range(static_cast<int32_t>(c.script.size())), source, sink, progress);
        EXPECT_EQ(r.end, c.end);
        EXPECT_EQ(r.stopIndex, c.stopIndex);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(sink.reports.size(), c.reported);
        // Nothing after the stop is fetched, and whatever was fetched is given back.
        EXPECT_EQ(source.fetched.size(),
                  static_cast<size_t>(c.stopIndex) + (c.end == LoopEnd::kCanceled ? 0 : 1));
        EXPECT_EQ(static_cast<size_t>(source.released), source.fetched.size());
    }
}

TEST(TrackLoop, ARefusedReleaseIsKeptWhileTheRunGoesOn) {
    ScriptedSource source({Give::kSquare, Give::kSquare});
    source.releaseError = 5;
    RecordingSink sink;
    CancelAt progress(-1);
    const TrackLoopResult r = RunTrackLoop({}, Range(2), source, sink, progress);
    EXPECT_EQ(r.end, LoopEnd::kFinished);
    EXPECT_EQ(r.tracked, 2);
    EXPECT_EQ(r.error, 5);
}

// A refused Release stays the run's error though later frames are given back without one.
TEST(TrackLoop, ARefusedReleaseIsNotOverwrittenByLaterFrames) {
    ScriptedSource source({Give::kSquare, Give::kSquare, Give::kSquare});
    source.releaseErrors = {0, 5, 0};
    RecordingSink sink;
    CancelAt progress(-1);
    const TrackLoopResult r = RunTrackLoop({}, Range(3), source, sink, progress);
    EXPECT_EQ(r.end, LoopEnd::kFinished);
    EXPECT_EQ(r.error, 5);
}

// Every frame the loop finishes gets one verdict after its report: right after it, or, for a
// frame without foreground after a tracked one, right before the next tracked frame's (which
// makes it `empty`, faint alpha or not) or when the run ends, however it ends (then as it
// stands). Verdicts come while the source still holds the frame, waiting ones excepted.
TEST(TrackLoop, EveryFinishedFrameGetsOneVerdictAfterItsReport) {
    struct Case {
        const char* name;
        std::vector<Give> script;
        int32_t cancelAt;
        std::vector<std::string> events;
        std::vector<int32_t> emptyFrames;
    };
    const Case cases[] = {
        {"finished",
         {Give::kSquare, Give::kFaint, Give::kClear, Give::kSquare, Give::kEmpty, Give::kInactive},
         -1,
         {"F0", "V0", "F1", "F2", "F3", "V1", "V2", "V3", "F4", "F5", "V5", "V4"},
         {1, 2}},
        {"canceled", {Give::kSquare, Give::kFaint, Give::kSquare}, 3, {"F0", "V0", "F1", "V1"}, {}},
        {"source failed",
         {Give::kSquare, Give::kFaint, Give::kFailed},
         -1,
         {"F0", "V0", "F1", "V1"},
         {}},
        {"frame too large",
         {Give::kSquare, Give::kClear, Give::kHuge},
         -1,
         {"F0", "V0", "F1", "V1"},
         {}},
        {"nothing tracked before", {Give::kFaint, Give::kSquare}, -1, {"F0", "V0", "F1", "V1"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSource source(c.script);
        struct HeldSink : RecordingSink {
            explicit HeldSink(const ScriptedSource& s) : source(s) {}
            void OnVerdict(const FrameVerdict& verdict) override {
                // A tracked frame's verdict comes before its Release.
                if (reports.back().index == verdict.index &&
                    reports.back().status == FrameStatus::kTracked) {
                    EXPECT_TRUE(source.open()) << "frame " << verdict.index;
                }
                RecordingSink::OnVerdict(verdict);
            }
            const ScriptedSource& source;
        } sink(source);
        CancelAt progress(c.cancelAt);
        TrackLoopSettings settings;
        settings.alphaThreshold = 16;
        settings.suspectTolerance = 100;  // only the frames' order and emptiness are looked at
        RunTrackLoop(settings, Range(static_cast<int32_t>(c.script.size())), source, sink,
                     progress);
        EXPECT_EQ(sink.events, c.events);
        std::vector<int32_t> empty;
        for (const FrameVerdict& v : sink.verdicts) {
            for (const SuspectNote& note : v.notes) {
                EXPECT_EQ(note.kind, SuspectKind::kEmpty) << "frame " << v.index;
                if (note.kind == SuspectKind::kEmpty) empty.push_back(v.index);
            }
        }
        EXPECT_EQ(empty, c.emptyFrames);
    }
}

// Frames of exact coverage, one per entry, handed out in turn.
class PaintedSource : public FrameSource {
public:
    PaintedSource(int32_t width, int32_t height) : width_(width), height_(height) {}

    // One frame: each polygon (continuous coordinates) at full opacity, weights summing in.
    void Add(const std::vector<std::vector<Point2d>>& polygons, double opacity = 1.0) {
        std::vector<double> coverage(static_cast<size_t>(width_) * height_, 0.0);
        for (const std::vector<Point2d>& polygon : polygons) {
            std::vector<double> x;
            std::vector<double> y;
            for (const Point2d& p : polygon) {
                x.push_back(p.x);
                y.push_back(p.y);
            }
            AddPolygonCoverage(x.data(), y.data(), static_cast<int>(polygon.size()), width_,
                               height_, opacity, coverage);
        }
        std::vector<uint8_t> bytes(coverage.size() * 4, 0);
        for (size_t i = 0; i < coverage.size(); ++i) {
            bytes[4 * i] =
                static_cast<uint8_t>(std::lround(std::clamp(coverage[i], 0.0, 1.0) * 255));
        }
        frames_.push_back(std::move(bytes));
    }

    int32_t Count() const { return static_cast<int32_t>(frames_.size()); }
    const uint8_t* Pixels(size_t i) const { return frames_[i].data(); }

    FrameFetch Fetch(int32_t index, const RationalTime&) override {
        FrameFetch f;
        f.status = FetchStatus::kFrame;
        f.view = {frames_[static_cast<size_t>(index)].data(), width_, height_, 0};
        return f;
    }
    int32_t Release() override { return 0; }

private:
    int32_t width_;
    int32_t height_;
    std::vector<std::vector<uint8_t>> frames_;
};

std::vector<Point2d> Box(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// The rectangularity hint lives for the run: a shape judged rectangular keeps the rectangle's
// fit in the next frame, where a fill ratio between 0.65 and 0.85 alone would not.
TEST(TrackLoop, TheRectangularityHintIsCarriedFromFrameToFrame) {
    PaintedSource source(160, 120);
    source.Add({Box(30.3, 20.6, 130.2, 100.4)});
    // The same card with a triangle cut from its lower right: about 0.8 of its rectangle.
    source.Add({{{30.3, 20.6}, {130.2, 20.6}, {130.2, 55.0}, {75.0, 100.4}, {30.3, 100.4}}});
    DetectorResult carried{};
    DetectorResult fresh{};
    RectangularityHint rectangular{1, 1};
    RectangularityHint unknown{};
    ASSERT_EQ(DetectCorners(source.Pixels(1), 160, 120, 0, 16, kTargetShapeBoundary, &rectangular,
                            &carried),
              0);
    ASSERT_EQ(
        DetectCorners(source.Pixels(1), 160, 120, 0, 16, kTargetShapeBoundary, &unknown, &fresh),
        0);
    bool differ = false;
    for (int k = 0; k < 4; ++k)
        differ = differ || carried.x[k] != fresh.x[k] || carried.y[k] != fresh.y[k];
    ASSERT_TRUE(differ) << "the second frame must tell the hint apart";

    RecordingSink sink;
    CancelAt progress(-1);
    RunTrackLoop({}, Range(2), source, sink, progress);
    ASSERT_EQ(sink.reports.size(), 2u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(sink.reports[1].corners.p[k].x, carried.x[k]) << k;
        EXPECT_EQ(sink.reports[1].corners.p[k].y, carried.y[k]) << k;
    }
}

// A box with corners rounded to radius r: its straight middle and sides, and a fan of eight
// corners for each quarter disc, none overlapping.
std::vector<std::vector<Point2d>> RoundedBox(double x0, double y0, double x1, double y1, double r) {
    std::vector<std::vector<Point2d>> pieces = {Box(x0 + r, y0, x1 - r, y1),
                                                Box(x0, y0 + r, x0 + r, y1 - r),
                                                Box(x1 - r, y0 + r, x1, y1 - r)};
    const Point2d centres[4] = {
        {x0 + r, y0 + r}, {x1 - r, y0 + r}, {x1 - r, y1 - r}, {x0 + r, y1 - r}};
    for (int c = 0; c < 4; ++c) {
        std::vector<Point2d> fan = {centres[c]};
        for (int i = 0; i <= 6; ++i) {
            const double a = (180.0 + 90.0 * c + 15.0 * i) * 3.14159265358979323846 / 180.0;
            fan.push_back({centres[c].x + r * std::cos(a), centres[c].y + r * std::sin(a)});
        }
        pieces.push_back(fan);
    }
    return pieces;
}

// Cards whose corners are right though their outline strays inside the sides: said as
// information, never suspect, in either corner mode. Sides that run off the outline's own line
// (fitted to a tab, or spanning a blob beside the card) are suspect.
TEST(TrackLoop, OutlineInsideTheSidesIsInformationOutsideIsSuspect) {
    struct Case {
        const char* name;
        std::function<void(PaintedSource&)> paint;
        bool suspect;
        bool outside;  // the detector's outlineOutside
        // With sub-pixel corners, where it differs: a side the refinement fits to its own edge,
        // leaving the tab out, is no doubt.
        std::optional<bool> suspectRefined = std::nullopt;
    };
    const Case cases[] = {
        {"rounded corners, radius 15 px",
         [](PaintedSource& s) { s.Add(RoundedBox(30.3, 20.6, 130.2, 100.4, 15)); }, false, false},
        {"rounded corners, radius 28 px",
         [](PaintedSource& s) { s.Add(RoundedBox(20.3, 15.6, 140.2, 105.4, 28)); }, false, false},
        {"a transparent pole 20 px wide notching the bottom side 25 px deep",
         [](PaintedSource& s) {
             s.Add({Box(30.3, 20.6, 130.2, 75.4), Box(30.3, 75.4, 60.0, 100.4),
                    Box(80.0, 75.4, 130.2, 100.4)});
         },
         false, false},
        // Eight nested cards, 1.5 px apart, each an eighth of the alpha: a 12 px ramp.
        {"feathered",
         [](PaintedSource& s) {
             std::vector<std::vector<Point2d>> ramp;
             for (int i = 0; i < 8; ++i) {
                 const double d = -6.0 + 1.5 * i;
                 ramp.push_back(Box(30.3 + d, 20.6 + d, 130.2 - d, 100.4 - d));
             }
             s.Add(ramp, 1.0 / 8);
         },
         false, false},
        {"a notch 10 px deep in the bottom side",
         [](PaintedSource& s) {
             s.Add({Box(30.3, 20.6, 130.2, 90.4), Box(30.3, 90.4, 70.0, 100.4),
                    Box(90.0, 90.4, 130.2, 100.4)});
         },
         false, false},
        {"a tab 9 px long on the right side",
         [](PaintedSource& s) {
             s.Add({Box(30.3, 20.6, 130.2, 100.4), Box(130.2, 60.0, 139.2, 64.0)});
         },
         true, false, false},
        {"a blob grouped with the card",
         [](PaintedSource& s) {
             s.Add({Box(30.3, 20.6, 110.2, 100.4), Box(116.0, 50.0, 140.0, 80.0)});
         },
         true, false},
    };
    for (const Case& c : cases) {
        for (const bool subpixel : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (subpixel ? ", sub-pixel" : ", pixel level"));
            PaintedSource source(160, 120);
            c.paint(source);
            c.paint(source);
            TrackLoopSettings settings;
            settings.subpixelCorners = subpixel;
            settings.suspectTolerance = 100;  // the corners' own uncertainty is not looked at
            RecordingSink sink;
            CancelAt progress(-1);
            RunTrackLoop(settings, Range(source.Count()), source, sink, progress);
            ASSERT_EQ(sink.verdicts.size(), 2u);
            for (const FrameVerdict& v : sink.verdicts) {
                std::vector<SuspectKind> kinds;
                for (const SuspectNote& note : v.notes) kinds.push_back(note.kind);
                const bool suspect = subpixel ? c.suspectRefined.value_or(c.suspect) : c.suspect;
                EXPECT_EQ(kinds, suspect ? std::vector<SuspectKind>{SuspectKind::kOutline}
                                         : std::vector<SuspectKind>{})
                    << "frame " << v.index;
            }
            EXPECT_EQ(sink.reports[1].detection.outlineOutside > 0, c.outside)
                << sink.reports[1].detection.outlineOutside;
        }
    }
}

}  // namespace
}  // namespace tfx
