#pragma once
// Profiles across a side of the pixel-level quadrilateral: where the alpha's edge crosses each
// pixel column (or row), and the alpha of the region's interior they are measured against.
#include "core/detect/subpixel_side.h"

namespace tfx::detail {

// The median alpha of the middle of the quadrilateral (corners in cyclic order, `orientation` the
// sign of its area). False when too few of its pixels lie inside the frame.
bool InteriorAlpha(const AlphaPlane& alpha, const Point2d q[4], double orientation, int& level);

// Fills side.points with the edge crossings of the columns (rows) between the side's pixel-level
// corners, and counts the places lost to the frame's border, other alpha and no edge. Only
// crossings away from the corners are marked clear: the rest waits for the neighbours' lines.
void MeasureSide(const AlphaPlane& alpha, int interior, Side& side);

}  // namespace tfx::detail
