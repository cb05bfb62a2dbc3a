/*
 * Turns a frame number, or the AnalyzeRange setting applied to the composition's times, into a
 * first frame time and a count, using the rational-time helpers for every change of scale and
 * every sum.
 */
#include "core/time/frame_range.h"

#include "core/settings_table.h"

namespace tfx {

FrameRange FramesFrom(int64_t firstFrame, int32_t count, const RationalTime& frameDuration) {
    FrameRange range;
    range.frameDuration = frameDuration;
    range.count = count;
    // A zero start at the duration's scale makes FrameTimeAt return firstFrame x duration:
    // firstFrame 10 at 1/25 gives 10/25.
    const RationalTime zero{0, frameDuration.scale};
    range.first = FrameTimeAt(&zero, &frameDuration, static_cast<int32_t>(firstFrame));
    return range;
}

void ComputeAnalysisRange(int32_t analyzeRange, const RationalTime* compDuration,
                          const RationalTime* workAreaStart, const RationalTime* workAreaDuration,
                          const RationalTime* currentTime, const RationalTime* frameDuration,
                          RationalTime* first, int32_t* count) {
    RationalTime start{0, 1};
    RationalTime end = start;
    bool haveSpan = false;
    if (analyzeRange == kRangeComposition) {
        if (compDuration != nullptr && compDuration->value != 0) {
            // The composition span starts at 0 in the duration's own scale, with 1 used when that
            // scale is zero.
            start.scale = compDuration->scale != 0 ? compDuration->scale : 1;
            end = *compDuration;
            haveSpan = true;
        }
    } else if (analyzeRange == kRangeWorkArea) {
        if (workAreaStart != nullptr && workAreaDuration != nullptr &&
            workAreaDuration->value != 0) {
            start = *workAreaStart;
            end = AddTimes(workAreaStart, workAreaDuration);
            haveSpan = true;
        }
    } else if (currentTime != nullptr) {
        // Current frame: a span of one frame duration from the current time.
        start = *currentTime;
        end = AddTimes(currentTime, frameDuration);
        haveSpan = true;
    }

    RationalTime rangeFirst{0, 1};
    int32_t rangeCount = 0;
    if (!haveSpan || !ComputeFrameRange(&start, &end, frameDuration, &rangeFirst, &rangeCount)) {
        // Fallback: one frame at the current time, rescaled to the frame duration's scale; a null
        // currentTime makes RescaleTime give 0, and a null frameDuration gives scale 1.
        rangeFirst = RescaleTime(currentTime, frameDuration != nullptr ? frameDuration->scale : 0);
        rangeCount = 1;
    }
    if (first != nullptr) *first = rangeFirst;
    if (count != nullptr) *count = rangeCount;
}

}  // namespace tfx
