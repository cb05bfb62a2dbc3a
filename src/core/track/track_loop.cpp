/*
 * Tracks a shape over a range of frames: for each index it reports progress, fetches the frame at
 * its time, classifies it as inactive, empty or analysed into corners, counts that status, gives
 * the report to the sink, then lets the judge settle verdicts and passes them on before releasing
 * the frame. One RunState carries the fit hint, the continuity reference, the judge and the
 * settled verdicts across the whole run, so frames must go through in index order. Cancellation, a
 * failed fetch, an oversized frame and the loop's end all return through Ended, so frames still
 * waiting on the judge get their verdicts.
 */
#include "core/track/track_loop.h"

#include "core/track/continuity.h"
#include "core/track/suspect_judge.h"

namespace tfx {
namespace {

// What lives for one run: the fit's rectangularity hint, the continuity reference and the judge.
struct RunState {
    RectangularityHint hint{};
    CornerTrackState continuity{};
    SuspectJudge judge;
    // Verdicts the judge has settled but the sink has not seen yet; HandOn empties it after every
    // frame.
    std::vector<FrameVerdict> verdicts;
};

// The verdicts settled so far, to the sink.
void HandOn(RunState& run, CornerSink& sink) {
    for (const FrameVerdict& verdict : run.verdicts) sink.OnVerdict(verdict);
    run.verdicts.clear();
}

// However the run ends, the frames still waiting get their verdicts.
TrackLoopResult Ended(RunState& run, CornerSink& sink, const TrackLoopResult& result) {
    // Finish runs before HandOn, so the verdicts it releases follow any already settled.
    run.judge.Finish(run.verdicts);
    HandOn(run, sink);
    return result;
}

// The r with out[k] = in[(r + k) mod 4], which MatchCornerOrder guarantees.
int RotationOf(const DetectorResult& in, const double outX[kCornerCount],
               const double outY[kCornerCount]) {
    // Coordinates are compared exactly because the output holds the detector's own values, only
    // reordered. Example: r = 1 gives out[0] = in[1] and out[3] = in[0]. If no rotation matches, 0
    // leaves the uncertainties in detector order.
    for (int r = 0; r < kCornerCount; ++r) {
        bool same = true;
        for (int k = 0; k < kCornerCount && same; ++k) {
            const int from = (r + k) % kCornerCount;
            same = in.x[from] == outX[k] && in.y[from] == outY[k];
        }
        if (same) return r;
    }
    return 0;
}

// Detection, refinement and continuity of one frame with pixels.
void AnalyseFrame(const TrackLoopSettings& settings, const FrameView& view, RunState& run,
                  FrameReport& report) {
    DetectorResult detected{};
    const int ret =
        DetectCorners(view.pixels, view.width, view.height, view.rowBytes, settings.alphaThreshold,
                      settings.targetShape, &run.hint, &detected, &report.detection);
    // A detector error counts as a frame without corners; a success that found nothing counts as a
    // frame without foreground.
    if (ret != 0) {
        report.status = FrameStatus::kNoCorners;
        return;
    }
    if (detected.found == 0) {
        report.status = FrameStatus::kNoForeground;
        return;
    }
    CornerUncertainty uncertainty[kCornerCount];
    // Either path fills uncertainty in the detector's corner order; only the sub-pixel path
    // records a refinement result in the report.
    if (settings.subpixelCorners) {
        report.subpixelTried = true;
        report.subpixel = RefineCorners(view.pixels, view.width, view.height, view.rowBytes,
                                        settings.alphaThreshold, detected, uncertainty);
    } else {
        EstimatePixelLevelUncertainty(view.pixels, view.width, view.height, view.rowBytes,
                                      settings.alphaThreshold, detected, uncertainty);
    }
    double x[kCornerCount];
    double y[kCornerCount];
    MatchCornerOrder(detected.x, detected.y, settings.trackingMode, run.continuity, x, y);
    report.corners = CornerQuadFrom(x, y);
    // Continuity rotates the corners; their uncertainties follow.
    const int rotation = RotationOf(detected, x, y);
    // With rotation 1, corner 0 takes the detector's uncertainty 1 and corner 3 takes the
    // detector's uncertainty 0.
    for (int k = 0; k < kCornerCount; ++k) {
        report.uncertainty[k] = uncertainty[(rotation + k) % kCornerCount];
    }
    report.status = FrameStatus::kTracked;
}

// Each status adds to exactly one of the result's counters.
void Count(FrameStatus status, TrackLoopResult& result) {
    switch (status) {
        case FrameStatus::kTracked:
            ++result.tracked;
            break;
        case FrameStatus::kInactive:
            ++result.inactive;
            break;
        case FrameStatus::kEmpty:
            ++result.empty;
            break;
        case FrameStatus::kNoForeground:
            ++result.noForeground;
            break;
        case FrameStatus::kNoCorners:
            ++result.noCorners;
            break;
    }
}

}  // namespace

// Copies the four track settings and adds the judge's tolerance, which the track settings do not
// carry.
TrackLoopSettings LoopSettingsFrom(const TrackSettings& settings, double suspectTolerance) {
    TrackLoopSettings loop;
    loop.targetShape = settings.TargetShape;
    loop.alphaThreshold = settings.AlphaThreshold;
    loop.trackingMode = settings.TrackingMode;
    loop.subpixelCorners = settings.SubpixelCorners;
    loop.suspectTolerance = suspectTolerance;
    return loop;
}

TrackLoopResult RunTrackLoop(const TrackLoopSettings& settings, const FrameRange& range,
                             FrameSource& source, CornerSink& sink, TrackProgress& progress) {
    TrackLoopResult result;
    RunState run{{}, {}, SuspectJudge(settings.suspectTolerance), {}};
    for (int32_t i = 0; i < range.count; ++i) {
        // Set before any early return, so a stopped run names the frame it stopped on; a full run
        // ends with range.count.
        result.stopIndex = i;
        // Progress is 1-based; a false answer cancels before this frame is fetched.
        if (!progress.Update(i + 1, range.count)) {
            result.end = LoopEnd::kCanceled;
            return Ended(run, sink, result);
        }
        FrameReport report;
        report.index = i;
        report.time = FrameTimeAt(&range.first, &range.frameDuration, i);

        const FrameFetch fetch = source.Fetch(i, report.time);
        if (fetch.status == FetchStatus::kFailed) {
            source.Release();
            result.end = LoopEnd::kSourceFailed;
            result.error = fetch.error;
            return Ended(run, sink, result);
        }
        const FrameView& view = fetch.view;
        // Only a fetched frame is checked for size; inactive and empty fetches skip the check.
        if (fetch.status == FetchStatus::kFrame && IsFrameTooLarge(view.width, view.height)) {
            source.Release();
            result.end = LoopEnd::kTooLarge;
            return Ended(run, sink, result);
        }
        if (fetch.status == FetchStatus::kInactive) {
            report.status = FrameStatus::kInactive;
        } else if (fetch.status == FetchStatus::kEmpty || view.pixels == nullptr ||
                   view.width < 1 || view.height < 1) {
            report.status = FrameStatus::kEmpty;
        } else {
            report.width = view.width;
            report.height = view.height;
            AnalyseFrame(settings, view, run, report);
        }
        // The sink sees a frame's report before any verdict about it.
        Count(report.status, result);
        sink.OnFrame(report);
        run.judge.Judge(report, run.verdicts);
        HandOn(run, sink);
        // A nonzero release code is kept as the error but does not stop the run; a later one
        // overwrites it.
        const int32_t released = source.Release();
        if (released != 0) result.error = released;
    }
    result.stopIndex = range.count;
    return Ended(run, sink, result);
}

}  // namespace tfx
