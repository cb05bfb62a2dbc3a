#include "core/detect/boundary_fit.h"

#include <algorithm>
#include <cmath>

#include "core/detect/geometry.h"

namespace tfx {
namespace {

// A covariance this small is none: the points run along an axis, or do not run at all.
constexpr double kNoCovariance = 1e-12;

constexpr int kRansacRounds = 200;
constexpr size_t kRansacChunk = 128;
constexpr double kInlierDistance = 2.0;
constexpr double kStartBand = 4.0;
constexpr double kMaxBand = 16.0;
constexpr double kNotchDepth = 2.5;
constexpr size_t kEnoughSidePoints = 12;
constexpr size_t kEnoughUnnotchedPoints = 6;
// A rectangle of less area (square pixels) has no fill to judge it rectangular by.
constexpr double kMinRectArea = 1e-9;

bool Neighbours(const Point2d& a, const Point2d& b) {
    return std::fabs(a.x - b.x) <= 1.0 && std::fabs(a.y - b.y) <= 1.0;
}

// Which boundary points a side takes by the way the outline is traced there.
enum class Trace {
    kAny,
    // Only where the trace runs along the side, not against it: for sides taken from the
    // outline's own, so that the far side of a thin shape, a few pixels away, stays out.
    kAlongSide,
};

// Boundary points within `band` of the side from p0 to p1, leaving out the tenth next to each
// corner; with `depths`, only points shallower than a notch.
void SelectSidePoints(const PointList& boundary, const Point2d& p0, const Point2d& p1, double band,
                      const std::vector<double>* depths, Trace trace, PointList& out) {
    out.clear();
    const double dx = p1.x - p0.x;
    const double dy = p1.y - p0.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    const double ux = dx / len;
    const double uy = dy / len;
    const double nx = -uy;
    const double k = -(nx * p0.x + ux * p0.y);
    const size_t n = boundary.size();
    for (size_t i = 0; i < n; ++i) {
        const Point2d& p = boundary[i];
        if (!(std::fabs(nx * p.x + ux * p.y + k) < band)) continue;
        const double t = ((p.x - p0.x) * ux + (p.y - p0.y) * uy) / len;
        if (!(t > 0.1 && t < 0.9)) continue;
        if (depths && !((*depths)[i] < kNotchDepth)) continue;
        if (trace == Trace::kAlongSide) {
            const Point2d& prev = i > 0 && Neighbours(boundary[i - 1], p) ? boundary[i - 1] : p;
            const Point2d& next = i + 1 < n && Neighbours(boundary[i + 1], p) ? boundary[i + 1] : p;
            if (!((next.x - prev.x) * ux + (next.y - prev.y) * uy > 0.0)) continue;
        }
        out.push_back(p);
    }
}

// SelectSidePoints in a band that doubles from kStartBand, up to maxBand, until it holds enough.
void SelectWidening(const PointList& boundary, const Point2d& p0, const Point2d& p1, double maxBand,
                    Trace trace, PointList& out) {
    double band = kStartBand;
    for (;;) {
        SelectSidePoints(boundary, p0, p1, band, nullptr, trace, out);
        if (out.size() >= kEnoughSidePoints || band >= maxBand) break;
        band = std::min(maxBand, 2.0 * band);
    }
}

double SideLength(const Point2d& p0, const Point2d& p1) {
    const double dx = p1.x - p0.x;
    const double dy = p1.y - p0.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Corner j where line j meets line j + 1, then every side moved one pixel outward.
bool IntersectAndOffset(const Line2d (&lines)[4], Quadrilateral& quad) {
    Quadrilateral corners;
    for (int j = 0; j < 4; ++j) {
        if (!Intersect(lines[j], lines[(j + 1) % 4], corners.p[j])) return false;
    }
    return OffsetQuad(corners, 1.0, quad);
}

// Of kRansacRounds lines through two sampled points, the first that the most points lie within
// `threshold` of, and how many do; 0 when no sample gave a line.
size_t BestSampledLine(const double* px, const double* py, size_t n, double threshold,
                       uint32_t& generator, Line2d& best) {
    size_t bestCount = 0;
    for (int round = 0; round < kRansacRounds; ++round) {
        const size_t a = NextSample(generator) % n;
        const size_t b = NextSample(generator) % n;
        if (a == b) continue;
        const double dx = px[b] - px[a];
        const double dy = py[b] - py[a];
        const double len = std::sqrt(dx * dx + dy * dy);
        if (len < 1e-6) continue;
        const double na = -dy / len;
        const double nb = dx / len;
        const double k = -(na * px[a] + nb * py[a]);
        // Counted in chunks: a candidate that can no longer beat the best is dropped early,
        // which changes nothing, since only a larger count is ever kept. A double total is exact
        // here and lets the compiler vectorise each chunk.
        size_t count = 0;
        for (size_t begin = 0; begin < n && count + (n - begin) > bestCount;) {
            const size_t end = std::min(n, begin + kRansacChunk);
            double total = 0.0;
            for (size_t i = begin; i < end; ++i) {
                total += std::fabs(na * px[i] + nb * py[i] + k) < threshold ? 1.0 : 0.0;
            }
            count += static_cast<size_t>(total);
            begin = end;
        }
        if (count > bestCount) {
            bestCount = count;
            best = {na, nb, k};
        }
    }
    return bestCount;
}

// The total least-squares line of the points use(i) takes: through their mean, along the
// scatter's larger eigenvector. False for fewer than two points or no direction.
template <class Use>
bool PrincipalLine(const double* px, const double* py, size_t n, Use use, Line2d& line) {
    size_t used = 0;
    double sx = 0.0;
    double sy = 0.0;
    for (size_t i = 0; i < n; ++i) {
        if (!use(i)) continue;
        ++used;
        sx += px[i];
        sy += py[i];
    }
    if (used < 2) return false;
    const double mx = sx / static_cast<double>(used);
    const double my = sy / static_cast<double>(used);
    double sxx = 0.0;
    double sxy = 0.0;
    double syy = 0.0;
    for (size_t i = 0; i < n; ++i) {
        if (!use(i)) continue;
        const double ex = px[i] - mx;
        const double ey = py[i] - my;
        sxx += ex * ex;
        sxy += ex * ey;
        syy += ey * ey;
    }
    const double t = sxx + syy;
    const double d = sxx * syy - sxy * sxy;
    double dx = 0.0;
    double dy = 0.0;
    if (std::fabs(sxy) > kNoCovariance) {
        // Eigenvector of the larger eigenvalue of the scatter matrix.
        dx = sxy;
        dy = std::sqrt(std::max(t * t / 4.0 - d, 0.0)) + t / 2.0 - sxx;
    } else if (sxx >= syy) {
        dx = 1.0;
    } else {
        dy = 1.0;
    }
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len < kNoCovariance) return false;
    const double ux = dx / len;
    const double uy = dy / len;
    line.a = -uy;
    line.b = ux;
    line.k = -(line.a * mx + line.b * my);
    return true;
}

}  // namespace

uint32_t NextSample(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

void HullDepths(const PointList& hull, const PointList& boundary, std::vector<double>& depths) {
    depths.assign(boundary.size(), 0.0);
    const size_t m = hull.size();
    if (m < 3) return;
    double sx = 0.0;
    double sy = 0.0;
    for (const Point2d& v : hull) {
        sx += v.x;
        sy += v.y;
    }
    const double cx = sx / static_cast<double>(m);
    const double cy = sy / static_cast<double>(m);
    std::vector<Line2d> edges;
    edges.reserve(m);
    for (size_t i = 0; i < m; ++i) {
        const Point2d& v = hull[i];
        const Point2d& w = hull[(i + 1) % m];
        const double dx = w.x - v.x;
        const double dy = w.y - v.y;
        const double len = std::sqrt(dx * dx + dy * dy);
        if (len < kMinSideLength) continue;
        double a = dy / len;
        double b = -dx / len;
        if ((v.x - cx) * a + (v.y - cy) * b < 0.0) {
            a = -a;
            b = -b;
        }
        edges.push_back({a, b, -(a * v.x + b * v.y)});
    }
    for (size_t i = 0; i < boundary.size(); ++i) {
        const Point2d& q = boundary[i];
        double largest = -kUnbounded;
        for (const Line2d& e : edges) {
            const double s = SignedDistance(e, q);
            if (s > largest) largest = s;
        }
        depths[i] = -largest;
    }
}

bool FitLineRansac(const PointList& points, double threshold, uint32_t& generator, Line2d& line) {
    const size_t n = points.size();
    if (n < 2) return false;
    // Separate coordinate arrays let the 200 counting passes vectorise.
    std::vector<double> xs(n);
    std::vector<double> ys(n);
    for (size_t i = 0; i < n; ++i) {
        xs[i] = points[i].x;
        ys[i] = points[i].y;
    }
    const double* px = xs.data();
    const double* py = ys.data();
    Line2d best{0.0, 0.0, 0.0};
    // Inliers of the best candidate, or every point when no candidate held two.
    const bool all = BestSampledLine(px, py, n, threshold, generator, best) < 2;
    return PrincipalLine(
        px, py, n,
        [&](size_t i) {
            return all || std::fabs(best.a * px[i] + best.b * py[i] + best.k) < threshold;
        },
        line);
}

bool FitSideLine(const PointList& boundary, const Quadrilateral& rect, int side, double maxBand,
                 uint32_t& generator, Line2d& line) {
    const Point2d& p0 = rect.p[side];
    const Point2d& p1 = rect.p[(side + 1) % 4];
    if (SideLength(p0, p1) < kMinSideLength) return false;
    PointList selected;
    SelectWidening(boundary, p0, p1, maxBand, Trace::kAny, selected);
    if (selected.size() < 2) return false;
    return FitLineRansac(selected, kInlierDistance, generator, line);
}

bool FitRectangularSides(const PointList& boundary, const PointList& hull,
                         const Quadrilateral& rect, double shortSide, Quadrilateral& quad) {
    if (boundary.size() < 8 || hull.size() < 3) return false;
    std::vector<double> depths;
    HullDepths(hull, boundary, depths);
    const double baseBand = std::max(kStartBand, 0.3 * shortSide);
    uint32_t generator = kSampleSeed;
    Line2d lines[4];
    PointList selected;
    for (int i = 0; i < 4; ++i) {
        const Point2d& p0 = rect.p[i];
        const Point2d& p1 = rect.p[(i + 1) % 4];
        if (SideLength(p0, p1) < kMinSideLength) return false;
        SelectSidePoints(boundary, p0, p1, baseBand, &depths, Trace::kAny, selected);
        if (selected.size() < kEnoughUnnotchedPoints) {
            SelectWidening(boundary, p0, p1, kMaxBand, Trace::kAny, selected);
        }
        if (selected.size() < 2) return false;
        if (!FitLineRansac(selected, kInlierDistance, generator, lines[i])) return false;
    }
    return IntersectAndOffset(lines, quad);
}

bool FitBoundaryQuad(const PointList& hull, const PointList& boundary, Quadrilateral& quad,
                     Quadrilateral& rect, RectangularityHint* hint) {
    if (!MinAreaRectQuad(hull, rect)) return false;
    const double g = SideLength(rect.p[0], rect.p[1]);
    const double h = SideLength(rect.p[1], rect.p[2]);

    double fill = 0.0;
    const size_t m = hull.size();
    if (g * h > kMinRectArea && m >= 3) {
        double twice = 0.0;
        for (size_t i = 0; i < m; ++i) {
            const Point2d& v = hull[i];
            const Point2d& w = hull[(i + 1) % m];
            twice += v.x * w.y - w.x * v.y;
        }
        fill = std::fabs(twice) / 2.0 / (g * h);
    }

    // Hysteresis: once judged rectangular, a shape stays so until the ratio drops below 0.65.
    const bool wasRectangular = hint && hint->known && hint->rectangular;
    const bool rectangular = fill >= (wasRectangular ? 0.65 : 0.85);
    if (hint) {
        hint->rectangular = rectangular ? 1 : 0;
        hint->known = 1;
    }
    if (rectangular && FitRectangularSides(boundary, hull, rect, std::min(g, h), quad)) {
        return true;
    }

    if (boundary.size() < 8) return false;
    uint32_t generator = kSampleSeed;
    Line2d lines[4];
    for (int i = 0; i < 4; ++i) {
        if (!FitSideLine(boundary, rect, i, kMaxBand, generator, lines[i])) return false;
    }
    return IntersectAndOffset(lines, quad);
}

bool FitOutlineSeededQuad(const PointList& hull, const PointList& boundary, Quadrilateral& quad) {
    if (boundary.size() < 8) return false;
    Quadrilateral seed;
    if (!HullQuad(hull, seed)) return false;
    uint32_t generator = kSampleSeed;
    Line2d lines[4];
    PointList selected;
    for (int i = 0; i < 4; ++i) {
        const Point2d& p0 = seed.p[i];
        const Point2d& p1 = seed.p[(i + 1) % 4];
        if (SideLength(p0, p1) < kMinSideLength) return false;
        SelectWidening(boundary, p0, p1, kMaxBand, Trace::kAlongSide, selected);
        if (selected.size() < 2) return false;
        if (!FitLineRansac(selected, kInlierDistance, generator, lines[i])) return false;
    }
    return IntersectAndOffset(lines, quad);
}

}  // namespace tfx
