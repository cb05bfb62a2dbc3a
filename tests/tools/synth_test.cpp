/*
 * Checks AddPolygonCoverage, which adds to each cell of a width × height grid the polygon's area
 * inside that pixel times a weight. An axis-aligned rectangle is checked against areas worked by
 * hand. A keystoned quad, cut by the frame's left edge and given in both windings, is checked
 * against dense point sampling. Once shifted fully inside the frame, its summed coverage must
 * equal its shoelace area.
 */
#include "synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tfx {
namespace {

// Fraction of a pixel inside the polygon by dense point sampling: the slow, obvious answer.
double Sampled(const double* x, const double* y, int n, int32_t col, int32_t row) {
    // 128 × 128 points per pixel, each standing for 1/16384 of its area.
    constexpr int kSteps = 128;
    int inside = 0;
    for (int sy = 0; sy < kSteps; ++sy) {
        for (int sx = 0; sx < kSteps; ++sx) {
            const double px = col + (sx + 0.5) / kSteps;
            const double py = row + (sy + 0.5) / kSteps;
            int sign = 0;
            bool in = true;
            // A point is inside when every edge's cross product has the same sign, which holds for
            // convex polygons in either winding; a zero cross product counts as negative.
            for (int i = 0; i < n && in; ++i) {
                const int j = (i + 1) % n;
                const double cross = (x[j] - x[i]) * (py - y[i]) - (y[j] - y[i]) * (px - x[i]);
                const int s = cross > 0 ? 1 : -1;
                if (sign == 0) sign = s;
                in = s == sign;
            }
            inside += in ? 1 : 0;
        }
    }
    return static_cast<double>(inside) / (kSteps * kSteps);
}

TEST(PolygonCoverage, AnAxisAlignedRectangleCoversItsPixelsByArea) {
    const double x[4] = {2.25, 5.5, 5.5, 2.25};
    const double y[4] = {1.5, 1.5, 3.0, 3.0};
    std::vector<double> cover;
    AddPolygonCoverage(x, y, 4, 8, 5, 1.0, cover);
    const auto at = [&](int c, int r) { return cover[static_cast<size_t>(r) * 8 + c]; };
    // Pixel (2, 1) spans x 2..3 and y 1..2; the rectangle covers 2.25..3 by 1.5..2 of it, so 0.75
    // × 0.5.
    EXPECT_DOUBLE_EQ(at(2, 1), 0.75 * 0.5);
    EXPECT_DOUBLE_EQ(at(3, 1), 0.5);
    EXPECT_DOUBLE_EQ(at(5, 2), 0.5);
    EXPECT_DOUBLE_EQ(at(4, 2), 1.0);
    // Column 1 lies left of 2.25, and row 3 starts at y 3.0, where the rectangle ends.
    EXPECT_DOUBLE_EQ(at(1, 2), 0.0);
    EXPECT_DOUBLE_EQ(at(3, 3), 0.0);
}

TEST(PolygonCoverage, MatchesDenseSamplingAndSumsToTheArea) {
    // A keystoned quad partly outside the frame on the left, in both windings.
    const double x[4] = {-3.3, 17.8, 23.1, 1.9};
    const double y[4] = {2.7, 0.4, 14.6, 11.2};
    const double rx[4] = {x[3], x[2], x[1], x[0]};
    const double ry[4] = {y[3], y[2], y[1], y[0]};
    for (int winding = 0; winding < 2; ++winding) {
        SCOPED_TRACE(winding);
        const double* px = winding ? rx : x;
        const double* py = winding ? ry : y;
        std::vector<double> cover;
        // Two calls at weight 0.5 must add up to full coverage, so the grid accumulates.
        AddPolygonCoverage(px, py, 4, 26, 16, 0.5, cover);
        AddPolygonCoverage(px, py, 4, 26, 16, 0.5, cover);
        for (int32_t row = 0; row < 16; ++row) {
            for (int32_t col = 0; col < 26; ++col) {
                EXPECT_NEAR(cover[static_cast<size_t>(row) * 26 + col],
                            Sampled(px, py, 4, col, row), 0.01)
                    << col << "," << row;
            }
        }
        // Inside a frame that holds it whole, the total is the shoelace area.
        const double shifted[4] = {px[0] + 10, px[1] + 10, px[2] + 10, px[3] + 10};
        std::vector<double> whole;
        // Shifted by 10, x runs from 6.7 to 33.1 and y from 0.4 to 14.6, inside the 40 × 16 frame.
        AddPolygonCoverage(shifted, py, 4, 40, 16, 1.0, whole);
        double sum = 0.0;
        for (double v : whole) sum += v;
        double twice = 0.0;
        // Twice the signed area, whose sign follows the winding, hence fabs.
        for (int i = 0; i < 4; ++i) twice += px[i] * py[(i + 1) % 4] - px[(i + 1) % 4] * py[i];
        EXPECT_NEAR(sum, std::fabs(twice) / 2.0, 1e-9);
    }
}

}  // namespace
}  // namespace tfx
