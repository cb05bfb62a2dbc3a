#include "core/detect/outline_check.h"

#include <algorithm>
#include <cmath>

#include "core/detect/geometry.h"

namespace tfx {
namespace {

// A side from corner a along the unit direction u for len pixels.
struct Side {
    double ax;
    double ay;
    double ux;
    double uy;
    double len;
};

struct Sides {
    Side s[4];
};

// A side shorter than kMinSideLength is its first corner: direction (1, 0) and length 0 measure the
// distance to that point.
Sides SidesOf(const Quadrilateral& q) {
    Sides sides;
    for (int i = 0; i < 4; ++i) {
        const Point2d& a = q.p[i];
        const Point2d& b = q.p[(i + 1) % 4];
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double len = std::sqrt(dx * dx + dy * dy);
        sides.s[i] = len > kMinSideLength ? Side{a.x, a.y, dx / len, dy / len, len}
                                          : Side{a.x, a.y, 1.0, 0.0, 0.0};
    }
    return sides;
}

// For each point, the squared distance to the nearest side (segment), the point's position along
// that side and the side (0 to 3, as a double). The sides are unrolled and the results go to
// arrays of their own so that the loop vectorises: it runs for every outline point of every
// frame. The first of equally near sides wins.
void NearestSides(const Sides& sides, const Point2d* pts, size_t count, double* distSq,
                  double* along, double* side) {
    const Side& s0 = sides.s[0];
    const Side& s1 = sides.s[1];
    const Side& s2 = sides.s[2];
    const Side& s3 = sides.s[3];
    for (size_t j = 0; j < count; ++j) {
        const double px = pts[j].x;
        const double py = pts[j].y;
        auto measure = [px, py](const Side& s, double& a) {
            const double ex = px - s.ax;
            const double ey = py - s.ay;
            a = ex * s.ux + ey * s.uy;
            const double across = ex * s.uy - ey * s.ux;
            const double beyond = a - std::min(std::max(a, 0.0), s.len);
            return across * across + beyond * beyond;
        };
        double a0, a1, a2, a3;
        const double d0 = measure(s0, a0);
        const double d1 = measure(s1, a1);
        const double d2 = measure(s2, a2);
        const double d3 = measure(s3, a3);
        double d = d0, a = a0, k = 0.0;
        if (d1 < d) {
            d = d1;
            a = a1;
            k = 1.0;
        }
        if (d2 < d) {
            d = d2;
            a = a2;
            k = 2.0;
        }
        if (d3 < d) {
            d = d3;
            a = a3;
            k = 3.0;
        }
        distSq[j] = d;
        along[j] = a;
        side[j] = k;
    }
}

// Runs of far points along one piece of outline, read as it comes; a closed piece joins its last
// run to its first.
class StretchScan {
public:
    void Point(double distSq) {
        if (distSq > kOutlineTolerance * kOutlineTolerance) {
            ++run_;
            runFar_ = std::max(runFar_, distSq);
            return;
        }
        if (leading_) {
            leading_ = false;
            lead_ = run_;
            leadFar_ = runFar_;
        } else {
            Close(run_, runFar_);
        }
        run_ = 0;
        runFar_ = 0.0;
    }

    void EndPiece(bool closed) {
        if (leading_) {
            Close(run_, runFar_);  // every point far
        } else if (closed) {
            Close(run_ + lead_, std::max(runFar_, leadFar_));
        } else {
            Close(run_, runFar_);
            Close(lead_, leadFar_);
        }
        leading_ = true;
        run_ = 0;
        runFar_ = 0.0;
        lead_ = 0;
        leadFar_ = 0.0;
    }

    double Gap() const { return std::sqrt(gapSq_); }

private:
    void Close(size_t run, double far) {
        if (run >= kOutlineStretch) gapSq_ = std::max(gapSq_, far);
    }

    bool leading_ = true;
    size_t run_ = 0;
    double runFar_ = 0.0;
    size_t lead_ = 0;
    double leadFar_ = 0.0;
    double gapSq_ = 0.0;
};

// Least-squares sums of the outline points nearest one side, relative to its first corner.
struct SideSums {
    double n = 0.0;
    double sx = 0.0;
    double sy = 0.0;
    double sxx = 0.0;
    double sxy = 0.0;
    double syy = 0.0;
};

double Drift(const Sides& sides, const Quadrilateral& q, const SideSums (&sums)[4]) {
    double cx = 0.0;
    double cy = 0.0;
    for (const Point2d& c : q.p) {
        cx += c.x;
        cy += c.y;
    }
    cx *= 0.25;
    cy *= 0.25;
    double drift = 0.0;
    for (int i = 0; i < 4; ++i) {
        const SideSums& m = sums[i];
        if (m.n < static_cast<double>(2 * kOutlineStretch)) continue;
        const double mx = m.sx / m.n;
        const double my = m.sy / m.n;
        const double cxx = m.sxx / m.n - mx * mx;
        const double cxy = m.sxy / m.n - mx * my;
        const double cyy = m.syy / m.n - my * my;
        // Normal of the line along the larger eigenvector of the scatter, pointing outward.
        const double angle = 0.5 * std::atan2(2.0 * cxy, cxx - cyy);
        double nx = -std::sin(angle);
        double ny = std::cos(angle);
        const Side& s = sides.s[i];
        if (nx * (cx - s.ax - mx) + ny * (cy - s.ay - my) > 0.0) {
            nx = -nx;
            ny = -ny;
        }
        const double d0 = -(nx * mx + ny * my);
        const double d1 = nx * (s.ux * s.len - mx) + ny * (s.uy * s.len - my);
        drift = std::max({drift, std::fabs(d0 - 1.0), std::fabs(d1 - 1.0)});
    }
    return drift;
}

bool Adjacent(const Point2d& a, const Point2d& b) {
    return std::fabs(a.x - b.x) <= 1.0 && std::fabs(a.y - b.y) <= 1.0;
}

// Calls visit(i, distSq, along, side) for every point in order, the distances found a chunk at a
// time ahead of it.
template <typename Visit>
void ForEachNearest(const Sides& sides, const PointList& points, Visit&& visit) {
    constexpr size_t kChunk = 256;
    double distSq[kChunk];
    double along[kChunk];
    double side[kChunk];
    const size_t n = points.size();
    for (size_t start = 0; start < n; start += kChunk) {
        const size_t count = std::min(kChunk, n - start);
        NearestSides(sides, points.data() + start, count, distSq, along, side);
        for (size_t j = 0; j < count; ++j) {
            visit(start + j, distSq[j], along[j], static_cast<int>(side[j]));
        }
    }
}

}  // namespace

OutlineFit MeasureOutlineFit(const Quadrilateral& quad, const PointList& outline) {
    const Sides sides = SidesOf(quad);
    StretchScan scan;
    SideSums sums[4];
    size_t begin = 0;
    ForEachNearest(sides, outline, [&](size_t i, double distSq, double along, int k) {
        const Point2d& p = outline[i];
        // A jump to a point that is no neighbour starts the next contour.
        if (i > begin && !Adjacent(outline[i - 1], p)) {
            scan.EndPiece(i - begin > 2 && Adjacent(outline[i - 1], outline[begin]));
            begin = i;
        }
        scan.Point(distSq);
        const Side& s = sides.s[k];
        if (along > 0.1 * s.len && along < 0.9 * s.len) {
            const double x = p.x - s.ax;
            const double y = p.y - s.ay;
            SideSums& m = sums[k];
            m.n += 1.0;
            m.sx += x;
            m.sy += y;
            m.sxx += x * x;
            m.sxy += x * y;
            m.syy += y * y;
        }
    });
    const size_t n = outline.size();
    if (n > 0) scan.EndPiece(n - begin > 2 && Adjacent(outline.back(), outline[begin]));
    return {scan.Gap(), Drift(sides, quad, sums)};
}

double OutlineGap(const Quadrilateral& quad, const PointList& outline) {
    return MeasureOutlineFit(quad, outline).gap;
}

double SideDrift(const Quadrilateral& quad, const PointList& outline) {
    return MeasureOutlineFit(quad, outline).drift;
}

double ClosedOutlineGap(const Quadrilateral& quad, const PointList& points) {
    const Sides sides = SidesOf(quad);
    StretchScan scan;
    ForEachNearest(sides, points, [&](size_t, double distSq, double, int) { scan.Point(distSq); });
    if (!points.empty()) scan.EndPiece(true);
    return scan.Gap();
}

}  // namespace tfx
