#pragma once
// Plane geometry of the detector: hull, quadrilateral fits, outward offset, corner order.
#include <cstdint>

#include "detect/types.h"

namespace tfx {

// Monotone chain. Sorts `points` in place (x, then y); fewer than 3 points are copied unsorted.
void ConvexHull(PointList& points, PointList& hull);

bool BoundingBoxQuad(const PointList& points, Quadrilateral& out);
bool DiameterQuad(const PointList& hull, Quadrilateral& out);
bool MinAreaRectQuad(const PointList& hull, Quadrilateral& out);
bool OffsetQuad(const Quadrilateral& quad, double distance, Quadrilateral& out);
void OrderCorners(Quadrilateral& quad);
bool IsPlausibleQuad(const Quadrilateral& candidate, int32_t width, int32_t height,
                     const Quadrilateral& reference);

}  // namespace tfx
