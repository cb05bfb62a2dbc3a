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
    // The part of px that is the corner mode's known outward bias (pixel level: the fit's margin
    // and the blur's reach beyond the threshold); 0 with sub-pixel corners.
    double biasPx = 0.0;
    // How far the edge's blur reaches beyond the threshold (pixel level) or its width (sub-pixel).
    double blurPx = 0.0;
    UncertaintySource source = UncertaintySource::kEdgeScatter;
    double measuredShare = 1.0;    // of the less measured of its two sides, 0 to 1
    double extrapolationPx = 0.0;  // beyond the measured stretches of its sides
};

}  // namespace tfx
