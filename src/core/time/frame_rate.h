#pragma once
// Frames per second as the composition's frame duration: the one place for this rule and its
// rounding.
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/time/rational_time.h"

namespace tfx {

// A whole rate within this of an integer is that integer: 25.0000000001 is 25.
inline constexpr double kWholeRateTolerance = 1e-9;
// Other rates are kept to a thousandth of a frame per second, as 1000 / round(fps x 1000).
inline constexpr uint32_t kRateThousandths = 1000;

// A rate above 0 that keeps at least one thousandth of a frame per second: one that
// FrameDurationForRate takes as it is.
inline bool KeepsAThousandth(double fps) {
    return fps > 0 && fps <= std::numeric_limits<uint32_t>::max() / kRateThousandths &&
           std::lround(fps * kRateThousandths) >= 1;
}

// Whole rates as 1/fps, others as 1000 / round(fps x 1000). fps must be above 0 and give at
// least one thousandth; otherwise the result is 1/1, one frame a second.
inline RationalTime FrameDurationForRate(double fps) {
    if (!KeepsAThousandth(fps)) return RationalTime{1, 1};
    const double whole = std::round(fps);
    if (std::fabs(fps - whole) < kWholeRateTolerance && whole >= 1) {
        return RationalTime{1, static_cast<uint32_t>(whole)};
    }
    const long thousandths = std::lround(fps * kRateThousandths);
    return RationalTime{static_cast<int32_t>(kRateThousandths), static_cast<uint32_t>(thousandths)};
}

// Frames per second of a frame duration (scale / value); 0 for an unusable duration.
inline double FrameRateOf(const RationalTime& frameDuration) {
    if (frameDuration.value <= 0 || frameDuration.scale == 0) return 0;
    return static_cast<double>(frameDuration.scale) / frameDuration.value;
}

// The most frames a composition of this frame duration holds: its duration is a 32-bit count of
// the duration's ticks.
inline int64_t MaxCompositionFrames(const RationalTime& frameDuration) {
    if (frameDuration.value <= 0) return 0;
    return std::numeric_limits<int32_t>::max() / frameDuration.value;
}

}  // namespace tfx
