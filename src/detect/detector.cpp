#include "detect/detector.h"

#include <algorithm>
#include <cstddef>

#include "detect/alpha_scan.h"
#include "detect/boundary.h"
#include "detect/boundary_fit.h"
#include "detect/geometry.h"

namespace tfx {
namespace {

enum class Shape { kFound, kNoForeground, kFailed };

double Cross(const Point2d& a, const Point2d& b, const Point2d& p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// ConvexHull of row ends, which arrive sorted by y and then x: the same monotone chain swept
// top to bottom needs no sort. A hull of three or more vertices is the unique clockwise cycle
// of extreme points, so turned to start at the smallest (x, y) it equals ConvexHull's; anything
// smaller (collinear or fewer than three points) is left to ConvexHull itself.
void RowEndsHull(PointList& points, PointList& hull) {
    const size_t n = points.size();
    hull.clear();
    if (n >= 3) {
        hull.reserve(n + 1);
        for (size_t i = 0; i < n; ++i) {
            while (hull.size() >= 2 &&
                   Cross(hull[hull.size() - 2], hull.back(), points[i]) <= 0.0) {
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

// The hull of every row's outermost foreground pixels, cut into four by its diameter. Only the
// two ends of each row are read.
Shape RowExtentShape(const AlphaPlane& alpha, Quadrilateral& quad) {
    const int32_t w = alpha.width();
    PointList points;
    points.reserve(2 * static_cast<size_t>(alpha.height()) + 16);
    for (int32_t y = 0; y < alpha.height(); ++y) {
        const uint8_t* row = alpha.Row(y);
        const int32_t first = alpha.FindFg(row, 0, w);
        if (first >= w) continue;
        const int32_t last = alpha.FindFgBackward(row, first + 1, w);
        points.push_back({static_cast<double>(first), static_cast<double>(y)});
        if (last >= 0) points.push_back({static_cast<double>(last), static_cast<double>(y)});
    }
    if (points.empty()) return Shape::kNoForeground;
    PointList hull;
    RowEndsHull(points, hull);
    return DiameterQuad(hull, quad) ? Shape::kFound : Shape::kFailed;
}

// The traced outline fitted with four sides, or its hull's rectangle grown by a pixel when the
// fit fails or strays from that rectangle.
Shape BoundaryShape(const uint8_t* pixels, int32_t width, int32_t height, uint32_t rowPixels,
                    int32_t threshold, RectangularityHint* hint, Quadrilateral& quad) {
    PointList boundary;
    const int32_t code = ExtractBoundary(pixels, width, height, rowPixels, threshold, boundary);
    if (code == kBoundaryTooLong) return Shape::kFailed;
    if (code != kBoundaryFound) return Shape::kNoForeground;

    // ConvexHull sorts its input; the fit needs the boundary in traced order.
    PointList hull;
    {
        PointList sorted(boundary);
        ConvexHull(sorted, hull);
    }
    Quadrilateral rect;
    if (FitBoundaryQuad(hull, boundary, quad, rect, hint) &&
        IsPlausibleQuad(quad, width, height, rect)) {
        return Shape::kFound;
    }
    if (!MinAreaRectQuad(hull, quad)) return Shape::kFailed;
    Quadrilateral grown;
    if (OffsetQuad(quad, 1.0, grown)) quad = grown;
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

bool IsFrameTooLarge(int32_t width, int32_t height) {
    return width >= 1 && height >= 1 &&
           static_cast<int64_t>(width) * static_cast<int64_t>(height) > kMaxDetectPixels;
}

int DetectCorners(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes,
                  int32_t threshold, int32_t targetShape, RectangularityHint* hint,
                  DetectorResult* result) {
    if (!result) return 1;
    ClearResult(*result);
    if (!pixels || width < 1 || height < 1) return 1;
    if (static_cast<int64_t>(width) * static_cast<int64_t>(height) > kMaxDetectPixels) return 1;
    // Rows closer together than a row's width would send the reads past the caller's buffer.
    if (rowBytes < 0 ||
        (rowBytes != 0 && (static_cast<uint32_t>(rowBytes) >> 2) < static_cast<uint32_t>(width))) {
        return 1;
    }
    const uint32_t rowPixels =
        rowBytes == 0 ? static_cast<uint32_t>(width) : static_cast<uint32_t>(rowBytes) >> 2;
    if (targetShape != kTargetShapeBoundary && targetShape != kTargetShapeRowExtent) return 1;

    try {
        Quadrilateral quad;
        Shape shape;
        if (targetShape == kTargetShapeRowExtent) {
            shape = RowExtentShape(AlphaPlane(pixels, width, height, rowPixels, threshold), quad);
        } else {
            shape = BoundaryShape(pixels, width, height, rowPixels, threshold, hint, quad);
        }
        if (shape == Shape::kNoForeground) return 0;
        if (shape == Shape::kFailed) return 1;
        OrderCorners(quad);
        for (int i = 0; i < 4; ++i) {
            result->x[i] = quad.p[i].x + 0.5;
            result->y[i] = quad.p[i].y + 0.5;
        }
        result->found = 1;
        return 0;
    } catch (...) {
        ClearResult(*result);
        return 1;
    }
}

}  // namespace tfx
