#pragma once
// Whether a quadrilateral follows the outline it was fitted to.
#include <cstddef>

#include "core/detect/types.h"

namespace tfx {

// The rule: a quadrilateral disagrees with an outline when at least kOutlineStretch consecutive
// outline points each lie more than kOutlineTolerance pixels from every side (segment) of it,
// inside or outside. A right fit keeps its outline within about two pixels of its sides (the
// one-pixel outward margin plus the stairs of the pixel grid), rounded corners included.
constexpr double kOutlineTolerance = 3.0;
constexpr size_t kOutlineStretch = 4;

// How far the farthest point of any such stretch lies from the nearest side, or 0 when the
// quadrilateral (any corner order that is cyclic, in the outline's coordinates) agrees.
//
// A traced outline (ExtractBoundary's points, in traced order) is split into its contours where
// consecutive points are not 8-neighbours; a contour that closes on itself is read cyclically.
double OutlineGap(const Quadrilateral& quad, const PointList& outline);

// The same for one closed sequence of points read cyclically as it is (a shape's row ends: the
// left ends top to bottom, then the right ends bottom to top).
double ClosedOutlineGap(const Quadrilateral& quad, const PointList& points);

}  // namespace tfx
