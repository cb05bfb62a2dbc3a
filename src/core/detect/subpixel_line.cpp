#include "core/detect/subpixel_line.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace tfx::detail {
namespace {

constexpr double kOutlierFloor = 0.05;  // pixels: residuals this small are never outliers
constexpr int kFitRounds = 5;
constexpr double kReachQuantile = 0.9;  // how far a side's blur reaches: this quantile
constexpr int kStartBlocks = 8;  // stretches of the side, each tried as the start of its line
constexpr int kMinBlockPoints = 4;
// Robust deviation from the median absolute deviation, for normal noise.
constexpr double kMadToDeviation = 1.4826;

// The index of the `nth` point (from 0) that `use` takes, or the number of points.
template <class Use>
size_t IndexOfNth(const std::vector<EdgePoint>& pts, size_t nth, Use use) {
    size_t seen = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        if (!use(pts[i])) continue;
        if (seen == nth) return i;
        ++seen;
    }
    return pts.size();
}

bool IsClear(const EdgePoint& p) {
    return p.clear;
}

bool IsInlier(const EdgePoint& p) {
    return p.inlier;
}

// One least-squares round: the clear points within `limit` of the line along v become its
// inliers and give the next line. False when fewer than two points or no spread remain.
bool LeastSquaresRound(Side& side, AxisLine& axis, double limit, bool& changed) {
    changed = false;
    for (EdgePoint& p : side.points) {
        const bool in = p.clear && std::fabs(p.v - axis.At(p.u)) <= limit;
        changed = changed || in != p.inlier;
        p.inlier = in;
    }
    return LeastSquares(side.points, 0, side.points.size(), IsInlier, axis);
}

// The pixels a point's profile summed, as a box in frame coordinates.
struct Window {
    double x0;
    double x1;
    double y0;
    double y1;
};

Window WindowOf(const Side& side, const EdgePoint& p) {
    return {side.columns ? p.u - 0.5 : p.lo, side.columns ? p.u + 0.5 : p.hi + 1.0,
            side.columns ? p.lo : p.u - 0.5, side.columns ? p.hi + 1.0 : p.u + 0.5};
}

// How far the window's farthest corner lies from the line, on either side of it.
double WindowReach(const Window& w, const Line2d& line) {
    return std::max(std::max(std::fabs(SignedDistance(line, w.x0, w.y0)),
                             std::fabs(SignedDistance(line, w.x1, w.y0))),
                    std::max(std::fabs(SignedDistance(line, w.x0, w.y1)),
                             std::fabs(SignedDistance(line, w.x1, w.y1))));
}

// How far the window's corner farthest out of the region lies beyond the line.
double WindowBeyond(const Window& w, const Line2d& line) {
    return std::max(std::max(SignedDistance(line, w.x0, w.y0), SignedDistance(line, w.x1, w.y0)),
                    std::max(SignedDistance(line, w.x0, w.y1), SignedDistance(line, w.x1, w.y1)));
}

// The line of `axis` with its normal pointing out of the region; its measured stretch and how
// far its blur reaches.
bool FinishFit(Side& side, const AxisLine& axis, double band, std::vector<double>& scratch) {
    const Line2d line = LineOf(side, axis);
    if (!std::isfinite(line.a) || !std::isfinite(line.b) || !std::isfinite(line.k)) return false;

    side.axis = axis;
    side.band = band;
    side.line = line;
    side.uMin = kUnbounded;
    side.uMax = -kUnbounded;
    scratch.clear();
    for (const EdgePoint& p : side.points) {
        if (!p.inlier) continue;
        ++side.inliers;
        side.uMin = std::min(side.uMin, p.u);
        side.uMax = std::max(side.uMax, p.u);
        // How far this window reaches from the line: the side's blur, with a pixel of margin.
        scratch.push_back(WindowReach(WindowOf(side, p), line));
    }
    const size_t q = static_cast<size_t>(kReachQuantile * static_cast<double>(scratch.size() - 1));
    std::nth_element(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(q),
                     scratch.end());
    side.reach = scratch[q];
    side.fitted = true;
    return true;
}

// The scale of the points' noise along v: the robust deviation of each clear point from the
// line through its two clear neighbours, which neither the side's slope nor a step to another
// stretch (an occluder's edge) disturbs.
double LocalScatter(const Side& side, std::vector<double>& scratch) {
    scratch.clear();
    const EdgePoint* a = nullptr;
    const EdgePoint* b = nullptr;
    for (const EdgePoint& c : side.points) {
        if (!c.clear) continue;
        if (a && b && c.u > a->u) {
            scratch.push_back(
                std::fabs(b->v - (a->v + (c.v - a->v) * (b->u - a->u) / (c.u - a->u))));
        }
        a = b;
        b = &c;
    }
    if (scratch.size() < 3) return 0.0;
    // The neighbours' own noise adds half of a point's variance.
    return kMadToDeviation * MedianOf(scratch) / std::sqrt(1.5);
}

int Support(const Side& side, const AxisLine& axis, double band) {
    int n = 0;
    for (const EdgePoint& p : side.points) {
        n += p.clear && std::fabs(p.v - axis.At(p.u)) <= band ? 1 : 0;
    }
    return n;
}

// The median v of the clear points with indices in [begin, end) among the clear ones, at the u
// of the middle one. Points come in increasing u.
void HalfMedian(const Side& side, size_t begin, size_t end, std::vector<double>& scratch, double& u,
                double& v) {
    scratch.clear();
    size_t seen = 0;
    double uMid = 0.0;
    const size_t mid = begin + (end - begin) / 2;
    for (const EdgePoint& p : side.points) {
        if (!p.clear) continue;
        if (seen >= begin && seen < end) {
            scratch.push_back(p.v);
            if (seen == mid) uMid = p.u;
        }
        ++seen;
    }
    u = uMid;
    v = MedianOf(scratch);
}

// The lines of the measured stretch's two halves (by inlier count). False when a half has no
// spread.
bool HalfLines(const Side& side, AxisLine halves[2]) {
    const size_t half = static_cast<size_t>(side.inliers / 2);
    if (half < 2) return false;
    const std::vector<EdgePoint>& pts = side.points;
    const size_t middle = IndexOfNth(pts, half, IsInlier);
    return LeastSquares(pts, 0, middle, IsInlier, halves[0]) &&
           LeastSquares(pts, middle, pts.size(), IsInlier, halves[1]);
}

}  // namespace

Line2d LineOf(const Side& side, const AxisLine& axis) {
    const double slope = axis.slope;
    const double norm = std::sqrt(1.0 + slope * slope);
    const double sign = side.inward > 0 ? 1.0 : -1.0;
    if (side.columns) {  // slope x - y + (offset - slope centre) = 0
        return {sign * slope / norm, -sign / norm,
                sign * (axis.offset - slope * axis.centre) / norm};
    }
    // -x + slope y + (offset - slope centre) = 0
    return {-sign / norm, sign * slope / norm, sign * (axis.offset - slope * axis.centre) / norm};
}

bool RefitFrom(Side& side, AxisLine axis, double band, std::vector<double>& scratch) {
    side.fitted = false;
    side.inliers = 0;
    for (EdgePoint& p : side.points) p.inlier = false;
    bool changed = true;
    for (int round = 0; round < kFitRounds && changed; ++round) {
        if (!LeastSquaresRound(side, axis, band, changed)) return false;
    }
    return FinishFit(side, axis, band, scratch);
}

// The start is the line through the medians of the two halves, or one of a few stretches' own
// lines, whichever most points follow.
bool FitSide(Side& side, std::vector<double>& scratch) {
    side.fitted = false;
    side.inliers = 0;
    std::vector<EdgePoint>& pts = side.points;
    size_t clear = 0;
    for (const EdgePoint& p : pts) clear += p.clear ? 1 : 0;
    for (EdgePoint& p : pts) p.inlier = false;
    if (clear < 2) return false;
    const double band = std::max(kOutlierFloor, kOutlierMads * LocalScatter(side, scratch));

    double ua = 0.0, va = 0.0, ub = 0.0, vb = 0.0;
    HalfMedian(side, 0, clear / 2, scratch, ua, va);
    HalfMedian(side, clear / 2, clear, scratch, ub, vb);
    AxisLine best{};
    int bestSupport = -1;
    if (ub > ua) {
        best = {0.5 * (ua + ub), 0.5 * (va + vb), (vb - va) / (ub - ua)};
        bestSupport = Support(side, best, band);
    }
    // Most points on the halves' line: no other stretch could have more.
    const bool settled = 2 * static_cast<size_t>(std::max(bestSupport, 0)) > clear;
    const size_t blocks =
        settled ? 0 : std::min<size_t>(kStartBlocks, clear / static_cast<size_t>(kMinBlockPoints));
    for (size_t b = 0; b < blocks && blocks >= 2; ++b) {
        // The clear points of block b: those with indices in [begin, end) among the clear ones.
        const size_t begin = IndexOfNth(pts, b * clear / blocks, IsClear);
        const size_t end = IndexOfNth(pts, (b + 1) * clear / blocks, IsClear);
        AxisLine axis;
        if (!LeastSquares(pts, begin, end, IsClear, axis)) continue;
        const int support = Support(side, axis, band);
        if (support > bestSupport) {
            best = axis;
            bestSupport = support;
        }
    }
    if (bestSupport < 0) return false;
    return RefitFrom(side, best, band, scratch);
}

bool MarkClear(Side& side, const Line2d& before, double reachBefore, const Line2d& after,
               double reachAfter) {
    bool changed = false;
    for (EdgePoint& p : side.points) {
        const Window window = WindowOf(side, p);
        bool clear = true;
        for (const auto& [line, reach] :
             {std::pair{before, reachBefore}, std::pair{after, reachAfter}}) {
            clear = clear && WindowBeyond(window, line) <= -(reach + kCornerClearance);
        }
        changed = changed || clear != p.clear;
        p.clear = clear;
    }
    return changed;
}

int ClearCapacity(const Side& side, const Line2d& line, double reach, const Line2d& before,
                  double reachBefore, const Line2d& after, double reachAfter) {
    int count = 0;
    const double along = side.columns ? line.b : line.a;
    if (!(std::fabs(along) > 0.0)) return 0;
    for (double k = side.kLow; k <= side.kHigh && count < kMinEdgePoints; ++k) {
        const double u = side.firstIndex + k * side.step + 0.5;
        const double v =
            side.columns ? -(line.a * u + line.k) / along : -(line.b * u + line.k) / along;
        const double x = side.columns ? u : v;
        const double y = side.columns ? v : u;
        if (SignedDistance(before, x, y) <= -(reachBefore + reach + kCornerClearance) &&
            SignedDistance(after, x, y) <= -(reachAfter + reach + kCornerClearance)) {
            ++count;
        }
    }
    return count;
}

// Along v, then turned into pixels across the side where the model reads pixels.
SideFit Describe(const Side& side, std::vector<double>& scratch) {
    SideFit out;
    out.measured = true;
    out.columns = side.columns;
    out.line = side.line;
    out.axis = side.axis;
    out.inliers = side.inliers;
    out.uMin = side.uMin;
    out.uMax = side.uMax;
    double su = 0.0;
    for (const EdgePoint& p : side.points) su += p.inlier ? p.u : 0.0;
    out.uMean = side.inliers > 0 ? su / side.inliers : 0.0;
    scratch.clear();
    for (const EdgePoint& p : side.points) {
        if (!p.inlier) continue;
        out.uSpread += (p.u - out.uMean) * (p.u - out.uMean);
        scratch.push_back(std::fabs(p.v - side.axis.At(p.u)));
    }
    out.scatter = scratch.empty() ? 0.0 : kMadToDeviation * MedianOf(scratch);
    AxisLine halves[2];
    out.halves = HalfLines(side, halves);
    if (out.halves) {
        out.firstHalf = halves[0];
        out.secondHalf = halves[1];
    }
    const double across = 1.0 / AlongScale(side.axis);  // pixels across per unit of v
    out.blurWidth = side.reach;
    // The reach along the side, least squares over the inliers.
    double sr = 0.0, sur = 0.0;
    for (const EdgePoint& p : side.points) {
        if (!p.inlier) continue;
        sr += p.reach;
        sur += (p.u - out.uMean) * p.reach;
    }
    out.thresholdReach = {out.uMean, side.inliers > 0 ? across * sr / side.inliers : 0.0,
                          out.uSpread > 0.0 ? across * sur / out.uSpread : 0.0};
    out.hasAlternative = side.hasAlternative;
    out.alternative = side.alternative;
    out.outsideGap = side.outsideGap * across;
    return out;
}

}  // namespace tfx::detail
