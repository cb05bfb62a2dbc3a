#pragma once
// The boundary shape spelled out step by step without the outline check: the trace, the hull of a
// sorted copy, the rectangle-seeded fit and its plausibility check, else the hull's rectangle
// grown by a pixel. What the detector must still give wherever that answer follows the outline.
#include <cstdint>

#include "core/detect/boundary.h"
#include "core/detect/boundary_fit.h"
#include "core/detect/geometry.h"

namespace tfx::reference {

// Ordered corners in pixel index coordinates; false when the frame holds no boundary.
// fitted: whether the fit was taken rather than the grown rectangle.
inline bool RectangleSeededShape(const uint8_t* pixels, int32_t width, int32_t height,
                                 uint32_t rowPixels, int32_t threshold, RectangularityHint* hint,
                                 Quadrilateral& quad, bool* fitted = nullptr) {
    PointList boundary;
    if (ExtractBoundary(pixels, width, height, rowPixels, threshold, boundary) != kBoundaryFound) {
        return false;
    }
    PointList copy = boundary;
    PointList hull;
    ConvexHull(copy, hull);
    Quadrilateral rect;
    const bool fit = FitBoundaryQuad(hull, boundary, quad, rect, hint) &&
                     IsPlausibleQuad(quad, width, height, rect);
    if (!fit) {
        if (!MinAreaRectQuad(hull, quad)) return false;
        Quadrilateral grown;
        if (OffsetQuad(quad, 1.0, grown)) quad = grown;
    }
    if (fitted) *fitted = fit;
    OrderCorners(quad);
    return true;
}

}  // namespace tfx::reference
