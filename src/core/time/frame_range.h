#pragma once
// The frames a run analyses: a first frame's time, the frame duration and a count. The plug-in
// takes them from the composition's times by the AnalyzeRange setting; `tetrafix` counts frames
// and meets time only here.
#include <cstdint>

#include "core/time/rational_time.h"

namespace tfx {

// Frames 0 .. count - 1 at first + index x frameDuration; first is at frameDuration's scale.
struct FrameRange {
    RationalTime first;
    RationalTime frameDuration{1, 1};
    int32_t count = 0;
};

// The composition frames firstFrame .. firstFrame + count - 1 (firstFrame within 32 bits of
// frame durations) as a range.
FrameRange FramesFrom(int64_t firstFrame, int32_t count, const RationalTime& frameDuration);

// The AnalyzeRange setting (core/settings_table.h) on the composition's times. Any analyzeRange
// other than the composition or the work area is the current frame. A span that gives no frames
// falls back to the single frame at the current time; count is always at least 1.
void ComputeAnalysisRange(int32_t analyzeRange, const RationalTime* compDuration,
                          const RationalTime* workAreaStart, const RationalTime* workAreaDuration,
                          const RationalTime* currentTime, const RationalTime* frameDuration,
                          RationalTime* first, int32_t* count);

}  // namespace tfx
