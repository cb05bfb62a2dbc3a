#include "core/detect/detector.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "core/detect/alpha_scan.h"
#include "core/detect/boundary.h"
#include "core/detect/boundary_fit.h"
#include "core/detect/geometry.h"
#include "core/detect/outline_check.h"

namespace tfx {
namespace {

// A side of the quadrilateral this short (squared) is a point: no distance along it.
constexpr double kNoSideLengthSquared = 1e-12;

enum class Shape { kFound, kNoForeground, kFailed };

// How far the points reach outside the quadrilateral (corners in turn): the farthest point of any
// stretch of at least kOutlineStretch consecutive points each more than kOutlineTolerance beyond
// a side's line; 0 when none. `closed` reads the points cyclically.
double OutsideGap(Quadrilateral quad, const PointList& points, bool closed) {
    OrderCorners(quad);
    double cx = 0.0;
    double cy = 0.0;
    for (const Point2d& p : quad.p) {
        cx += p.x / 4.0;
        cy += p.y / 4.0;
    }
    // Each side's line as a x + b y + c, positive away from the centre.
    double a[4];
    double b[4];
    double c[4];
    int sides = 0;
    for (int i = 0; i < 4; ++i) {
        const Point2d& p0 = quad.p[i];
        const Point2d& p1 = quad.p[(i + 1) % 4];
        const double len = std::hypot(p1.x - p0.x, p1.y - p0.y);
        if (len < kMinSideLength) continue;
        double na = (p1.y - p0.y) / len;
        double nb = -(p1.x - p0.x) / len;
        double nc = -(na * p0.x + nb * p0.y);
        if (na * cx + nb * cy + nc > 0.0) {
            na = -na;
            nb = -nb;
            nc = -nc;
        }
        a[sides] = na;
        b[sides] = nb;
        c[sides] = nc;
        ++sides;
    }
    const size_t n = points.size();
    if (sides < 3 || n < kOutlineStretch) return 0.0;
    auto beyond = [&](const Point2d& p) {
        double most = -kUnbounded;
        for (int i = 0; i < sides; ++i) most = std::max(most, a[i] * p.x + b[i] * p.y + c[i]);
        return most;
    };
    // A closed sequence is read from a point within the tolerance, so no stretch is cut in two.
    size_t start = 0;
    if (closed) {
        while (start < n && beyond(points[start]) > kOutlineTolerance) ++start;
        if (start == n) start = 0;
    }
    double gap = 0.0;
    size_t run = 0;
    double farthest = 0.0;
    for (size_t k = 0; k < n; ++k) {
        const double d = beyond(points[(start + k) % n]);
        if (d > kOutlineTolerance) {
            ++run;
            farthest = std::max(farthest, d);
            if (run >= kOutlineStretch) gap = std::max(gap, farthest);
        } else {
            run = 0;
            farthest = 0.0;
        }
    }
    return gap;
}

// The largest over the sides of the median distance from a side to the outline points nearest
// it, the tenth next to each corner left out; a side with fewer than 2 x kOutlineStretch such
// points counts 0.
double SideOffset(Quadrilateral quad, const PointList& points) {
    OrderCorners(quad);
    std::vector<double> distances[4];
    for (const Point2d& p : points) {
        int nearest = -1;
        double best = 0.0;
        double along = 0.0;
        for (int i = 0; i < 4; ++i) {
            const Point2d& a = quad.p[i];
            const Point2d& b = quad.p[(i + 1) % 4];
            const double dx = b.x - a.x;
            const double dy = b.y - a.y;
            const double len2 = dx * dx + dy * dy;
            if (len2 < kNoSideLengthSquared) continue;
            const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
            const double d = std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
            if (nearest < 0 || d < best) {
                nearest = i;
                best = d;
                along = t;
            }
        }
        if (nearest >= 0 && along > 0.1 && along < 0.9) distances[nearest].push_back(best);
    }
    double most = 0.0;
    for (std::vector<double>& d : distances) {
        if (d.size() < 2 * kOutlineStretch) continue;
        auto middle = d.begin() + static_cast<std::ptrdiff_t>(d.size() / 2);
        std::nth_element(d.begin(), middle, d.end());
        most = std::max(most, *middle);
    }
    return most;
}

// The hull of every row's outermost foreground pixels, cut into four by its diameter. Only the
// two ends of each row are read. When the diameter is a side rather than a diagonal (a strongly
// keystoned card) the cut gives the hull's rectangle or a sliver along that side; the hull's own
// four sides replace it when they follow the row ends and the cut does not.
Shape RowExtentShape(const AlphaPlane& alpha, Quadrilateral& quad, DetectorDiagnostics& seen) {
    const int32_t w = alpha.width();
    PointList points;
    points.reserve(2 * static_cast<size_t>(alpha.height()) + 16);
    // Left ends top to bottom, then right ends bottom to top: the row ends in order around.
    PointList around;
    PointList rights;
    around.reserve(2 * static_cast<size_t>(alpha.height()));
    rights.reserve(static_cast<size_t>(alpha.height()));
    for (int32_t y = 0; y < alpha.height(); ++y) {
        const uint8_t* row = alpha.Row(y);
        const int32_t first = alpha.FindFg(row, 0, w);
        if (first >= w) continue;
        const int32_t last = alpha.FindFgBackward(row, first + 1, w);
        points.push_back({static_cast<double>(first), static_cast<double>(y)});
        around.push_back(points.back());
        if (last >= 0) {
            points.push_back({static_cast<double>(last), static_cast<double>(y)});
            rights.push_back(points.back());
        }
    }
    if (points.empty()) return Shape::kNoForeground;
    around.insert(around.end(), rights.rbegin(), rights.rend());
    PointList hull;
    ConvexHullOfRowEnds(points, hull);
    if (!DiameterQuad(hull, quad)) return Shape::kFailed;
    // The diameter's quadrilateral lists its diagonal first; the sides need the corners in turn.
    Quadrilateral cyclic = quad;
    OrderCorners(cyclic);
    seen.outlineGap = ClosedOutlineGap(cyclic, around);
    // Too few row ends to hold a stretch along every side cannot vouch for other corners.
    Quadrilateral sides;
    if (seen.outlineGap > 0.0 && around.size() >= 4 * kOutlineStretch && HullQuad(hull, sides) &&
        ClosedOutlineGap(sides, around) == 0.0) {
        quad = sides;
        seen.outlineGap = 0.0;
    }
    seen.outlineOutside = OutsideGap(quad, around, true);
    return Shape::kFound;
}

// The hull of the traced outline. Only the outermost points of each row can be hull vertices,
// so they stand in for the whole outline; a thin outline takes ConvexHull of a copy, since
// ConvexHull sorts its input and the fit needs the boundary in traced order.
void BoundaryHull(const PointList& boundary, PointList& hull) {
    double minY = boundary.front().y;
    double maxY = minY;
    for (const Point2d& p : boundary) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const size_t rows = static_cast<size_t>(maxY - minY) + 1;
    std::vector<double> left(rows, kUnbounded);
    std::vector<double> right(rows, -kUnbounded);
    for (const Point2d& p : boundary) {
        const size_t r = static_cast<size_t>(p.y - minY);
        left[r] = std::min(left[r], p.x);
        right[r] = std::max(right[r], p.x);
    }
    PointList ends;
    ends.reserve(2 * rows);
    for (size_t r = 0; r < rows; ++r) {
        if (left[r] > right[r]) continue;
        const double y = minY + static_cast<double>(r);
        ends.push_back({left[r], y});
        if (right[r] > left[r]) ends.push_back({right[r], y});
    }
    ConvexHullOfRowEnds(ends, hull);
    if (hull.size() >= 3) return;
    PointList sorted(boundary);
    ConvexHull(sorted, hull);
}

// The hull's minimum-area rectangle grown by a pixel: the answer for shapes without four sides.
bool GrownRectangle(const PointList& hull, Quadrilateral& quad) {
    if (!MinAreaRectQuad(hull, quad)) return false;
    Quadrilateral grown;
    if (OffsetQuad(quad, 1.0, grown)) quad = grown;
    return true;
}

// The traced outline fitted with four sides seeded from the hull's rectangle, as long as that fit
// is plausible and follows the outline: no stretch of it far from every side, no side drifting
// from the line its own stretch of outline follows. Otherwise the sides are seeded from the
// outline itself, and that fit is taken when it follows the outline, or when it comes far closer
// to it than what stood before; else what stood before stays: the plausible rectangle-seeded
// fit, or the hull's rectangle grown by a pixel (the answer for a disc or a blob).
Shape BoundaryShape(const AlphaPlane& alpha, RectangularityHint* hint, Quadrilateral& quad,
                    DetectorDiagnostics& diagnostics) {
    const int32_t width = alpha.width();
    const int32_t height = alpha.height();
    PointList boundary;
    const int32_t code = ExtractBoundary(alpha.pixels(), width, height, alpha.rowPixels(),
                                         alpha.threshold(), boundary, &diagnostics.regions);
    if (code == kBoundaryTooLong) return Shape::kFailed;
    if (code != kBoundaryFound) return Shape::kNoForeground;

    PointList hull;
    BoundaryHull(boundary, hull);
    Quadrilateral rect;
    if (FitBoundaryQuad(hull, boundary, quad, rect, hint) &&
        IsPlausibleQuad(quad, width, height, rect)) {
        diagnostics.path = DetectPath::kRectangleSeeded;
    } else {
        if (!GrownRectangle(hull, quad)) return Shape::kFailed;
        diagnostics.path = DetectPath::kRectangleFallback;
    }
    const OutlineFit fit = MeasureOutlineFit(quad, boundary);
    diagnostics.outlineGap = fit.gap;
    if (Follows(fit)) return Shape::kFound;

    Quadrilateral seeded;
    if (FitOutlineSeededQuad(hull, boundary, seeded) &&
        IsPlausibleQuad(seeded, width, height, rect)) {
        const OutlineFit seededFit = MeasureOutlineFit(seeded, boundary);
        if (Follows(seededFit) || IsFarCloser(seededFit, fit)) {
            quad = seeded;
            diagnostics.path = DetectPath::kOutlineSeeded;
            diagnostics.outlineGap = seededFit.gap;
        }
    }
    // Only a disagreeing outline can reach outside or leave a side: a following one stays within
    // the tolerance.
    if (diagnostics.outlineGap > 0.0) {
        diagnostics.outlineOutside = OutsideGap(quad, boundary, false);
        diagnostics.outlineSideOffset = SideOffset(quad, boundary);
    }
    return Shape::kFound;
}

void ClearResult(DetectorResult& r) {
    for (int i = 0; i < 4; ++i) {
        r.x[i] = 0.0;
        r.y[i] = 0.0;
    }
    r.found = 0;
}

}  // namespace

int DetectCorners(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes,
                  int32_t threshold, int32_t targetShape, RectangularityHint* hint,
                  DetectorResult* result) {
    return DetectCorners(pixels, width, height, rowBytes, threshold, targetShape, hint, result,
                         nullptr);
}

int DetectCorners(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes,
                  int32_t threshold, int32_t targetShape, RectangularityHint* hint,
                  DetectorResult* result, DetectorDiagnostics* diagnostics) {
    DetectorDiagnostics unused;
    DetectorDiagnostics& seen = diagnostics ? *diagnostics : unused;
    seen = DetectorDiagnostics{};
    if (!result) return 1;
    ClearResult(*result);
    const std::optional<AlphaPlane> alpha =
        AlphaPlane::OfFrame(pixels, width, height, rowBytes, threshold);
    if (!alpha) return 1;
    if (targetShape != kTargetShapeBoundary && targetShape != kTargetShapeRowExtent) return 1;

    try {
        Quadrilateral quad;
        Shape shape;
        if (targetShape == kTargetShapeRowExtent) {
            shape = RowExtentShape(*alpha, quad, seen);
            seen.path = DetectPath::kRowExtent;
        } else {
            shape = BoundaryShape(*alpha, hint, quad, seen);
        }
        if (shape != Shape::kFound) {
            seen = DetectorDiagnostics{};
            return shape == Shape::kNoForeground ? 0 : 1;
        }
        seen.outlineDisagrees = seen.outlineGap > 0.0;
        OrderCorners(quad);
        for (int i = 0; i < 4; ++i) {
            result->x[i] = quad.p[i].x + 0.5;
            result->y[i] = quad.p[i].y + 0.5;
        }
        result->found = 1;
        return 0;
    } catch (...) {
        ClearResult(*result);
        seen = DetectorDiagnostics{};
        return 1;
    }
}

}  // namespace tfx
