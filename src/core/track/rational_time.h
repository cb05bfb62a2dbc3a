#pragma once
// The host's time as a plain value: value / scale seconds. Same layout as the host's A_Time, so
// the plug-in converts by copying the two fields; the arithmetic is in core/track/time_math.h.
#include <cstdint>

namespace tfx {

struct RationalTime {
    int32_t value = 0;
    uint32_t scale = 1;
};

}  // namespace tfx
