/*
 * Drives RunTrackLoop over scripted frames and checks the reports, counts and result it gives.
 * ScriptedSource plays one Give entry per frame index, records each fetched index and time, and
 * flags any Fetch made while an earlier frame is still held, so every Fetch must be matched by a
 * Release before the next. RecordingSink keeps the FrameReports in arrival order. CancelAt logs
 * each progress update and answers false once done equals its cancel value, which the loop treats
 * as a cancel.
 */
#include "core/track/track_loop.h"

#include <gtest/gtest.h>

#include <vector>

namespace tfx {
namespace {

// What a scripted source hands out for one frame.
enum class Give { kSquare, kClear, kEmpty, kInactive, kFailed, kHuge };

class ScriptedSource : public FrameSource {
public:
    // One 20 by 20 frame of 4-byte pixels, with only the first byte of each pixel set: 255 in
    // columns 5..14 of rows 4..15, 0 elsewhere; clear_ has the same size and is all zero, so it
    // never has foreground.
    explicit ScriptedSource(std::vector<Give> script) : script_(std::move(script)) {
        square_.assign(static_cast<size_t>(kSide) * kSide * 4, 0);
        for (int y = 4; y < 16; ++y) {
            for (int x = 5; x < 15; ++x) square_[(static_cast<size_t>(y) * kSide + x) * 4] = 255;
        }
        clear_.assign(square_.size(), 0);
    }

    // index must be below the script's length, since it indexes script_ directly.
    FrameFetch Fetch(int32_t index, const RationalTime& time) override {
        EXPECT_FALSE(open_) << "fetched before the last frame was released";
        open_ = true;
        fetched.push_back(index);
        times.push_back(time);
        FrameFetch f;
        // Every case starts from a 20x20 view with a null pixel pointer; only the kFrame cases
        // point it at a buffer.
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
            case Give::kEmpty:
                f.status = FetchStatus::kEmpty;
                break;
            case Give::kInactive:
                f.status = FetchStatus::kInactive;
                break;
            case Give::kFailed:
                f.status = FetchStatus::kFailed;
                // StopsWhereTheRunCannotGoOn expects this 7 to come back as the run's error.
                f.error = 7;
                break;
            case Give::kHuge:
                f.status = FetchStatus::kFrame;
                // Claims 8193 by 8192 pixels over the 20x20 buffer; StopsWhereTheRunCannotGoOn
                // expects the loop to end as kTooLarge at this index with no report.
                f.view = {square_.data(), 8193, 8192, 0};
                break;
        }
        return f;
    }

    // Every Release returns the same releaseError, so one nonzero value makes every release
    // refuse.
    int32_t Release() override {
        EXPECT_TRUE(open_);
        open_ = false;
        ++released;
        return releaseError;
    }

    std::vector<int32_t> fetched;
    std::vector<RationalTime> times;
    int released = 0;
    int32_t releaseError = 0;

private:
    static constexpr int32_t kSide = 20;
    std::vector<Give> script_;
    std::vector<uint8_t> square_;
    std::vector<uint8_t> clear_;
    bool open_ = false;
};

struct RecordingSink : CornerSink {
    void OnFrame(const FrameReport& report) override { reports.push_back(report); }
    std::vector<FrameReport> reports;
};

struct CancelAt : TrackProgress {
    explicit CancelAt(int32_t frame) : cancelAt(frame) {}
    // The loop calls this with done = index + 1 before fetching frame index, so false stops the
    // run before that frame is fetched: cancelAt 1 stops at index 0 with nothing fetched, cancelAt
    // 3 stops at index 2 after two reports, and -1 never matches a done value, so the run is never
    // canceled.
    bool Update(int32_t done, int32_t total) override {
        updates.push_back({done, total});
        return done != cancelAt;
    }
    int32_t cancelAt;
    std::vector<std::pair<int32_t, int32_t>> updates;
};

// Frame i is asked for at time (100 + i)/30: the start is 100 over scale 30, and each frame adds
// one thirtieth.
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
    // With default settings the all-zero frame counts as no foreground, while the source's kEmpty
    // and kInactive statuses become their own outcomes.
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
    // Each case builds a fresh source, sink and progress, so the fetch, release and report counts
    // start at zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSource source(c.script);
        RecordingSink sink;
        CancelAt progress(c.cancelAt);
        const TrackLoopResult r =
            RunTrackLoop({}, Range(static_cast<int32_t>(c.script.size())), source, sink, progress);
        // stopIndex names the frame the run stopped at: for a cancel the frame not yet fetched,
        // for a failed fetch or an oversized frame the frame that caused it, so the failure case
        // expects 1 and the oversized case 0.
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

// With releaseError 5, both Releases refuse, yet end stays kFinished, both frames count as
// tracked, and the 5 is carried in error.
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

}  // namespace
}  // namespace tfx
