#pragma once
// A side of the pixel-level quadrilateral as the sub-pixel refinement works on it: the edge points
// measured across it, the line they give, and what the verdict makes of it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/detect/alpha_scan.h"
#include "core/detect/edge_fit.h"
#include "core/detect/geometry.h"

namespace tfx::detail {

// A side's line needs this many edge points, this far apart (pixels along the side).
constexpr int kMinEdgePoints = 8;
constexpr double kMinEdgeSpan = 6.0;
constexpr double kOutlierMads = 4.0;      // beyond this many robust deviations: an outlier
constexpr double kCornerClearance = 0.5;  // pixels between a window and a neighbour's blur
constexpr int kMinOutsideRun = 3;         // fewer points beyond a line are a speck, not a stretch
constexpr double kBendStep = 1.0;         // pixels: an edge within this of its line keeps to it

// One measurement across a side, in the side's axes: u along the pixel column (or row) it was
// taken in, v the walking coordinate across the side.
struct EdgePoint {
    double u;    // centre of the column (row)
    double v;    // where the edge crosses it
    int32_t lo;  // pixels summed, inclusive, along v
    int32_t hi;
    double reach;  // outward along v from v to the outermost pixel at or above the threshold
    bool clear;    // clear of the neighbouring sides' blur
    bool inlier;
};

enum class SideState { kMeasured, kOnBorder, kFailed };

struct Side {
    Point2d p0{};
    Point2d p1{};
    bool columns = true;  // profiles are pixel columns: the side runs more across than down
    int inward = 1;       // the region's direction along v: +1 or -1
    Line2d predicted{};
    std::vector<EdgePoint> points;
    int candidates = 0;
    int border = 0;
    int otherAlpha = 0;
    int noEdge = 0;
    double firstIndex = 0.0;  // the columns (rows) sampled: firstIndex + k step, k in [kLow, kHigh]
    double step = 1.0;        // inside the frame
    double kLow = 0.0;
    double kHigh = -1.0;
    int clearCapacity = 0;  // places far enough from both corners to be measured at all
    bool fitted = false;
    AxisLine axis{};
    double band = 0.0;  // the fit's inliers lie within this of it, along v
    Line2d line{};
    double reach = 0.0;
    double uMin = 0.0;
    double uMax = 0.0;
    int inliers = 0;
    // Points beyond the line too few to fit: how many in a row, and the farthest, along v.
    int outsideRun = 0;
    double outsideGap = 0.0;
    bool hasAlternative = false;  // another straight stretch that could be the side
    Line2d alternative{};
    AxisLine alternativeAxis{};
    bool anchored = true;  // its measured stretch reaches one of its corners
    SideState state = SideState::kFailed;
};

inline double MedianOf(std::vector<double>& values) {
    const size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid),
                     values.end());
    return values[mid];
}

// How far a point lies beyond the side's line, along v: positive outside the region.
inline double Beyond(const Side& side, const AxisLine& axis, const EdgePoint& p) {
    return -side.inward * (p.v - axis.At(p.u));
}

// Pixels along the side per unit of u.
inline double AlongScale(const AxisLine& axis) {
    return std::sqrt(1.0 + axis.slope * axis.slope);
}

// The frame's own area: a corner outside it was placed by its two lines alone.
inline bool InsideFrame(const AlphaPlane& alpha, const Point2d& p) {
    return p.x >= 0.0 && p.y >= 0.0 && p.x <= alpha.width() && p.y <= alpha.height();
}

}  // namespace tfx::detail
