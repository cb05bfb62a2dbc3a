#pragma once
// The quadrilateral `tetrafix sample` draws: anti-aliased as a renderer would draw a corner-pinned
// layer. Tests and benchmarks draw the same one, so that their frames and the sample footage agree.
#include <cstdint>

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

}  // namespace tfx
