#pragma once
// The one ordered quadrilateral of a track: four corners upper left, upper right, lower right,
// lower left, in a frame's continuous pixel coordinates (its top-left corner is (0, 0), the centre
// of its first pixel (0.5, 0.5)). The nulls, the pin's parameters, the warnings and the overlays
// all name corners in this order.
#include "core/detect/types.h"

namespace tfx {

inline constexpr int kCornerCount = 4;

// Short labels, and the null layers' names, in corner order.
inline constexpr const char* kCornerLabels[kCornerCount] = {"UL", "UR", "LR", "LL"};

struct CornerQuad {
    Point2d p[kCornerCount];
};

inline CornerQuad CornerQuadFrom(const double x[kCornerCount], const double y[kCornerCount]) {
    CornerQuad q;
    for (int i = 0; i < kCornerCount; ++i) q.p[i] = {x[i], y[i]};
    return q;
}

inline CornerQuad CornerQuadFrom(const DetectorResult& r) {
    return CornerQuadFrom(r.x, r.y);
}

}  // namespace tfx
