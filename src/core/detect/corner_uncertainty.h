#pragma once
// How far each corner of a track may lie from the true corner, and what makes it so.
#include <cstdint>

namespace tfx {

// The largest contribution to a corner's uncertainty.
enum class UncertaintySource : uint8_t {
    kEdgeScatter,   // the scatter of its sides' edge points about their lines
    kPartialSide,   // one of its sides was measured over only part of its length
    kExtrapolated,  // it lies beyond its sides' measured stretches
    kBlur,          // the width of a blurred edge
    kPixelLevel,    // pixel-level corners: the fit's margin and how far the blur reaches
};

struct CornerUncertainty {
    double px = 0.0;  // the distance to the true corner this corner may be off by
    UncertaintySource source = UncertaintySource::kEdgeScatter;
    double measuredShare = 1.0;    // of the less measured of its two sides, 0 to 1
    double extrapolationPx = 0.0;  // beyond the measured stretches of its sides
};

}  // namespace tfx
