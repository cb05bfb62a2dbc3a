#include "core/detect/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tfx {
namespace {

// Neighbouring hull edges whose direction vectors' cross product (square pixels) is below this
// are parallel: extended, they never meet.
constexpr double kParallelEdges = 1e-9;

double Cross(const Point2d& a, const Point2d& b, const Point2d& p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// Sums start from 0.0 and run in corner order so every build rounds the same way.
Point2d MeanOfCorners(const Quadrilateral& q) {
    double sx = 0.0;
    double sy = 0.0;
    for (const Point2d& c : q.p) {
        sx += c.x;
        sy += c.y;
    }
    return {sx * 0.25, sy * 0.25};
}

// Lower then upper chain over points in sweep order; the last vertex repeats the first. A cross
// product of exactly 0 drops the vertex, so duplicates and points on a side go.
void MonotoneChain(const PointList& points, PointList& hull) {
    const size_t n = points.size();
    // Neither chain ever holds more than n + 1 vertices, so one reservation suffices.
    hull.reserve(n + 1);
    for (size_t i = 0; i < n; ++i) {
        while (hull.size() >= 2 && Cross(hull[hull.size() - 2], hull.back(), points[i]) <= 0.0) {
            hull.pop_back();
        }
        hull.push_back(points[i]);
    }
    const size_t lower = hull.size();
    for (size_t i = n; i-- > 0;) {
        while (hull.size() >= lower + 1 &&
               Cross(hull[hull.size() - 2], hull.back(), points[i]) <= 0.0) {
            hull.pop_back();
        }
        hull.push_back(points[i]);
    }
}

}  // namespace

void ConvexHull(PointList& points, PointList& hull) {
    hull.clear();
    const size_t n = points.size();
    if (n < 3) {
        hull.assign(points.begin(), points.end());
        return;
    }
    std::sort(points.begin(), points.end(), [](const Point2d& a, const Point2d& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    MonotoneChain(points, hull);
    if (hull.size() >= 2) hull.pop_back();
}

// The monotone chain swept top to bottom instead of left to right. A hull of three or more
// vertices is the unique clockwise cycle of extreme points, so turned to start at the smallest
// (x, y) it is exactly the hull ConvexHull builds.
void ConvexHullOfRowEnds(PointList& points, PointList& hull) {
    const size_t n = points.size();
    hull.clear();
    if (n >= 3) {
        MonotoneChain(points, hull);
        hull.pop_back();
        if (hull.size() >= 3) {
            size_t first = 0;
            for (size_t i = 1; i < hull.size(); ++i) {
                const Point2d& p = hull[i];
                const Point2d& q = hull[first];
                if (p.x < q.x || (p.x == q.x && p.y < q.y)) first = i;
            }
            std::rotate(hull.begin(), hull.begin() + static_cast<std::ptrdiff_t>(first),
                        hull.end());
            return;
        }
    }
    ConvexHull(points, hull);
}

bool BoundingBoxQuad(const PointList& points, Quadrilateral& out) {
    if (points.empty()) return false;
    double minX = kUnbounded;
    double minY = kUnbounded;
    double maxX = -kUnbounded;
    double maxY = -kUnbounded;
    for (const Point2d& p : points) {
        if (p.x < minX) minX = p.x;
        if (p.x > maxX) maxX = p.x;
        if (p.y < minY) minY = p.y;
        if (p.y > maxY) maxY = p.y;
    }
    out.p[0] = {minX, minY};
    out.p[1] = {maxX, minY};
    out.p[2] = {maxX, maxY};
    out.p[3] = {minX, maxY};
    return true;
}

bool DiameterQuad(const PointList& hull, Quadrilateral& out) {
    const size_t n = hull.size();
    if (n < 3) return BoundingBoxQuad(hull, out);

    double best = -1.0;
    size_t a = 0;
    size_t b = 1;
    for (size_t i = 0; i + 1 < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            const double dx = hull[i].x - hull[j].x;
            const double dy = hull[i].y - hull[j].y;
            const double d = dx * dx + dy * dy;
            if (d > best) {
                best = d;
                a = i;
                b = j;
            }
        }
    }

    const Point2d pa = hull[a];
    const Point2d pb = hull[b];
    double maxT = -kUnbounded;
    double minT = kUnbounded;
    size_t maxI = n;
    size_t minI = n;
    for (size_t i = 0; i < n; ++i) {
        const Point2d& p = hull[i];
        const double t = (p.y - pa.y) * (pb.x - pa.x) - (p.x - pa.x) * (pb.y - pa.y);
        if (t > maxT) {
            maxT = t;
            maxI = i;
        }
        if (t < minT) {
            minT = t;
            minI = i;
        }
    }
    // No vertex strictly on one side (a triangle, say): the diagonal cannot carry a quadrilateral.
    if (maxI == n || minI == n || maxI == minI || maxI == a || maxI == b || minI == a ||
        minI == b) {
        return MinAreaRectQuad(hull, out);
    }
    out.p[0] = pa;
    out.p[1] = pb;
    out.p[2] = hull[maxI];
    out.p[3] = hull[minI];
    return true;
}

bool MinAreaRectQuad(const PointList& hull, Quadrilateral& out) {
    const size_t n = hull.size();
    if (n == 0) return false;
    if (n < 3) return BoundingBoxQuad(hull, out);

    double bestArea = kUnbounded;
    bool taken = false;
    double ux = 0.0;
    double uy = 0.0;
    double hu = 0.0;
    double hv = 0.0;
    double mx = 0.0;
    double my = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const Point2d& s0 = hull[i];
        const Point2d& s1 = hull[(i + 1) % n];
        const double dx = s1.x - s0.x;
        const double dy = s1.y - s0.y;
        const double len = std::sqrt(dx * dx + dy * dy);
        if (len < kMinSideLength) continue;
        const double cx = dx / len;
        const double cy = dy / len;
        double minU = kUnbounded;
        double maxU = -kUnbounded;
        double minV = kUnbounded;
        double maxV = -kUnbounded;
        for (const Point2d& p : hull) {
            const double pu = p.x * cx + p.y * cy;
            const double pv = p.y * cx - p.x * cy;
            if (pu < minU) minU = pu;
            if (pu > maxU) maxU = pu;
            if (pv < minV) minV = pv;
            if (pv > maxV) maxV = pv;
        }
        const double area = (maxV - minV) * (maxU - minU);
        if (bestArea > area) {
            bestArea = area;
            taken = true;
            ux = cx;
            uy = cy;
            hu = 0.5 * (maxU - minU);
            hv = 0.5 * (maxV - minV);
            const double cu = 0.5 * (minU + maxU);
            const double cv = 0.5 * (minV + maxV);
            mx = cu * ux - cv * uy;
            my = cu * uy + cv * ux;
        }
    }
    // Only a hull with no usable side (not one ConvexHull makes) gets here; its box is the
    // closest thing to an answer and avoids corners from unset values.
    if (!taken) return BoundingBoxQuad(hull, out);

    const double vx = -uy;
    const double vy = ux;
    out.p[0] = {mx - hu * ux + hv * vx, my - hu * uy + hv * vy};
    out.p[1] = {mx + hu * ux + hv * vx, my + hu * uy + hv * vy};
    out.p[2] = {mx + hu * ux - hv * vx, my + hu * uy - hv * vy};
    out.p[3] = {mx - hu * ux - hv * vx, my - hu * uy - hv * vy};
    return true;
}

bool Intersect(const Line2d& l1, const Line2d& l2, Point2d& out) {
    const double det = l1.a * l2.b - l2.a * l1.b;
    if (!(std::fabs(det) >= kParallel)) return false;
    const Point2d meet{(l1.b * l2.k - l2.b * l1.k) / det, (l2.a * l1.k - l1.a * l2.k) / det};
    if (!std::isfinite(meet.x) || !std::isfinite(meet.y)) return false;
    out = meet;
    return true;
}

bool OffsetQuad(const Quadrilateral& quad, double distance, Quadrilateral& out) {
    if (std::fabs(distance) < kNoOffset) {
        out = quad;
        return true;
    }
    const Point2d m = MeanOfCorners(quad);
    double na[4];
    double nb[4];
    double nc[4];
    for (int i = 0; i < 4; ++i) {
        const Point2d& p = quad.p[i];
        const Point2d& q = quad.p[(i + 1) % 4];
        const double dx = q.x - p.x;
        const double dy = q.y - p.y;
        const double len = std::sqrt(dx * dx + dy * dy);
        if (len < kMinSideLength) return false;
        double a = -dy / len;
        double b = dx / len;
        if ((p.x - m.x) * a + (p.y - m.y) * b < 0.0) {
            a = -a;
            b = -b;
        }
        na[i] = a;
        nb[i] = b;
        nc[i] = a * p.x + b * p.y + distance;
    }
    Quadrilateral moved;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        const double det = na[i] * nb[j] - na[j] * nb[i];
        if (std::fabs(det) < kParallel) return false;
        moved.p[i] = {(nc[i] * nb[j] - nc[j] * nb[i]) / det, (na[i] * nc[j] - na[j] * nc[i]) / det};
    }
    out = moved;
    return true;
}

void OrderCorners(Quadrilateral& quad) {
    const Point2d m = MeanOfCorners(quad);
    Point2d c[4];
    double angle[4];
    for (int i = 0; i < 4; ++i) {
        // Insertion sort: a corner moves only past strictly larger angles, so ties keep order.
        const Point2d p = quad.p[i];
        const double a = std::atan2(p.y - m.y, p.x - m.x);
        int j = i;
        while (j > 0 && angle[j - 1] > a) {
            angle[j] = angle[j - 1];
            c[j] = c[j - 1];
            --j;
        }
        angle[j] = a;
        c[j] = p;
    }
    int k = 0;
    double best = 0.0;
    for (int i = 0; i < 4; ++i) {
        const double s = (c[i].y - m.y) + (c[i].x - m.x);
        if (i == 0 || s < best) {
            best = s;
            k = i;
        }
    }
    for (int i = 0; i < 4; ++i) quad.p[i] = c[(k + i) % 4];
}

bool IsPlausibleQuad(const Quadrilateral& candidate, int32_t width, int32_t height,
                     const Quadrilateral& reference) {
    const Point2d rc = MeanOfCorners(reference);
    const double rdx = reference.p[0].x - reference.p[2].x;
    const double rdy = reference.p[0].y - reference.p[2].y;
    const double r2 = rdx * rdx + rdy * rdy;
    const double loX = -0.5 * static_cast<double>(width);
    const double hiX = 1.5 * static_cast<double>(width);
    const double loY = -0.5 * static_cast<double>(height);
    const double hiY = 1.5 * static_cast<double>(height);

    // The limits are written as "inside" tests so that a NaN corner is rejected too.
    int sign = 0;
    for (int i = 0; i < 4; ++i) {
        const Point2d& p = candidate.p[i];
        const Point2d& nx = candidate.p[(i + 1) % 4];
        const Point2d& mx = candidate.p[(i + 2) % 4];
        if (!(p.x >= loX && p.x <= hiX)) return false;
        if (!(p.y >= loY && p.y <= hiY)) return false;
        const double cx = p.x - rc.x;
        const double cy = p.y - rc.y;
        if (!(cx * cx + cy * cy <= r2)) return false;
        const double sx = nx.x - p.x;
        const double sy = nx.y - p.y;
        if (!(std::sqrt(sx * sx + sy * sy) >= 2.0)) return false;
        const double turn = (nx.x - p.x) * (mx.y - nx.y) - (nx.y - p.y) * (mx.x - nx.x);
        if (turn == 0.0) continue;
        const int s = turn > 0.0 ? 1 : -1;
        if (sign == 0) {
            sign = s;
        } else if (sign != s) {
            return false;
        }
    }
    return true;
}

bool HullQuad(const PointList& hull, Quadrilateral& out) {
    if (hull.size() < 4) return false;
    PointList v(hull);
    while (v.size() > 4) {
        const size_t n = v.size();
        size_t best = n;
        double bestArea = kUnbounded;
        Point2d bestMeet{0.0, 0.0};
        for (size_t i = 0; i < n; ++i) {
            // Edge b-c goes; the edges a-b and d-c, extended, meet at X beyond b and c.
            const Point2d& a = v[(i + n - 1) % n];
            const Point2d& b = v[i];
            const Point2d& c = v[(i + 1) % n];
            const Point2d& d = v[(i + 2) % n];
            const double d1x = b.x - a.x;
            const double d1y = b.y - a.y;
            const double ex = c.x - d.x;
            const double ey = c.y - d.y;
            const double wx = c.x - b.x;
            const double wy = c.y - b.y;
            const double den = d1x * ey - d1y * ex;
            if (std::fabs(den) < kParallelEdges) continue;
            const double s = (wx * ey - wy * ex) / den;
            const double r = (wx * d1y - wy * d1x) / den;
            if (!(s > 0.0 && r > 0.0)) continue;
            const Point2d meet{b.x + s * d1x, b.y + s * d1y};
            const double area = 0.5 * std::fabs(wx * (meet.y - b.y) - wy * (meet.x - b.x));
            if (area < bestArea) {
                bestArea = area;
                best = i;
                bestMeet = meet;
            }
        }
        // Five or more convex corners always leave an edge whose neighbours meet; only a hull
        // that is not convex gets here.
        if (best == n) return false;
        v[best] = bestMeet;
        v.erase(v.begin() + static_cast<std::ptrdiff_t>((best + 1) % n));
    }
    for (int i = 0; i < 4; ++i) out.p[i] = v[static_cast<size_t>(i)];
    return true;
}

}  // namespace tfx
