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

}  // namespace tfx
