// The track loop's judge on short runs of small fuzzed frames (shapes, noise, holes, soft edges,
// border contact, frames without pixels), in both corner modes and both target shapes; and on
// reports of any corners and uncertainties, NaN and infinities included. Every finished frame
// gets one verdict after its report, and the same run gives the same verdicts.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/track/suspect_judge.h"
#include "core/track/track_loop.h"
#include "frame_input.h"
#include "fuzz_check.h"

namespace {

// One scripted fetch: the status the source answers with and, only when that status is kFrame, the
// pixels it serves.
struct Given {
    tfx::FetchStatus status;
    tfx::fuzz::FrameInput frame;
};

// Serves the scripted list by frame index and holds it by reference, not as a copy. The index is
// cast straight to size_t with no bounds check, so the loop may ask only for indices below
// range.count, and the list must outlive the source.
class GivenSource final : public tfx::FrameSource {
public:
    explicit GivenSource(const std::vector<Given>& frames) : frames_(frames) {}
    tfx::FrameFetch Fetch(int32_t index, const tfx::RationalTime&) override {
        const Given& g = frames_[static_cast<size_t>(index)];
        tfx::FrameFetch f;
        f.status = g.status;
        if (g.status == tfx::FetchStatus::kFrame) {
            // The view points into the Given's own bytes with the stride in bytes, four per pixel,
            // so the list must stay unchanged while the loop reads the frame.
            f.view = {g.frame.bytes.data(), g.frame.width, g.frame.height,
                      g.frame.stridePixels * 4};
        }
        return f;
    }
    int32_t Release() override { return 0; }

private:
    const std::vector<Given>& frames_;
};

// Each event as text: "F3" a report; a verdict with every note's kind, corners, figure's bits
// and reason.
std::string NoteText(int kind, uint8_t corners, double figure, const std::string& reason) {
    // The figure's bit pattern, not its printed value, goes into the text, so values that differ
    // only in the last bit, or 0.0 and -0.0, read as unequal across passes.
    uint64_t bits;
    std::memcpy(&bits, &figure, sizeof bits);
    // NaN payloads and signs may differ without meaning anything, so every NaN prints as the same
    // token 1.
    if (std::isnan(figure)) bits = 1;  // any NaN is the same
    return " " + std::to_string(kind) + "/" + std::to_string(corners) + "/" + std::to_string(bits) +
           "/" + reason;
}

// A verdict as V plus its index, then each suspect note and each info note. Info kinds are offset
// by 100 so that the two lists read apart.
std::string VerdictText(const tfx::FrameVerdict& v) {
    std::string text = "V" + std::to_string(v.index);
    for (const tfx::SuspectNote& n : v.notes) {
        FUZZ_CHECK(!n.reason.empty());
        text += NoteText(static_cast<int>(n.kind), n.corners, n.figure, n.reason);
    }
    for (const tfx::InfoNote& n : v.info) {
        text += NoteText(100 + static_cast<int>(n.kind), n.corners, n.figure, n.reason);
    }
    return text;
}

// Keeps two views of one run: the report and verdict indices in arrival order, and one log
// interleaving both, which shows their order.
class Recorder final : public tfx::CornerSink {
public:
    void OnFrame(const tfx::FrameReport& report) override {
        reported.push_back(report.index);
        events.push_back("F" + std::to_string(report.index));
    }
    void OnVerdict(const tfx::FrameVerdict& verdict) override {
        judged.push_back(verdict.index);
        events.push_back(VerdictText(verdict));
    }
    std::vector<int32_t> reported;
    std::vector<int32_t> judged;
    std::vector<std::string> events;
};

// Always answers true, and with it every run must end as kFinished.
struct Forever final : tfx::TrackProgress {
    bool Update(int32_t, int32_t) override { return true; }
};

// One verdict per reported frame, never before its report.
void CheckOnePerFrame(const Recorder& r) {
    // Equal counts plus each index seen exactly once make the verdict indices a permutation of
    // 0..n-1. With three reports, {2, 0, 1} passes, while {0, 0, 1} fails the count loop.
    FUZZ_CHECK(r.judged.size() == r.reported.size());
    std::vector<int> seen(r.reported.size(), 0);
    for (size_t i = 0; i < r.judged.size(); ++i) {
        const auto index = static_cast<size_t>(r.judged[i]);
        FUZZ_CHECK(index < seen.size());
        ++seen[index];
    }
    for (int count : seen) FUZZ_CHECK(count == 1);
    for (size_t i = 0; i < r.events.size(); ++i) {
        if (r.events[i][0] != 'V') continue;
        // The index is the text between V and the first space, so "V12 3/0/…" gives F12. With no
        // notes there is no space, npos - 1 is still huge, and substr takes the rest, so V7 gives
        // F7.
        const std::string report = "F" + r.events[i].substr(1, r.events[i].find(' ') - 1);
        bool before = false;
        for (size_t j = 0; j < i && !before; ++j) before = r.events[j] == report;
        FUZZ_CHECK(before);
    }
}

// Six outcomes, with 4 and 5 both reaching the default, so bounded values come twice as often as
// each of NaN, +inf, -inf and an unbounded double.
double AnyDouble(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0:
            return std::nan("");
        case 1:
            return INFINITY;
        case 2:
            return -INFINITY;
        case 3:
            return in.ConsumeFloatingPoint<double>();
        default:
            return in.ConsumeFloatingPointInRange<double>(-100.0, 200.0);
    }
}

// Reports of any content, straight to a judge.
void JudgeReports(FuzzedDataProvider& in) {
    const double tolerance = AnyDouble(in);
    const int count = in.ConsumeIntegralInRange<int>(1, 6);
    std::vector<tfx::FrameReport> reports(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        tfx::FrameReport& r = reports[static_cast<size_t>(i)];
        r.index = i;
        r.status = static_cast<tfx::FrameStatus>(in.ConsumeIntegralInRange<int>(0, 4));
        r.width = in.ConsumeIntegralInRange<int32_t>(0, 200);
        r.height = in.ConsumeIntegralInRange<int32_t>(0, 200);
        for (tfx::Point2d& p : r.corners.p) p = {AnyDouble(in), AnyDouble(in)};
        for (tfx::CornerUncertainty& u : r.uncertainty) {
            u.px = AnyDouble(in);
            u.biasPx = AnyDouble(in);
            u.blurPx = AnyDouble(in);
            u.source = static_cast<tfx::UncertaintySource>(in.ConsumeIntegralInRange<int>(0, 4));
            u.measuredShare = AnyDouble(in);
            u.extrapolationPx = AnyDouble(in);
        }
        r.detection.path = static_cast<tfx::DetectPath>(in.ConsumeIntegralInRange<int>(0, 4));
        r.detection.outlineGap = AnyDouble(in);
        r.detection.outlineDisagrees = in.ConsumeBool();
        r.detection.outlineOutside = AnyDouble(in);
        r.detection.outlineSideOffset = AnyDouble(in);
        r.detection.regions.count = in.ConsumeIntegralInRange<size_t>(0, 3);
        for (size_t k = 0; k < r.detection.regions.count; ++k) {
            tfx::RegionSummary& region = r.detection.regions.items[k];
            region.pixels = in.ConsumeIntegral<uint64_t>();
            region.minX = in.ConsumeIntegral<int32_t>();
            region.minY = in.ConsumeIntegral<int32_t>();
            region.maxX = in.ConsumeIntegral<int32_t>();
            region.maxY = in.ConsumeIntegral<int32_t>();
            region.traced = in.ConsumeBool();
        }
    }
    std::string first;
    // A fresh judge on each pass must settle exactly one verdict per report across Judge and
    // Finish, and the second pass's text must equal the first's.
    for (int pass = 0; pass < 2; ++pass) {
        tfx::SuspectJudge judge(tolerance);
        std::vector<tfx::FrameVerdict> settled;
        for (const tfx::FrameReport& r : reports) judge.Judge(r, settled);
        judge.Finish(settled);
        FUZZ_CHECK(settled.size() == reports.size());
        std::string text;
        for (const tfx::FrameVerdict& v : settled) text += VerdictText(v) + "\n";
        if (pass == 0) first = text;
        FUZZ_CHECK(text == first);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // The first byte chooses between judging made-up reports directly and running the whole track
    // loop on made-up frames.
    if (in.ConsumeBool()) {
        JudgeReports(in);
        return 0;
    }
    tfx::TrackLoopSettings settings;
    settings.alphaThreshold = in.ConsumeIntegralInRange<int32_t>(1, 255);
    settings.subpixelCorners = in.ConsumeBool();
    settings.targetShape = in.ConsumeBool() ? 1 : 0;
    // Runs from 0.05 to 0.05 + 255/16 = 15.9875, in steps of 1/16.
    settings.suspectTolerance = 0.05 + in.ConsumeIntegralInRange<int>(0, 255) / 16.0;
    const int count = in.ConsumeIntegralInRange<int>(1, 4);
    std::vector<Given> frames;
    for (int i = 0; i < count; ++i) {
        Given g{tfx::FetchStatus::kFrame, {}};
        // Kinds 0 to 3 read pixels, so four draws in six give a frame. Kinds 4 and 5 script an
        // empty or an inactive fetch.
        const int kind = in.ConsumeIntegralInRange<int>(0, 5);
        if (kind == 4) {
            g.status = tfx::FetchStatus::kEmpty;
        } else if (kind == 5) {
            g.status = tfx::FetchStatus::kInactive;
        } else {
            g.frame = tfx::fuzz::ReadFrame(in);
        }
        frames.push_back(std::move(g));
    }
    tfx::FrameRange range;
    range.count = count;
    std::vector<std::string> first;
    for (int pass = 0; pass < 2; ++pass) {
        // Source, sink and progress are rebuilt on each pass, so only settings and frames carry
        // over into the second run.
        GivenSource source(frames);
        Recorder sink;
        Forever progress;
        const tfx::TrackLoopResult result =
            tfx::RunTrackLoop(settings, range, source, sink, progress);
        FUZZ_CHECK(result.end == tfx::LoopEnd::kFinished);
        // Every fetch, empty and inactive ones included, must produce a report.
        FUZZ_CHECK(sink.reported.size() == frames.size());
        CheckOnePerFrame(sink);
        if (pass == 0) first = sink.events;
        FUZZ_CHECK(sink.events == first);
    }
    return 0;
}
