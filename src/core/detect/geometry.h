#pragma once
// Plane geometry of the detector: hull, quadrilateral fits, outward offset, corner order.
#include <cstdint>

#include "core/detect/types.h"

namespace tfx {

// Monotone chain. Sorts `points` in place (x, then y); fewer than 3 points are copied unsorted.
void ConvexHull(PointList& points, PointList& hull);

// ConvexHull of points that come sorted by y, then x, at most two to a row (a row's first and
// last foreground pixel, say), without sorting: the same hull whenever it has three or more
// vertices. Otherwise (fewer than three points, or all on one line) it is ConvexHull itself.
void ConvexHullOfRowEnds(PointList& points, PointList& hull);

bool BoundingBoxQuad(const PointList& points, Quadrilateral& out);
bool DiameterQuad(const PointList& hull, Quadrilateral& out);
bool MinAreaRectQuad(const PointList& hull, Quadrilateral& out);
bool OffsetQuad(const Quadrilateral& quad, double distance, Quadrilateral& out);
void OrderCorners(Quadrilateral& quad);
bool IsPlausibleQuad(const Quadrilateral& candidate, int32_t width, int32_t height,
                     const Quadrilateral& reference);

// The hull's own four sides: a quadrilateral around the hull (cyclic, in hull order) whose sides
// lie along hull edges. Edges are removed one at a time, each time the one whose two neighbours,
// extended until they meet, add the least area; the first such edge in hull order wins a tie.
// False for a hull of fewer than four vertices. A convex quadrilateral's hull gives its corners
// back; a digitised one gives its four straight runs, extended over cut corners.
bool HullQuad(const PointList& hull, Quadrilateral& out);

}  // namespace tfx
