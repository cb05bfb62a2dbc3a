#pragma once
// A side's line from its edge points: least squares over the points that follow it, started
// from the line most of them follow, and what the uncertainty model reads of it.
#include <cstddef>
#include <vector>

#include "core/detect/subpixel_side.h"

namespace tfx::detail {

// Least squares v = offset + slope (u - centre) over the points in [begin, end) that `use`
// takes, summed in order. False when fewer than two are taken or their u do not spread.
template <class Use>
bool LeastSquares(const std::vector<EdgePoint>& pts, size_t begin, size_t end, Use use,
                  AxisLine& out) {
    double su = 0.0, sv = 0.0;
    int n = 0;
    for (size_t i = begin; i < end; ++i) {
        if (!use(pts[i])) continue;
        su += pts[i].u;
        sv += pts[i].v;
        ++n;
    }
    if (n < 2) return false;
    const double mu = su / n;
    const double mv = sv / n;
    double suu = 0.0, suv = 0.0;
    for (size_t i = begin; i < end; ++i) {
        const EdgePoint& p = pts[i];
        if (!use(p)) continue;
        suu += (p.u - mu) * (p.u - mu);
        suv += (p.u - mu) * (p.v - mv);
    }
    if (!(suu > 0.0)) return false;
    out = {mu, mv, suv / suu};
    return true;
}

// v = offset + slope (u - centre) as a line with its normal pointing out of the region.
Line2d LineOf(const Side& side, const AxisLine& axis);

// A line through the clear points, started from the line most of them follow (a side's points
// may hold more than one straight stretch: the side and an occluder's edge), then least squares
// over those within a few deviations of the local noise, repeated. False when no line comes out.
bool FitSide(Side& side, std::vector<double>& scratch);

// Least squares from a given line over the clear points within `band` of it, repeated.
bool RefitFrom(Side& side, AxisLine axis, double band, std::vector<double>& scratch);

// Leaves out the points whose window comes within a neighbour's blur; true when that changed
// which points are used.
bool MarkClear(Side& side, const Line2d& before, double reachBefore, const Line2d& after,
               double reachAfter);

// How many of the side's places in the frame lie clear of both neighbours' blur, whatever the
// pixels say (counted up to kMinEdgePoints).
int ClearCapacity(const Side& side, const Line2d& line, double reach, const Line2d& before,
                  double reachBefore, const Line2d& after, double reachAfter);

// What the uncertainty model reads of a measured side.
SideFit Describe(const Side& side, std::vector<double>& scratch);

}  // namespace tfx::detail
