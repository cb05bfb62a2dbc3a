#pragma once
// The host's time as a plain value, value / scale seconds, with the exact arithmetic the run
// needs. Same layout as the host's A_Time, so the plug-in converts by copying the two fields
// (plugin/host/host_time.h). All arithmetic is done in 64-bit integers; stored values wrap to 32
// bits like the host's own. The one rounding rule is RescaleTime's, and every change of scale
// goes through it; the only other inexact step is the frame count, which truncates.
#include <cstdint>

namespace tfx {

struct RationalTime {
    int32_t value = 0;
    uint32_t scale = 1;
};

// Rounds to nearest with halves away from zero; a zero scale on either side gives value 0.
RationalTime RescaleTime(const RationalTime* t, uint32_t scale);

// The sum at the larger scale; a missing or scale-0 operand is ignored.
RationalTime AddTimes(const RationalTime* a, const RationalTime* b);

// The frames of [start, end) at the frame duration: first gets the frame duration's scale; count
// is at least 1 on success. Either out may be null.
bool ComputeFrameRange(const RationalTime* start, const RationalTime* end,
                       const RationalTime* frameDuration, RationalTime* first, int32_t* count);

// Frame i of a range: first + i x frameDuration, at the frame duration's scale. first must
// already be at that scale, as ComputeFrameRange leaves it.
RationalTime FrameTimeAt(const RationalTime* first, const RationalTime* frameDuration, int32_t i);

// a < b exactly, compared by cross-multiplication: a 32-bit value times a 32-bit scale fits in 64
// bits, so no scale is lost to rounding. A time with scale 0 is unusable and orders before nothing.
bool IsEarlier(const RationalTime& a, const RationalTime& b);

}  // namespace tfx
