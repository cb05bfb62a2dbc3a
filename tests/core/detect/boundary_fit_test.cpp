/*
 * Tests the fit of a four-cornered outline to a traced pixel boundary, and the pieces that fit is
 * built from. Each fit test fills a convex polygon into a buffer of four-byte pixels, traces it
 * with ExtractBoundary and takes the convex hull. It then passes hull and boundary to
 * FitBoundaryQuad, which writes a fitted quadrilateral and the hull's minimum-area rectangle and
 * may update a RectangularityHint. That hint carries the rectangular decision from one call to the
 * next, which is what gives the decision its hysteresis. The lower tests pin NextSample's xorshift
 * step, signed hull depths, the RANSAC line fit and the per-side band fit.
 */
#include "core/detect/boundary_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/detect/boundary.h"
#include "core/detect/geometry.h"

namespace tfx {
namespace {

// Boundary and hull of the pixels whose index point lies inside the convex polygon `poly`
// (corners clockwise on screen).
struct Traced {
    PointList boundary;
    PointList hull;
};

Traced TraceConvex(const std::vector<Point2d>& poly, int32_t w, int32_t h) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 0);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            bool inside = true;
            for (size_t i = 0; i < poly.size() && inside; ++i) {
                const Point2d& a = poly[i];
                const Point2d& b = poly[(i + 1) % poly.size()];
                // A pixel is kept when, for every edge a to b, the cross product of the edge with
                // the vector to the pixel is non-negative. With y growing downwards this is the
                // inside of a clockwise polygon, and pixels exactly on an edge count as inside.
                inside = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) >= 0.0;
            }
            if (inside) px[(static_cast<size_t>(y) * w + x) * 4] = 255;
        }
    }
    Traced t;
    // Threshold 128 makes every pixel written as 255 foreground and every untouched 0 background.
    // The row length is w pixels because rows are packed.
    EXPECT_EQ(ExtractBoundary(px.data(), w, h, static_cast<uint32_t>(w), 128, t.boundary),
              kBoundaryFound);
    // The hull is built from a copy so t.boundary keeps its traced order whatever ConvexHull does
    // with its input.
    PointList copy = t.boundary;
    ConvexHull(copy, t.hull);
    return t;
}

// Corners are compared index by index, so a fit that starts on another corner fails even when the
// outline matches. Callers that don't care about the start run OrderCorners first.
void ExpectQuadNear(const Quadrilateral& got, const Quadrilateral& want, double tol) {
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("corner " + std::to_string(i));
        EXPECT_NEAR(got.p[i].x, want.p[i].x, tol);
        EXPECT_NEAR(got.p[i].y, want.p[i].y, tol);
    }
}

TEST(FitBoundaryQuad, AxisAlignedRectangleGrowsByOnePixel) {
    // Integer corners fill columns 10 to 109 and rows 20 to 79, a 100 by 60 block whose hull has
    // four vertices.
    const Traced t = TraceConvex({{10, 20}, {109, 20}, {109, 79}, {10, 79}}, 130, 100);
    ASSERT_EQ(t.hull.size(), 4u);
    Quadrilateral quad;
    Quadrilateral rect;
    RectangularityHint hint{0, 0};
    ASSERT_TRUE(FitBoundaryQuad(t.hull, t.boundary, quad, rect, &hint));
    // rect is the hull's minimum-area rectangle to the bit. quad has each side pushed one pixel
    // outwards, so column 10 becomes 9 and row 79 becomes 80.
    ExpectQuadNear(rect, {{{10, 79}, {109, 79}, {109, 20}, {10, 20}}}, 0.0);
    ExpectQuadNear(quad, {{{110, 19}, {9, 19}, {9, 80}, {110, 80}}}, 1e-9);
    // A fully filled rectangle has fill ratio 1, so a hint that started unknown becomes known and
    // rectangular.
    EXPECT_EQ(hint.known, 1);
    EXPECT_EQ(hint.rectangular, 1);

    // The generator restarts on every call: a second run gives the same corners to the bit.
    Quadrilateral again;
    ASSERT_TRUE(FitBoundaryQuad(t.hull, t.boundary, again, rect, &hint));
    EXPECT_EQ(std::memcmp(&quad, &again, sizeof quad), 0);
}

struct ShapeCase {
    const char* name;
    std::vector<Point2d> poly;  // clockwise on screen
    Quadrilateral expected;     // where the fitted corners should land, in cyclic order
};

class FitShapeTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(FitShapeTest, CornersLandNearTheShapesCorners) {
    const ShapeCase& c = GetParam();
    // A one-pixel outward push, as in the axis-aligned test, moves a corner about 1.41 pixels
    // diagonally, inside the 2-pixel tolerance used below.
    const Traced t = TraceConvex(c.poly, 220, 200);
    Quadrilateral quad;
    Quadrilateral rect;
    ASSERT_TRUE(FitBoundaryQuad(t.hull, t.boundary, quad, rect, nullptr));
    OrderCorners(quad);
    Quadrilateral want = c.expected;
    OrderCorners(want);
    ExpectQuadNear(quad, want, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, FitShapeTest,
                         testing::Values(
                             // Rotated by about 20 degrees: rectangular variant.
                             ShapeCase{"RotatedRectangle",
                                       {{40, 60}, {134, 26}, {168, 120}, {74, 154}},
                                       {{{40, 60}, {134, 26}, {168, 120}, {74, 154}}}},
                             // Fill ratio about 0.75: general variant with narrow bands.
                             ShapeCase{"Trapezoid",
                                       {{20, 150}, {70, 30}, {150, 30}, {200, 150}},
                                       {{{20, 150}, {70, 30}, {150, 30}, {200, 150}}}}),
                         [](const testing::TestParamInfo<ShapeCase>& c) {
                             return std::string(c.param.name);
                         });

TEST(FitBoundaryQuad, FewerThanEightBoundaryPointsFailButWriteRect) {
    // Polygon corners at 3 and 4 fill pixels (3,3), (4,3), (4,4) and (3,4), each traced once.
    const Traced t = TraceConvex({{3, 3}, {4, 3}, {4, 4}, {3, 4}}, 8, 8);  // a 2 x 2 block
    ASSERT_EQ(t.boundary.size(), 4u);
    Quadrilateral quad;
    Quadrilateral rect{};
    // rect starts zeroed, so the memcmp below matches only if the failing call still wrote the
    // minimum-area rectangle.
    EXPECT_FALSE(FitBoundaryQuad(t.hull, t.boundary, quad, rect, nullptr));
    Quadrilateral box;
    ASSERT_TRUE(MinAreaRectQuad(t.hull, box));
    EXPECT_EQ(std::memcmp(&rect, &box, sizeof rect), 0);
}

TEST(FitBoundaryQuad, OnePixelLineFailsAtItsFlatSide) {
    // The polygon spans y from 7 to 7.5, so only row 7 is filled, columns 5 to 60, and the hull
    // collapses to the two end points.
    const Traced t = TraceConvex({{5, 7}, {60, 7}, {60, 7.5}, {5, 7.5}}, 70, 12);
    ASSERT_EQ(t.hull.size(), 2u);
    Quadrilateral quad;
    Quadrilateral rect;
    RectangularityHint hint{1, 1};
    EXPECT_FALSE(FitBoundaryQuad(t.hull, t.boundary, quad, rect, &hint));
    EXPECT_EQ(hint.rectangular, 0);  // fill ratio 0
    // A two-point hull gives a zero-height box whose corners repeat the end points.
    ExpectQuadNear(rect, {{{5, 7}, {60, 7}, {60, 7}, {5, 7}}}, 0.0);
}

TEST(FitBoundaryQuad, EmptyHullFailsAndLeavesHintAlone) {
    Quadrilateral quad;
    Quadrilateral rect;
    RectangularityHint hint{0, 1};
    EXPECT_FALSE(FitBoundaryQuad({}, {}, quad, rect, &hint));
    EXPECT_EQ(hint.known, 0);
    EXPECT_EQ(hint.rectangular, 1);
}

// Symmetric trapezoid: bottom 100, top `top`, height 100; fill ratio (top + 100) / 200.
PointList Trapezoid(double top) {
    // With top = 200 * fill - 100 the ratio equals the requested fill. For fill 0.8 the top is 60
    // and the area is (60 + 100) / 2 * 100 = 8000, over a 100 by 100 box.
    return {{0, 100}, {50 - top / 2, 0}, {50 + top / 2, 0}, {100, 100}};
}

TEST(FitBoundaryQuad, RectangularDecisionHasHysteresis) {
    struct Step {
        double fill;
        uint8_t rectangular;
    };
    // Starting not rectangular, 0.80 stays out, 0.90 goes in, 0.70 stays in, 0.60 drops out and
    // 0.70 then stays out. So entering needs a ratio between 0.80 and 0.90, and leaving happens
    // somewhere between 0.60 and 0.70.
    const Step steps[] = {{0.80, 0}, {0.90, 1}, {0.70, 1}, {0.60, 0}, {0.70, 0}};
    RectangularityHint hint{0, 0};
    for (const Step& s : steps) {
        SCOPED_TRACE("fill " + std::to_string(s.fill));
        const PointList hull = Trapezoid(200 * s.fill - 100);
        Quadrilateral quad;
        Quadrilateral rect;
        // The hull doubles as the boundary. Only the rectangle and the hint are checked, not the
        // return value.
        FitBoundaryQuad(hull, hull, quad, rect, &hint);
        EXPECT_NEAR(rect.p[0].y - rect.p[3].y, 100.0, 1e-9);  // the rectangle is the 100 x 100 box
        EXPECT_EQ(hint.known, 1);
        EXPECT_EQ(hint.rectangular, s.rectangular);
    }
    // Without a hint the stricter 0.85 always applies and nothing is kept.
    const PointList hull = Trapezoid(40);
    Quadrilateral quad;
    Quadrilateral rect;
    EXPECT_FALSE(FitBoundaryQuad(hull, hull, quad, rect, nullptr));
}

// ---- Building blocks ----

TEST(NextSample, IsXorshift32) {
    uint32_t s = 1;
    // From s = 1: 1 ^ (1 << 13) = 8193, 8193 >> 17 is 0, and 8193 ^ (8193 << 5) = 8193 ^ 262176 =
    // 270369. The state is updated in place and the same value is returned.
    EXPECT_EQ(NextSample(s), 270369u);
    EXPECT_EQ(s, 270369u);
    uint32_t seed = kSampleSeed;
    const uint32_t first = NextSample(seed);
    uint32_t x = 0x9E3779B9u;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    EXPECT_EQ(first, x);
}

TEST(HullDepths, MeasuresDistanceInsideTheHull) {
    const PointList hull{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // Depth is the distance to the nearest edge of the 10 by 10 square. (5, 3) is 3 from y = 0,
    // (2, 5) is 2 from x = 0 and (5, 8) is 2 from y = 10. (12, 5) lies 2 outside x = 10 and so
    // gets -2.
    const PointList pts{{5, 0}, {5, 3}, {2, 5}, {5, 8}, {12, 5}};
    std::vector<double> depth;
    HullDepths(hull, pts, depth);
    ASSERT_EQ(depth.size(), 5u);
    EXPECT_DOUBLE_EQ(depth[0], 0.0);
    EXPECT_DOUBLE_EQ(depth[1], 3.0);  // left out of a notch-free selection (limit 2.5)
    EXPECT_DOUBLE_EQ(depth[2], 2.0);  // kept
    EXPECT_DOUBLE_EQ(depth[3], 2.0);
    EXPECT_DOUBLE_EQ(depth[4], -2.0);
}

TEST(HullDepths, DegenerateHulls) {
    std::vector<double> depth{7.0};
    // A two-point hull gives every point depth 0. The old contents, a single 7.0, are replaced,
    // not appended to.
    HullDepths({{0, 0}, {4, 0}}, {{1, 1}, {2, 2}}, depth);
    EXPECT_EQ(depth, (std::vector<double>{0.0, 0.0}));
    HullDepths({{1, 1}, {1, 1}, {1, 1}}, {{3, 3}}, depth);  // every edge ignored
    // With only zero-length edges the starting minimum is never lowered and comes back unchanged.
    EXPECT_EQ(depth, (std::vector<double>{1e300}));
}

TEST(FitLineRansac, IgnoresOutliersAndRefinesOverInliers) {
    PointList pts;
    // The even points lie on y = 0.5 x + 3 and the odd ones 0.2 higher, so the inliers'
    // least-squares intercept is 3.1. The points (10, 40) and (20, -30) lie far outside the
    // 2-pixel tolerance.
    for (int i = 0; i < 30; ++i)
        pts.push_back({static_cast<double>(i), 0.5 * i + 3 + (i % 2) * 0.2});
    pts.push_back({10, 40});
    pts.push_back({20, -30});
    uint32_t gen = kSampleSeed;
    Line2d line{};
    ASSERT_TRUE(FitLineRansac(pts, 2.0, gen, line));
    // The line is stored as a x + b y + k = 0 with (a, b) a unit normal, so the slope is -a / b
    // and the y-intercept -k / b.
    EXPECT_NEAR(line.a * line.a + line.b * line.b, 1.0, 1e-12);
    // y = 0.5 x + 3.1 has normal proportional to (0.5, -1).
    EXPECT_NEAR(std::fabs(line.a / line.b), 0.5, 1e-3);
    EXPECT_NEAR(-line.k / line.b, 3.1, 2e-2);

    // 200 rounds of two draws each, carried over to the caller.
    uint32_t expected = kSampleSeed;
    for (int i = 0; i < 400; ++i) NextSample(expected);
    EXPECT_EQ(gen, expected);
}

TEST(FitLineRansac, DegenerateSamples) {
    uint32_t gen = kSampleSeed;
    Line2d line{};
    EXPECT_FALSE(FitLineRansac({{1, 1}}, 2.0, gen, line));
    // Duplicates never form a pair: every point is used and the scatter is empty.
    ASSERT_TRUE(FitLineRansac({{4, 6}, {4, 6}, {4, 6}}, 2.0, gen, line));
    // With zero scatter the normal is (0, 1), so k = -6 gives the horizontal line y = 6 through
    // the point.
    EXPECT_EQ(line.a, 0.0);
    EXPECT_EQ(line.b, 1.0);
    EXPECT_EQ(line.k, -6.0);
    // A vertical set takes the vertical direction without sampling luck.
    ASSERT_TRUE(FitLineRansac({{3, 0}, {3, 1}, {3, 2}, {3, 5}}, 2.0, gen, line));
    // The normal is (±1, 0), and -k / a gives x = 3 whichever sign a takes.
    EXPECT_EQ(std::fabs(line.a), 1.0);
    EXPECT_EQ(line.b, 0.0);
    EXPECT_EQ(-line.k / line.a, 3.0);
}

TEST(FitSideLine, WidensBandUpToTheMaximum) {
    // Side 0 of the rectangle runs along y = 0; the points sit 10 pixels away.
    const Quadrilateral rect{{{0, 0}, {100, 0}, {100, 50}, {0, 50}}};
    PointList boundary;
    for (int x = 20; x <= 80; x += 5) boundary.push_back({static_cast<double>(x), 10.0});
    uint32_t gen = kSampleSeed;
    Line2d line{};
    // A band of 16 reaches the thirteen points lying 10 pixels from side 0, and the fit is exactly
    // y = 10. A band of 8 does not reach them, so no line is fitted.
    ASSERT_TRUE(FitSideLine(boundary, rect, 0, 16.0, gen, line));
    EXPECT_NEAR(-line.k / line.b, 10.0, 1e-12);
    EXPECT_FALSE(FitSideLine(boundary, rect, 0, 8.0, gen, line));
    // Points near the corners (outside the middle eight tenths) never count.
    const PointList corners{{5, 0}, {8, 1}, {92, 0}, {95, 1}};
    // The middle eight tenths of the 100-pixel side run from x = 10 to 90, which leaves out 5, 8,
    // 92 and 95.
    EXPECT_FALSE(FitSideLine(corners, rect, 0, 16.0, gen, line));
    // Side 0 of this quadrilateral has equal end points and so no direction.
    const Quadrilateral flat{{{0, 0}, {0, 0}, {100, 50}, {0, 50}}};
    EXPECT_FALSE(FitSideLine(boundary, flat, 0, 16.0, gen, line));
}

}  // namespace
}  // namespace tfx
