#include "core/detect/outline_check.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tfx {
namespace {

struct Segment {
    double ax;
    double ay;
    double dx;
    double dy;
    double len2;
};

struct Sides {
    Segment s[4];
};

Sides SidesOf(const Quadrilateral& q) {
    Sides sides;
    for (int i = 0; i < 4; ++i) {
        const Point2d& a = q.p[i];
        const Point2d& b = q.p[(i + 1) % 4];
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        sides.s[i] = {a.x, a.y, dx, dy, dx * dx + dy * dy};
    }
    return sides;
}

double DistanceToSides(const Sides& sides, const Point2d& p) {
    double nearest = 1e300;
    for (const Segment& s : sides.s) {
        double t = 0.0;
        if (s.len2 > 1e-18) {
            t = ((p.x - s.ax) * s.dx + (p.y - s.ay) * s.dy) / s.len2;
            t = std::min(1.0, std::max(0.0, t));
        }
        const double ex = p.x - (s.ax + t * s.dx);
        const double ey = p.y - (s.ay + t * s.dy);
        nearest = std::min(nearest, std::sqrt(ex * ex + ey * ey));
    }
    return nearest;
}

// Points [begin, end) of one piece; `cyclic` joins its last point to its first.
double PieceGap(const Sides& sides, const PointList& points, size_t begin, size_t end,
                bool cyclic) {
    const size_t n = end - begin;
    if (n == 0) return 0.0;
    std::vector<double> dist(n);
    size_t start = 0;
    bool anyNear = false;
    for (size_t i = 0; i < n; ++i) {
        dist[i] = DistanceToSides(sides, points[begin + i]);
        if (!anyNear && !(dist[i] > kOutlineTolerance)) {
            anyNear = true;
            start = i;
        }
    }
    if (!anyNear) return n >= kOutlineStretch ? *std::max_element(dist.begin(), dist.end()) : 0.0;
    // Read a cyclic piece from a near point, so no stretch is cut in two by the piece's start.
    if (!cyclic) start = 0;
    double gap = 0.0;
    size_t run = 0;
    double runFar = 0.0;
    for (size_t m = 0; m <= n; ++m) {
        const bool far = m < n && dist[(start + m) % n] > kOutlineTolerance;
        if (far) {
            ++run;
            runFar = std::max(runFar, dist[(start + m) % n]);
            continue;
        }
        if (run >= kOutlineStretch) gap = std::max(gap, runFar);
        run = 0;
        runFar = 0.0;
    }
    return gap;
}

bool Adjacent(const Point2d& a, const Point2d& b) {
    return std::fabs(a.x - b.x) <= 1.0 && std::fabs(a.y - b.y) <= 1.0;
}

}  // namespace

double OutlineGap(const Quadrilateral& quad, const PointList& outline) {
    const Sides sides = SidesOf(quad);
    double gap = 0.0;
    size_t begin = 0;
    for (size_t i = 1; i <= outline.size(); ++i) {
        if (i < outline.size() && Adjacent(outline[i - 1], outline[i])) continue;
        const bool closed = i - begin > 2 && Adjacent(outline[i - 1], outline[begin]);
        gap = std::max(gap, PieceGap(sides, outline, begin, i, closed));
        begin = i;
    }
    return gap;
}

double SideDrift(const Quadrilateral& quad, const PointList& outline) {
    const Sides sides = SidesOf(quad);
    Point2d centre{0.0, 0.0};
    for (const Point2d& c : quad.p) {
        centre.x += 0.25 * c.x;
        centre.y += 0.25 * c.y;
    }
    // Sums per side in coordinates relative to the side's first corner.
    double n[4] = {0, 0, 0, 0}, sx[4] = {0, 0, 0, 0}, sy[4] = {0, 0, 0, 0};
    double sxx[4] = {0, 0, 0, 0}, sxy[4] = {0, 0, 0, 0}, syy[4] = {0, 0, 0, 0};
    for (const Point2d& p : outline) {
        int nearest = -1;
        double best = 1e300;
        double along = 0.0;
        for (int i = 0; i < 4; ++i) {
            const Segment& s = sides.s[i];
            if (!(s.len2 > 1e-18)) continue;
            const double t = ((p.x - s.ax) * s.dx + (p.y - s.ay) * s.dy) / s.len2;
            const double tc = std::min(1.0, std::max(0.0, t));
            const double ex = p.x - (s.ax + tc * s.dx);
            const double ey = p.y - (s.ay + tc * s.dy);
            const double d = ex * ex + ey * ey;
            if (d < best) {
                best = d;
                nearest = i;
                along = t;
            }
        }
        if (nearest < 0 || !(along > 0.1 && along < 0.9)) continue;
        const double x = p.x - sides.s[nearest].ax;
        const double y = p.y - sides.s[nearest].ay;
        n[nearest] += 1.0;
        sx[nearest] += x;
        sy[nearest] += y;
        sxx[nearest] += x * x;
        sxy[nearest] += x * y;
        syy[nearest] += y * y;
    }
    double drift = 0.0;
    for (int i = 0; i < 4; ++i) {
        if (n[i] < static_cast<double>(2 * kOutlineStretch)) continue;
        const double mx = sx[i] / n[i];
        const double my = sy[i] / n[i];
        const double cxx = sxx[i] / n[i] - mx * mx;
        const double cxy = sxy[i] / n[i] - mx * my;
        const double cyy = syy[i] / n[i] - my * my;
        // Direction of the larger eigenvector of the scatter, then the normal pointing outward.
        const double angle = 0.5 * std::atan2(2.0 * cxy, cxx - cyy);
        double nx = -std::sin(angle);
        double ny = std::cos(angle);
        const Segment& s = sides.s[i];
        if (nx * (centre.x - s.ax - mx) + ny * (centre.y - s.ay - my) > 0.0) {
            nx = -nx;
            ny = -ny;
        }
        const double d0 = nx * (0.0 - mx) + ny * (0.0 - my);
        const double d1 = nx * (s.dx - mx) + ny * (s.dy - my);
        drift = std::max({drift, std::fabs(d0 - 1.0), std::fabs(d1 - 1.0)});
    }
    return drift;
}

double ClosedOutlineGap(const Quadrilateral& quad, const PointList& points) {
    return PieceGap(SidesOf(quad), points, 0, points.size(), true);
}

}  // namespace tfx
