/*
 * Builds and paints the sample quadrilateral. PoseQuad scales, turns and moves a fixed base shape
 * into pixel corners. PaintQuad rasterizes any convex quadrilateral from such corners into an A,
 * R, G, B frame. The two share only the corner arrays, so PaintQuad can also take corners from
 * elsewhere.
 */
#include "tools/drawing/sample_quad.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tfx {
namespace {

// Unit square corners of the base shape; area 0.864 of its bounding square.
constexpr double kBaseX[4] = {-0.46, 0.50, 0.44, -0.50};
constexpr double kBaseY[4] = {-0.40, -0.50, 0.50, 0.42};
constexpr double kBaseArea = 0.864;

}  // namespace

void PoseQuad(int32_t width, int32_t height, const QuadPose& pose, double x[4], double y[4]) {
    // Scale is the square root of the area ratio because the base shape is stretched by it on both
    // axes. With the default areaFraction 0.4, scale = sqrt(0.4 / 0.864) ≈ 0.680, so the shape
    // covers 0.864 × 0.680² ≈ 0.4 of width × height. A negative fraction becomes 0, which puts
    // every corner on the centre.
    const double scale = std::sqrt(std::max(pose.areaFraction, 0.0) / kBaseArea);
    const double angle = pose.angleDegrees * (3.14159265358979323846 / 180.0);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double cx = 0.5 * width + pose.shiftX;
    const double cy = 0.5 * height + pose.shiftY;
    for (int i = 0; i < 4; ++i) {
        // Stretching by width and height separately keeps the shape's share of the frame on a
        // non-square frame, but not its proportions.
        const double px = kBaseX[i] * scale * width;
        const double py = kBaseY[i] * scale * height;
        x[i] = cx + px * c - py * s;
        y[i] = cy + px * s + py * c;
    }
}

void PaintQuad(uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, const double x[4],
               const double y[4], uint8_t r, uint8_t g, uint8_t b) {
    // Each side as a unit-normal line a x + b y + c, positive inside; coverage is taken from the
    // distance to the nearest side, which is exact along the sides and close enough at corners.
    const double mx = 0.25 * (x[0] + x[1] + x[2] + x[3]);
    const double my = 0.25 * (y[0] + y[1] + y[2] + y[3]);
    double la[4];
    double lb[4];
    double lc[4];
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        const double ex = x[j] - x[i];
        const double ey = y[j] - y[i];
        const double length = std::hypot(ex, ey);
        // A zero-length side, as from areaFraction 0, paints nothing; the negated test also stops
        // on NaN corners.
        if (!(length > 0.0)) return;
        la[i] = -ey / length;
        lb[i] = ex / length;
        lc[i] = -(la[i] * x[i] + lb[i] * y[i]);
        // The normal is flipped so that the centroid is on the positive side, which makes
        // distances positive inside a convex quadrilateral of either winding.
        if (la[i] * mx + lb[i] * my + lc[i] < 0.0) {
            la[i] = -la[i];
            lb[i] = -lb[i];
            lc[i] = -lc[i];
        }
    }
    const double minX = std::min({x[0], x[1], x[2], x[3]});
    const double maxX = std::max({x[0], x[1], x[2], x[3]});
    const double minY = std::min({y[0], y[1], y[2], y[3]});
    const double maxY = std::max({y[0], y[1], y[2], y[3]});
    const auto clampTo = [](double v, int32_t limit) {
        return static_cast<int32_t>(std::clamp(v, 0.0, static_cast<double>(limit)));
    };
    const int32_t x0 = clampTo(std::floor(minX) - 1.0, width);
    const int32_t x1 = clampTo(std::ceil(maxX) + 1.0, width);
    const int32_t y0 = clampTo(std::floor(minY) - 1.0, height);
    const int32_t y1 = clampTo(std::ceil(maxY) + 1.0, height);
    for (int32_t py = y0; py < y1; ++py) {
        uint8_t* row = pixels + static_cast<size_t>(py) * static_cast<size_t>(rowBytes);
        const double cy = py + 0.5;
        for (int32_t px = x0; px < x1; ++px) {
            const double cx = px + 0.5;
            double distance = la[0] * cx + lb[0] * cy + lc[0];
            for (int i = 1; i < 4; ++i)
                distance = std::min(distance, la[i] * cx + lb[i] * cy + lc[i]);
            // A pixel centre exactly on a side gives 0.5 and alpha 128; half a pixel or more
            // inside gives 255, and half a pixel or more outside gives 0.
            const double coverage = std::clamp(distance + 0.5, 0.0, 1.0);
            const auto alpha = static_cast<uint8_t>(std::lround(coverage * 255.0));
            uint8_t* pixel = row + static_cast<size_t>(px) * 4;
            pixel[0] = alpha;
            if (alpha > 0) {
                pixel[1] = r;
                pixel[2] = g;
                pixel[3] = b;
            }
        }
    }
}

}  // namespace tfx
