#pragma once
// Synthetic frames: an anti-aliased quadrilateral as a renderer would draw a corner-pinned layer.
#include <cstdint>
#include <vector>

namespace tfx {

// A fixed, slightly perspective quadrilateral, scaled to cover areaFraction of the frame, turned
// by angleDegrees (clockwise on screen) about the frame centre and moved by (shiftX, shiftY)
// pixels. Corners in pixel-centre coordinates, order UL, UR, LR, LL before the turn.
struct QuadPose {
    double angleDegrees = 0.0;
    double areaFraction = 0.4;
    double shiftX = 0.0;
    double shiftY = 0.0;
};

void PoseQuad(int32_t width, int32_t height, const QuadPose& pose, double x[4], double y[4]);

// Paints a convex quadrilateral (pixel-centre coordinates, either winding) into a host-layout
// frame: within its bounding box grown by a pixel, alpha becomes each pixel's approximate coverage
// and the colour bytes of covered pixels become r, g, b. Nothing else is touched.
void PaintQuad(uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, const double x[4],
               const double y[4], uint8_t r, uint8_t g, uint8_t b);

// Adds weight x the exact area of a convex polygon (n <= 8 corners, either winding) inside each
// pixel to `coverage` (width x height values, row by row). Corners in continuous coordinates:
// pixel (i, j) covers [i, i + 1] x [j, j + 1], the frame's top-left corner is (0, 0). Parts
// outside the frame are left out. Summing the shutter's sub-frame positions with weights that
// add up to 1 gives motion blur; a box filter of the frame's pixels is the exact coverage.
void AddPolygonCoverage(const double* x, const double* y, int n, int32_t width, int32_t height,
                        double weight, std::vector<double>& coverage);

}  // namespace tfx
