#pragma once
// Plane geometry of the detector: hull, quadrilateral fits, outward offset, corner order.
#include <cstdint>

#include "core/detect/types.h"

namespace tfx {

// A side shorter than this (pixels) has no direction: rules that measure along a side skip it.
inline constexpr double kMinSideLength = 1e-9;
// Unit normals whose cross product is below this belong to parallel lines: they never meet.
inline constexpr double kParallel = 1e-9;
// An offset below this (pixels) moves nothing.
inline constexpr double kNoOffset = 1e-9;
// Beyond any coordinate, length or area a frame gives: where a search for the least (or, negated,
// the greatest) starts.
inline constexpr double kUnbounded = 1e300;

// a x + b y + k = 0 with a unit normal (a, b); its side is the one the normal points to.
struct Line2d {
    double a;
    double b;
    double k;
};

// Positive on the side the normal points to, in pixels.
inline double SignedDistance(const Line2d& line, double x, double y) {
    return line.a * x + line.b * y + line.k;
}

inline double SignedDistance(const Line2d& line, const Point2d& p) {
    return SignedDistance(line, p.x, p.y);
}

// Where two lines meet. False, out untouched, for lines parallel within kParallel (or NaN) and
// for a meeting point too far away to be finite.
bool Intersect(const Line2d& l1, const Line2d& l2, Point2d& out);

// Monotone chain. Sorts `points` in place (x, then y); fewer than 3 points are copied unsorted.
void ConvexHull(PointList& points, PointList& hull);

// ConvexHull of points that come sorted by y, then x, at most two to a row (a row's first and
// last foreground pixel, say), without sorting: the same hull whenever it has three or more
// vertices. Otherwise (fewer than three points, or all on one line) it is ConvexHull itself.
void ConvexHullOfRowEnds(PointList& points, PointList& hull);

// (min x, min y), (max x, min y), (max x, max y), (min x, max y). False, out untouched, when
// `points` is empty.
bool BoundingBoxQuad(const PointList& points, Quadrilateral& out);

// The two ends of the hull's diameter, then the vertex farthest on one side of it and the one
// farthest on the other (not a cyclic order). With fewer than three vertices the bounding box;
// when no vertex lies strictly on each side (a triangle, or a diameter that is a side),
// MinAreaRectQuad. False only for an empty hull.
bool DiameterQuad(const PointList& hull, Quadrilateral& out);

// The minimum-area rectangle around the hull over its side directions (the first side in hull
// order wins a tie), corners in cyclic order. Fewer than three vertices give the bounding box.
// False only for an empty hull.
bool MinAreaRectQuad(const PointList& hull, Quadrilateral& out);

// Every side of a cyclic quadrilateral moved `distance` away from the mean of its corners, and
// consecutive moved sides intersected: out corner i is the moved corner i + 1. A distance below
// kNoOffset copies the input. False, out untouched, when a side is shorter than kMinSideLength or
// two neighbouring moved sides are parallel within kParallel.
bool OffsetQuad(const Quadrilateral& quad, double distance, Quadrilateral& out);

// Sorted by angle around the mean of the corners, then turned so that the corner with the
// smallest x + y (the first in angle order on a tie) comes first: upper left, upper right, lower
// right, lower left, clockwise on screen.
void OrderCorners(Quadrilateral& quad);

// A cyclic candidate is usable when every corner lies within half a frame outside the frame and
// within one diagonal of the reference's centre, no side is shorter than 2 px, and it turns the
// same way at every corner. NaN corners are rejected.
bool IsPlausibleQuad(const Quadrilateral& candidate, int32_t width, int32_t height,
                     const Quadrilateral& reference);

// The hull's own four sides: a quadrilateral around the hull (cyclic, in hull order) whose sides
// lie along hull edges. Edges are removed one at a time, each time the one whose two neighbours,
// extended until they meet, add the least area; the first such edge in hull order wins a tie.
// False for a hull of fewer than four vertices. A convex quadrilateral's hull gives its corners
// back; a digitised one gives its four straight runs, extended over cut corners.
bool HullQuad(const PointList& hull, Quadrilateral& out);

}  // namespace tfx
