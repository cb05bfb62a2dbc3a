/*
 * Tests the geometry routines used by corner detection: convex hulls, reducing a hull to four
 * corners by bounding box, diameter or minimum-area rectangle, moving a quadrilateral's sides
 * outward, ordering corners, and judging whether a quadrilateral is plausible. Parameterised
 * suites run one test body over a table of named cases. Standalone tests check properties on
 * pseudo-random clouds with fixed seeds, so every run sees the same points. Several tests fill the
 * output with sentinel values first, to show whether a function overwrites its output or leaves it
 * alone.
 */
#include "core/detect/geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace tfx {
namespace {

// Callers pass four points, which fill q.p from index 0; any corner not given keeps its
// value-initialised contents.
Quadrilateral Quad(std::initializer_list<Point2d> c) {
    Quadrilateral q{};
    int i = 0;
    for (const Point2d& p : c) q.p[i++] = p;
    return q;
}

// The sizes are asserted first so the loop never indexes past got; coordinates are compared
// exactly because hull vertices are copies of input points.
void ExpectPoints(const PointList& got, const PointList& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        EXPECT_EQ(got[i].x, want[i].x);
        EXPECT_EQ(got[i].y, want[i].y);
    }
}

// With the default tol of 0, EXPECT_NEAR demands exact equality; callers pass 1e-12 or 1e-9 where
// corners come from arithmetic.
void ExpectQuad(const Quadrilateral& got, const Quadrilateral& want, double tol = 0.0) {
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("corner " + std::to_string(i));
        EXPECT_NEAR(got.p[i].x, want.p[i].x, tol);
        EXPECT_NEAR(got.p[i].y, want.p[i].y, tol);
    }
}

// Uses each case's own name as the instance suffix, so names in a table must be unique and valid
// as gtest names.
template <class T>
std::string CaseName(const testing::TestParamInfo<T>& c) {
    return c.param.name;
}

// ---- ConvexHull ----

struct HullCase {
    const char* name;
    // ConvexHull may reorder these points, so the body works on a copy.
    PointList input;
    // Expected vertices, in the order ConvexHull writes them.
    PointList hull;
};

class ConvexHullTest : public testing::TestWithParam<HullCase> {};

TEST_P(ConvexHullTest, GivesExpectedVertices) {
    PointList points = GetParam().input;
    // A stale vertex is placed here so the test fails unless ConvexHull clears the output before
    // filling it.
    PointList hull{{99, 99}};  // stale content must go
    ConvexHull(points, hull);
    ExpectPoints(hull, GetParam().hull);
}

// In this table, interior, collinear and side points are dropped, four equal points give that
// point twice, and (5,5),(1,1) come back in that order. The last case starts at (0,1), the
// smallest x with the smaller y, then runs (3,0), (6,3), (2,6), (0,5), which is clockwise on
// screen with y pointing down.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvexHullTest,
    testing::Values(
        HullCase{"InnerPointDropped", {{0, 0}, {4, 0}, {2, 3}, {2, 1}}, {{0, 0}, {4, 0}, {2, 3}}},
        HullCase{"TwoPointsUnsorted", {{5, 5}, {1, 1}}, {{5, 5}, {1, 1}}},
        HullCase{"Empty", {}, {}},
        HullCase{"FourEqualPoints", {{3, 3}, {3, 3}, {3, 3}, {3, 3}}, {{3, 3}, {3, 3}}},
        HullCase{"Collinear", {{0, 0}, {1, 0}, {2, 0}}, {{0, 0}, {2, 0}}},
        HullCase{
            "RectangleWithSidePoints",
            {{50, 20}, {109, 69}, {10, 20}, {109, 40}, {10, 69}, {109, 20}, {60, 69}, {10, 30}},
            {{10, 20}, {109, 20}, {109, 69}, {10, 69}}},
        HullCase{"StartsAtSmallestYAmongSmallestX",
                 {{0, 5}, {0, 1}, {3, 0}, {6, 3}, {2, 6}},
                 {{0, 1}, {3, 0}, {6, 3}, {2, 6}, {0, 5}}}),
    CaseName<HullCase>);

TEST(ConvexHull, SortsInputInPlaceAndKeepsClockwiseTurns) {
    // Pseudo-random cloud: every turn positive, every input point inside or on the hull.
    PointList points;
    // A fixed-seed linear congruential generator; x falls in 0..96 and y in 0..60.
    uint32_t s = 12345;
    for (int i = 0; i < 300; ++i) {
        // The shift drops the low bits, which cycle quickly in a generator with a power-of-two
        // modulus.
        s = s * 1103515245u + 12345u;
        const double x = (s >> 8) % 97;
        s = s * 1103515245u + 12345u;
        const double y = (s >> 8) % 61;
        points.push_back({x, y});
    }
    PointList hull;
    ConvexHull(points, hull);
    // ConvexHull sorts its input in place by x, then y, so a caller that needs the original order
    // must pass a copy.
    EXPECT_TRUE(std::is_sorted(
        points.begin(), points.end(),
        [](const Point2d& a, const Point2d& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }));
    // Three hundred points spread over a 97 by 61 grid give at least a triangle, which the turn
    // checks below need.
    ASSERT_GE(hull.size(), 3u);
    const size_t m = hull.size();
    for (size_t i = 0; i < m; ++i) {
        const Point2d& a = hull[i];
        const Point2d& b = hull[(i + 1) % m];
        const Point2d& d = hull[(i + 2) % m];
        // A strictly positive cross product means every turn goes the same way and no collinear
        // vertex was kept.
        EXPECT_GT((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x), 0.0) << i;
        for (const Point2d& p : points) {
            // Greater-or-equal lets points lie on a hull edge but never outside it.
            EXPECT_GE((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x), 0.0);
        }
    }
}

TEST(ConvexHullOfRowEnds, SameHullAsConvexHull) {
    // Row ends of random shapes, plus lines, columns, single rows and pairs.
    uint32_t s = 99;
    // Returns an integer-valued double in [0, m).
    auto next = [&s](uint32_t m) {
        s = s * 1103515245u + 12345u;
        return static_cast<double>((s >> 8) % m);
    };
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        PointList ends;
        // Each round uses between 1 and 12 rows.
        const int rows = 1 + static_cast<int>(next(12));
        // Kind 0 gives random runs, kind 1 skips some rows, kind 2 is a column at x = 4 that
        // reaches x = 5 on odd rows, and kind 3 is a one-point-per-row diagonal.
        const int kind = round % 4;
        for (int y = 0; y < rows; ++y) {
            if (kind == 1 && next(3) == 0) continue;  // rows without foreground
            double l = kind == 2 ? 4.0 : next(20);
            double r = kind == 2 ? 4.0 + y % 2 : l + next(6);
            if (kind == 3) l = r = 2.0 * y;  // a diagonal line
            ends.push_back({l, static_cast<double>(y)});
            // A row one pixel wide contributes a single end, as a real row-end list would.
            if (r > l) ends.push_back({r, static_cast<double>(y)});
        }
        // Separate copies are used because both functions may reorder their input.
        PointList a = ends;
        PointList b = ends;
        PointList hullA;
        PointList hullB;
        ConvexHull(a, hullA);
        ConvexHullOfRowEnds(b, hullB);
        ExpectPoints(hullB, hullA);
    }
}

// ---- BoundingBoxQuad / DiameterQuad / MinAreaRectQuad ----

TEST(BoundingBoxQuad, EmptyListLeavesOutputUntouched) {
    // These corners act as a sentinel for the empty call.
    Quadrilateral q = Quad({{1, 2}, {3, 4}, {5, 6}, {7, 8}});
    const Quadrilateral before = q;
    EXPECT_FALSE(BoundingBoxQuad({}, q));
    ExpectQuad(q, before);
    EXPECT_TRUE(BoundingBoxQuad({{4, 9}, {1, 3}, {2, 5}}, q));
    // For (4,9), (1,3), (2,5), x spans 1 to 4 and y spans 3 to 9, giving the corners (min x, min
    // y), (max x, min y), (max x, max y), (min x, max y).
    ExpectQuad(q, Quad({{1, 3}, {4, 3}, {4, 9}, {1, 9}}));
}

struct QuadCase {
    const char* name;
    PointList hull;
    // The expected return value; when it is false, quad holds the untouched sentinel.
    bool ok;
    Quadrilateral quad;
};

class DiameterQuadTest : public testing::TestWithParam<QuadCase> {};

TEST_P(DiameterQuadTest, GivesExpectedCorners) {
    // The -7 sentinel shows that a failing call leaves q unchanged.
    Quadrilateral q = Quad({{-7, -7}, {-7, -7}, {-7, -7}, {-7, -7}});
    ASSERT_EQ(DiameterQuad(GetParam().hull, q), GetParam().ok);
    ExpectQuad(q, GetParam().quad, 1e-12);
}

// The diameter's ends become corners 0 and 1. In the parallelogram, the diagonal (0,0)-(14,5),
// about 14.9 long, beats (10,0)-(4,5), about 7.8. The triangle and the two-vertex hull both give
// axis-aligned boxes, but with different corner orders, and one vertex is repeated four times.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiameterQuadTest,
    testing::Values(
        QuadCase{"Parallelogram",
                 {{0, 0}, {10, 0}, {14, 5}, {4, 5}},
                 true,
                 Quad({{0, 0}, {14, 5}, {4, 5}, {10, 0}})},
        QuadCase{"TriangleFallsBackToRectangle",
                 {{0, 0}, {10, 0}, {3, 4}},
                 true,
                 Quad({{0, 4}, {10, 4}, {10, 0}, {0, 0}})},
        // Square: both diagonals tie, the first pair in loop order (0, 2) wins.
        QuadCase{"SquareFirstDiagonalWins",
                 {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                 true,
                 Quad({{0, 0}, {10, 10}, {0, 10}, {10, 0}})},
        QuadCase{"OneVertex", {{3, 4}}, true, Quad({{3, 4}, {3, 4}, {3, 4}, {3, 4}})},
        QuadCase{"TwoVertices", {{5, 1}, {2, 7}}, true, Quad({{2, 1}, {5, 1}, {5, 7}, {2, 7}})},
        QuadCase{"Empty", {}, false, Quad({{-7, -7}, {-7, -7}, {-7, -7}, {-7, -7}})}),
    CaseName<QuadCase>);

class MinAreaRectQuadTest : public testing::TestWithParam<QuadCase> {};

TEST_P(MinAreaRectQuadTest, GivesExpectedCorners) {
    Quadrilateral q = Quad({{-7, -7}, {-7, -7}, {-7, -7}, {-7, -7}});
    ASSERT_EQ(MinAreaRectQuad(GetParam().hull, q), GetParam().ok);
    ExpectQuad(q, GetParam().quad, 1e-9);
}

// Two vertices (1,1) and (4,1) give a rectangle of zero height whose corners are (1,1), (4,1),
// (4,1), (1,1).
INSTANTIATE_TEST_SUITE_P(
    Cases, MinAreaRectQuadTest,
    testing::Values(
        // All four sides give the same area; the first side sets the corner order.
        QuadCase{"RectangleFirstSideWins",
                 {{10, 20}, {109, 20}, {109, 79}, {10, 79}},
                 true,
                 Quad({{10, 79}, {109, 79}, {109, 20}, {10, 20}})},
        QuadCase{"TwoVertices", {{1, 1}, {4, 1}}, true, Quad({{1, 1}, {4, 1}, {4, 1}, {1, 1}})},
        QuadCase{"Empty", {}, false, Quad({{-7, -7}, {-7, -7}, {-7, -7}, {-7, -7}})}),
    CaseName<QuadCase>);

TEST(MinAreaRectQuad, EnclosesEveryHullVertex) {
    PointList points;
    for (int i = 0; i < 40; ++i) {
        // Points on an ellipse with semi-axes 30 and 12, rounded to whole pixels, so some fall
        // slightly off the curve.
        const double a = 0.37 * i;
        points.push_back({std::round(50 + 30 * std::cos(a)), std::round(40 + 12 * std::sin(a))});
    }
    PointList hull;
    ConvexHull(points, hull);
    Quadrilateral r;
    ASSERT_TRUE(MinAreaRectQuad(hull, r));
    for (const Point2d& p : hull) {
        for (int i = 0; i < 4; ++i) {
            const Point2d& a = r.p[i];
            const Point2d& b = r.p[(i + 1) % 4];
            // The rectangle runs counter-clockwise on screen: every vertex on the left of a side.
            EXPECT_LE((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x), 1e-6);
        }
    }
}

TEST(MinAreaRectQuad, HullWithoutUsableSideFallsBackToBox) {
    Quadrilateral q;
    // Equal vertices give no side of positive length, so the result is the box fallback: one point
    // four times.
    ASSERT_TRUE(MinAreaRectQuad({{2, 2}, {2, 2}, {2, 2}}, q));
    ExpectQuad(q, Quad({{2, 2}, {2, 2}, {2, 2}, {2, 2}}));
}

// ---- OffsetQuad ----

TEST(OffsetQuad, MovesSidesOutwardAndShiftsOrder) {
    const Quadrilateral sq = Quad({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    Quadrilateral out;
    ASSERT_TRUE(OffsetQuad(sq, 1.0, out));
    // Output corner i is where moved sides i and i+1 meet. Side 0 moved to y = -1 and side 1 moved
    // to x = 11 meet at (11,-1), which is input corner 1 moved out, so the order shifts by one.
    ExpectQuad(out, Quad({{11, -1}, {11, 11}, {-1, 11}, {-1, -1}}), 1e-12);

    // Orientation of the input does not matter: the normals are turned away from the centre.
    const Quadrilateral ccw = Quad({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    ASSERT_TRUE(OffsetQuad(ccw, 1.0, out));
    ExpectQuad(out, Quad({{-1, 11}, {11, 11}, {11, -1}, {-1, -1}}), 1e-12);
}

TEST(OffsetQuad, ZeroDistanceCopiesInput) {
    const Quadrilateral q = Quad({{1, 2}, {3, 5}, {8, 13}, {21, 34}});
    Quadrilateral out;
    ASSERT_TRUE(OffsetQuad(q, 0.0, out));
    ExpectQuad(out, q);
    // A distance of 5e-10 also returns the input exactly rather than a nearly equal copy.
    ASSERT_TRUE(OffsetQuad(q, 5e-10, out));
    ExpectQuad(out, q);
}

TEST(OffsetQuad, DegenerateInputFailsWithoutWriting) {
    const Quadrilateral sentinel = Quad({{7, 7}, {7, 7}, {7, 7}, {7, 7}});
    Quadrilateral out = sentinel;
    // Corners 0 and 1 coincide, so side 0 has no direction; the call fails and out keeps the
    // sentinel.
    EXPECT_FALSE(OffsetQuad(Quad({{0, 0}, {0, 0}, {10, 10}, {0, 10}}), 1.0, out));
    ExpectQuad(out, sentinel);
    // Moved sides 0 and 1 are parallel when three corners lie on one line.
    EXPECT_FALSE(OffsetQuad(Quad({{0, 0}, {5, 0}, {10, 0}, {5, 5}}), 1.0, out));
    ExpectQuad(out, sentinel);
}

// ---- OrderCorners ----

struct OrderCase {
    const char* name;
    Quadrilateral input;
    Quadrilateral ordered;
};

class OrderCornersTest : public testing::TestWithParam<OrderCase> {};

TEST_P(OrderCornersTest, GivesUpperLeftFirstThenClockwise) {
    Quadrilateral q = GetParam().input;
    // Reorders q in place.
    OrderCorners(q);
    ExpectQuad(q, GetParam().ordered);
}

const Quadrilateral kDiamond = Quad({{20, 5}, {35, 20}, {20, 35}, {5, 20}});

// In these cases, the first corner is the one with the smallest y, with ties going to the smaller
// x (for example, (-1,-1) beats (11,-1)), and the rest follow clockwise on screen. Duplicate
// corners in OneRow stay next to each other.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrderCornersTest,
    testing::Values(
        OrderCase{"DiameterOrder", Quad({{0, 0}, {14, 5}, {4, 5}, {10, 0}}),
                  Quad({{0, 0}, {10, 0}, {14, 5}, {4, 5}})},
        OrderCase{"DiamondAsGiven", kDiamond, kDiamond},
        OrderCase{"DiamondReversed", Quad({{5, 20}, {20, 35}, {35, 20}, {20, 5}}), kDiamond},
        OrderCase{"DiamondShuffled", Quad({{35, 20}, {5, 20}, {20, 5}, {20, 35}}), kDiamond},
        OrderCase{"OneRow", Quad({{2, 1}, {7, 1}, {7, 1}, {2, 1}}),
                  Quad({{2, 1}, {2, 1}, {7, 1}, {7, 1}})},
        OrderCase{"OffsetOutputOfSquare", Quad({{11, -1}, {11, 11}, {-1, 11}, {-1, -1}}),
                  Quad({{-1, -1}, {11, -1}, {11, 11}, {-1, 11}})}),
    CaseName<OrderCase>);

// ---- IsPlausibleQuad ----

struct PlausibleCase {
    const char* name;
    Quadrilateral candidate;
    // Frame size that the candidate's corners are checked against.
    int32_t width;
    int32_t height;
    // The quadrilateral that the candidate is compared with for distance.
    Quadrilateral reference;
    bool accepted;
};

class IsPlausibleQuadTest : public testing::TestWithParam<PlausibleCase> {};

TEST_P(IsPlausibleQuadTest, Decides) {
    const PlausibleCase& c = GetParam();
    EXPECT_EQ(IsPlausibleQuad(c.candidate, c.width, c.height, c.reference), c.accepted);
}

const Quadrilateral kSquare = Quad({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
const Quadrilateral kBigRef = Quad({{-20, -20}, {30, -20}, {30, 30}, {-20, 30}});
const double kNaN = std::nan("");

// In a 20 by 20 frame, a corner at x = -10 is accepted but one at -11 is rejected, and y = 31 is
// rejected. A square of side 1 fails the minimum side length, and a crossed corner order fails the
// convexity test.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsPlausibleQuadTest,
    testing::Values(PlausibleCase{"SquareAgainstItself", kSquare, 20, 20, kSquare, true},
                    PlausibleCase{"CounterClockwiseSquare",
                                  Quad({{0, 0}, {0, 10}, {10, 10}, {10, 0}}), 20, 20, kSquare,
                                  true},
                    PlausibleCase{"SidesShorterThanTwo", Quad({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), 20,
                                  20, kSquare, false},
                    PlausibleCase{"CrossedOrder", Quad({{0, 0}, {10, 10}, {10, 0}, {0, 10}}), 20,
                                  20, kSquare, false},
                    PlausibleCase{"CornerLeftOfFrame", Quad({{-11, 0}, {10, 0}, {10, 10}, {0, 10}}),
                                  20, 20, kBigRef, false},
                    PlausibleCase{"CornerAtLeftMargin",
                                  Quad({{-10, 0}, {10, 0}, {10, 10}, {0, 10}}), 20, 20, kBigRef,
                                  true},
                    PlausibleCase{"CornerBelowFrame", Quad({{0, 0}, {10, 0}, {10, 31}, {0, 10}}),
                                  20, 20, kBigRef, false},
                    PlausibleCase{"FarFromReference", Quad({{0, 0}, {10, 0}, {10, 10}, {0, 10}}),
                                  100, 100, Quad({{50, 50}, {55, 50}, {55, 55}, {50, 55}}), false},
                    PlausibleCase{"ConcaveCorner", Quad({{0, 0}, {10, 0}, {4, 4}, {0, 10}}), 20, 20,
                                  kSquare, false},
                    // A straight angle (turn 0) takes no part in the convexity test.
                    PlausibleCase{"StraightAngleIgnored", Quad({{0, 0}, {5, 0}, {10, 0}, {5, 10}}),
                                  20, 20, kBigRef, true},
                    PlausibleCase{"NaNCorner", Quad({{kNaN, 0}, {10, 0}, {10, 10}, {0, 10}}), 20,
                                  20, kSquare, false}),
    CaseName<PlausibleCase>);

}  // namespace
}  // namespace tfx
