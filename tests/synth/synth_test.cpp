/*
 * Checks the synthetic-frame helpers against answers known another way: exact pixel areas of a
 * rectangle, shoelace and analytic areas, the corner losses of rounded quads, and brute-force
 * point sampling for everything else. The coverage tests also check that repeated Add calls
 * accumulate, that holdouts cut a card, and that a shutter averages instants over its opening
 * while keeping their mass. The seeded generators must repeat for one seed and differ for another,
 * and motion paths are checked at each frame and between frames.
 */
#include "support/synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <vector>

namespace tfx {
namespace {

// Fraction of a pixel inside the polygon by dense point sampling: the slow, obvious answer.
double Sampled(const double* x, const double* y, int n, int32_t col, int32_t row) {
    // 128 x 128 samples per pixel resolve coverage to 1/16384, far finer than the 0.01 tolerance
    // its caller allows.
    constexpr int kSteps = 128;
    int inside = 0;
    for (int sy = 0; sy < kSteps; ++sy) {
        for (int sx = 0; sx < kSteps; ++sx) {
            const double px = col + (sx + 0.5) / kSteps;
            const double py = row + (sy + 0.5) / kSteps;
            // sign stays 0 until the first edge sets it. A point is inside when every edge's cross
            // product has that same sign, so either winding works, but only for a convex polygon.
            int sign = 0;
            bool in = true;
            for (int i = 0; i < n && in; ++i) {
                const int j = (i + 1) % n;
                const double cross = (x[j] - x[i]) * (py - y[i]) - (y[j] - y[i]) * (px - x[i]);
                // A zero cross product, a sample exactly on an edge's line, counts as negative.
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
    // Worked values: pixel (2,1) holds x 2.25..3 and y 1.5..2, 0.75 by 0.5; (3,1) holds a full
    // width by half a height; (5,2) half a width by a full height; (4,2) lies wholly inside; (1,2)
    // is left of x 2.25 and (3,3) is below y 3.0, so both are empty.
    const double x[4] = {2.25, 5.5, 5.5, 2.25};
    const double y[4] = {1.5, 1.5, 3.0, 3.0};
    std::vector<double> cover;
    // The frame is 8 wide and 5 high and is read row-major as r * 8 + c.
    AddPolygonCoverage(x, y, 4, 8, 5, 1.0, cover);
    const auto at = [&](int c, int r) { return cover[static_cast<size_t>(r) * 8 + c]; };
    EXPECT_DOUBLE_EQ(at(2, 1), 0.75 * 0.5);
    EXPECT_DOUBLE_EQ(at(3, 1), 0.5);
    EXPECT_DOUBLE_EQ(at(5, 2), 0.5);
    EXPECT_DOUBLE_EQ(at(4, 2), 1.0);
    EXPECT_DOUBLE_EQ(at(1, 2), 0.0);
    EXPECT_DOUBLE_EQ(at(3, 3), 0.0);
}

TEST(PolygonCoverage, MatchesDenseSamplingAndSumsToTheArea) {
    // A keystoned quad partly outside the frame on the left, in both windings.
    const double x[4] = {-3.3, 17.8, 23.1, 1.9};
    const double y[4] = {2.7, 0.4, 14.6, 11.2};
    // Reversing the vertex order flips the winding; both orders must give the same coverage.
    const double rx[4] = {x[3], x[2], x[1], x[0]};
    const double ry[4] = {y[3], y[2], y[1], y[0]};
    for (int winding = 0; winding < 2; ++winding) {
        SCOPED_TRACE(winding);
        const double* px = winding ? rx : x;
        const double* py = winding ? ry : y;
        std::vector<double> cover;
        // Two passes at weight 0.5 must equal one full pass, which shows the function adds into
        // cover rather than overwriting it.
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
        // Shifted right by 10, the quad spans x 6.7..33.1 and y 0.4..14.6, wholly inside the 40 by
        // 16 frame, so nothing is clipped.
        std::vector<double> whole;
        AddPolygonCoverage(shifted, py, 4, 40, 16, 1.0, whole);
        double sum = 0.0;
        for (double v : whole) sum += v;
        double twice = 0.0;
        // Twice the signed shoelace area; fabs makes it positive for either winding.
        for (int i = 0; i < 4; ++i) twice += px[i] * py[(i + 1) % 4] - px[(i + 1) % 4] * py[i];
        EXPECT_NEAR(sum, std::fabs(twice) / 2.0, 1e-9);
    }
}

// Whether a point lies inside one piece: the slow, obvious answer.
bool InPiece(const CoveragePiece& p, double px, double py) {
    // A disc piece is the intersection of its circle and its convex polygon; with n of 0 the loop
    // is skipped, so the piece is the circle alone.
    if (p.disc && std::hypot(px - p.cx, py - p.cy) > p.r) return false;
    int sign = 0;
    for (int i = 0; i < p.n; ++i) {
        const int j = (i + 1) % p.n;
        const double cross = (p.x[j] - p.x[i]) * (py - p.y[i]) - (p.y[j] - p.y[i]) * (px - p.x[i]);
        const int s = cross > 0 ? 1 : -1;
        if (sign == 0) sign = s;
        // Unlike Sampled, it returns at the first edge that disagrees; a zero cross product counts
        // as negative here too.
        if (s != sign) return false;
    }
    return true;
}

double Sum(const std::vector<double>& v) {
    return std::accumulate(v.begin(), v.end(), 0.0);
}

constexpr double kPi = 3.14159265358979323846;

TEST(ShapeCoverage, SumsToTheShapesAreaAndMatchesDenseSampling) {
    const double quadX[4] = {6.3, 27.9, 25.2, 4.1};
    const double quadY[4] = {3.7, 5.2, 22.8, 20.4};
    struct Case {
        const char* name;
        CoverageShape shape;
        double area;  // analytic, where it has a short formula; otherwise NaN
    };
    // A disc's area is pi r squared (0.3 squared is the tiny disc's 0.09). The bar's area is its
    // width of 3 times the length from (3.2, 25) to (26.1, 4.4), so its ends are square. The disc
    // at x 1.7 with radius 5.1 reaches past the left border.
    const Case cases[] = {
        {"disc", DiscShape(15.3, 12.8, 8.6), kPi * 8.6 * 8.6},
        {"disc across the border", DiscShape(1.7, 12.2, 5.1), kPi * 5.1 * 5.1},
        {"tiny disc", DiscShape(9.45, 9.6, 0.3), kPi * 0.09},
        {"bar", BarShape(3.2, 25.0, 26.1, 4.4, 3.0), 3.0 * std::hypot(22.9, 20.6)},
        {"rounded quad", RoundedQuadShape(quadX, quadY, 5.0), NAN},
        {"hand", HandShape(16.2, 12.5, 20.0, 17.0), NAN},
    };
    constexpr int32_t kW = 32;
    constexpr int32_t kH = 28;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The NaN cases skip this analytic check; only the coverage-sum and sampling checks apply
        // to them.
        if (!std::isnan(c.area)) {
            EXPECT_NEAR(ShapeArea(c.shape), c.area, 1e-9);
        }
        // Moved well inside a larger frame, the coverage sums to the area.
        std::vector<double> whole;
        // The frame grows by 80 each way, so a 40 pixel margin holds each shape whole and the sum
        // can equal the full area.
        AddShapeCoverage(Transformed(c.shape, 1.0, 0.0, 40.0, 40.0), kW + 80, kH + 80, 1.0, whole);
        EXPECT_NEAR(Sum(whole), ShapeArea(c.shape), 1e-9);
        std::vector<double> cover;
        AddShapeCoverage(c.shape, kW, kH, 1.0, cover);
        // 40 x 40 samples per pixel are coarser than Sampled's 128, hence the looser 0.04
        // tolerance below.
        constexpr int kSteps = 40;
        for (int32_t row = 0; row < kH; ++row) {
            for (int32_t col = 0; col < kW; ++col) {
                int inside = 0;
                for (int sy = 0; sy < kSteps; ++sy) {
                    for (int sx = 0; sx < kSteps; ++sx) {
                        const double px = col + (sx + 0.5) / kSteps;
                        const double py = row + (sy + 0.5) / kSteps;
                        // The break counts a sample once even where pieces overlap, so the
                        // expected coverage is the union of the pieces and never exceeds 1.
                        for (const CoveragePiece& piece : c.shape.pieces) {
                            if (InPiece(piece, px, py)) {
                                ++inside;
                                break;
                            }
                        }
                    }
                }
                const double v = cover[static_cast<size_t>(row) * kW + col];
                // ASSERT ends the case at the first bad pixel instead of reporting every pixel of
                // the frame.
                ASSERT_GE(v, 0.0);
                ASSERT_LE(v, 1.0 + 1e-12);
                ASSERT_NEAR(v, double(inside) / (kSteps * kSteps), 0.04) << col << "," << row;
            }
        }
    }
}

TEST(RoundedQuad, LosesTheCornersOutsideItsArcs) {
    // A 200 x 120 rectangle: each rounded corner takes r^2 - pi r^2 / 4. Asked for more than
    // half its short side, the radius stops there (a stadium).
    const double x[4] = {10.3, 210.3, 210.3, 10.3};
    const double y[4] = {7.6, 7.6, 127.6, 127.6};
    for (const double asked : {0.0, 12.0, 30.0, 200.0}) {
        SCOPED_TRACE(asked);
        // Half the 120 px short side caps the radius at 60. Asked 200 gives a stadium and asked 0
        // the plain rectangle; asked 12 loses (4 - pi) x 144, about 123.6 square pixels.
        const double r = std::min(asked, 60.0);
        EXPECT_NEAR(RoundedQuadRadius(x, y, asked), r, 1e-12);
        const CoverageShape shape = RoundedQuadShape(x, y, asked);
        std::vector<double> cover;
        AddShapeCoverage(shape, 230, 140, 1.0, cover);
        EXPECT_NEAR(Sum(cover), 200.0 * 120.0 - (4.0 - kPi) * r * r, 1e-8);
    }
    // A keystoned one loses r^2 (cot(a / 2) - (pi - a) / 2) at a corner of angle a.
    const double kx[4] = {30.0, 230.0, 210.0, 50.0};
    const double ky[4] = {20.0, 35.0, 150.0, 130.0};
    // For a right angle the formula gives r squared times (cot(pi/4) - pi/4) = 1 - pi/4, the
    // rectangle's loss per corner.
    double expected = 0.0;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        // h is the previous vertex and j the next one; the angle a at vertex i lies between its
        // two edges.
        const int h = (i + 3) % 4;
        // Signed shoelace terms. This vertex order sums to 20250, which is positive, so no fabs is
        // needed.
        expected += 0.5 * (kx[i] * ky[j] - kx[j] * ky[i]);
        const double a = std::acos(
            ((kx[h] - kx[i]) * (kx[j] - kx[i]) + (ky[h] - ky[i]) * (ky[j] - ky[i])) /
            (std::hypot(kx[h] - kx[i], ky[h] - ky[i]) * std::hypot(kx[j] - kx[i], ky[j] - ky[i])));
        // 400 is r squared for the radius 20 that is asked for below.
        expected -= 400.0 * (1.0 / std::tan(0.5 * a) - 0.5 * (kPi - a));
    }
    std::vector<double> keystoned;
    AddShapeCoverage(RoundedQuadShape(kx, ky, 20.0), 250, 170, 1.0, keystoned);
    EXPECT_NEAR(Sum(keystoned), expected, 1e-8);
    // A turned one keeps its area, and its sides run straight between the arcs: in the middle
    // of each side the coverage is the straight quadrilateral's.
    double tx[4];
    double ty[4];
    // Turns the rectangle 7 degrees about its centre (110.3, 67.6) and moves that centre to (120,
    // 90); the area stays 200 x 120.
    for (int i = 0; i < 4; ++i) {
        const double a = 7.0 * kPi / 180.0;
        const double dx = x[i] - 110.3;
        const double dy = y[i] - 67.6;
        tx[i] = 120.0 + dx * std::cos(a) - dy * std::sin(a);
        ty[i] = 90.0 + dx * std::sin(a) + dy * std::cos(a);
    }
    std::vector<double> rounded;
    std::vector<double> straight;
    AddShapeCoverage(RoundedQuadShape(tx, ty, 25.0), 240, 180, 1.0, rounded);
    AddPolygonCoverage(tx, ty, 4, 240, 180, 1.0, straight);
    // 625 is the square of the radius 25.
    EXPECT_NEAR(Sum(rounded), 200.0 * 120.0 - (4.0 - kPi) * 625.0, 1e-8);
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        // The midpoint of side i to j lies well inside the frame, so the 5 x 5 window never leaves
        // it. The arcs' tangent points lie 25 px from each right-angled corner, far from a
        // midpoint 60 or 100 px away.
        const auto col = static_cast<size_t>(0.5 * (tx[i] + tx[j]));
        const auto row = static_cast<size_t>(0.5 * (ty[i] + ty[j]));
        for (size_t r = row - 2; r <= row + 2; ++r) {
            for (size_t c = col - 2; c <= col + 2; ++c) {
                EXPECT_NEAR(rounded[r * 240 + c], straight[r * 240 + c], 1e-12);
            }
        }
    }
}

TEST(Instant, AWholeHoldoutLeavesExactlyNothing) {
    // A pixel-aligned card, so that its own coverage is 0 or 1 and the product is exact.
    const double cx[4] = {20.0, 140.0, 140.0, 20.0};
    // The card spans columns 20..139 and rows 10..89: 120 by 80 pixels, 9600 in all.
    const double cy[4] = {10.0, 10.0, 90.0, 90.0};
    struct Case {
        const char* name;
        CoverageShape holdout;
    };
    const Case cases[] = {
        {"pole crossing a side", BarShape(70.4, 50.0, 70.4, 200.0, 20.0)},
        {"disc over a corner", DiscShape(139.2, 89.1, 14.5)},
        {"hand inside", HandShape(80.3, 45.6, 60.0, -12.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instant instant;
        instant.card = PolygonShape(cx, cy, 4);
        instant.holdouts.push_back(c.holdout);
        std::vector<double> alpha;
        RenderInstant(instant, 160, 120, alpha);
        std::vector<double> held;
        AddShapeCoverage(c.holdout, 160, 120, 1.0, held);
        double covered = 0.0;
        int whole = 0;
        for (size_t i = 0; i < alpha.size(); ++i) {
            const int32_t col = static_cast<int32_t>(i % 160);
            const int32_t row = static_cast<int32_t>(i / 160);
            // Matches the card's pixel-aligned bounds, so the onCard pixels are exactly the ones
            // its coverage fills.
            const bool onCard = col >= 20 && col < 140 && row >= 10 && row < 90;
            if (onCard) covered += held[i];
            // A pixel the holdout fills entirely must come out exactly 0, not merely near it.
            if (held[i] > 1.0 - 1e-9) {
                ++whole;
                EXPECT_EQ(alpha[i], 0.0) << col << "," << row;
            }
            if (!onCard) {
                EXPECT_EQ(alpha[i], 0.0);
            }
        }
        // Each holdout must fill more than 20 whole pixels, so the exact-zero check above is not
        // vacuous.
        EXPECT_GT(whole, 20);
        // The card loses exactly the holdout's coverage over its own pixels; holdout coverage off
        // the card takes nothing away.
        EXPECT_NEAR(Sum(alpha), 120.0 * 80.0 - covered, 1e-8);
    }
    // Inside the card, the hand's whole area is taken out.
    Instant inside;
    inside.card = PolygonShape(cx, cy, 4);
    inside.holdouts.push_back(HandShape(80.3, 45.6, 60.0, -12.0));
    std::vector<double> alpha;
    RenderInstant(inside, 160, 120, alpha);
    EXPECT_NEAR(Sum(alpha), 120.0 * 80.0 - ShapeArea(inside.holdouts[0]), 1e-8);
}

TEST(Shutter, AveragesTheInstantsAcrossItsOpening) {
    // A 10 px square moving 8 px a frame: a shutter open half the interval streaks it over 4 px,
    // keeping its mass; closed, it is the instant.
    const std::function<Instant(double)> at = [](double t) {
        // At t = 2 the square spans x 36..46. An opening of 0.5 about t = 2 runs from t 1.75 to
        // 2.25, which moves x0 from 34 to 38, so the streak covers x 34..48.
        const double x0 = 20.0 + 8.0 * t;
        const double x[4] = {x0, x0 + 10.0, x0 + 10.0, x0};
        const double y[4] = {5.0, 5.0, 15.0, 15.0};
        Instant i;
        i.card = PolygonShape(x, y, 4);
        return i;
    };
    std::vector<double> open;
    std::vector<double> closed;
    std::vector<double> instant;
    RenderShutter(at, 2.0, 0.5, 16, 64, 20, open);
    RenderShutter(at, 2.0, 0.0, 16, 64, 20, closed);
    RenderInstant(at(2.0), 64, 20, instant);
    // Closed, the render must equal the instant bit for bit, not only nearly.
    EXPECT_EQ(closed, instant);
    // The square's 10 x 10 = 100 square pixels of mass survive the averaging.
    EXPECT_NEAR(Sum(open), 100.0, 1e-9);
    // Row 10 lies within the square's y 5..15 at every instant.
    const auto row = [&](const std::vector<double>& v, int col) { return v[10 * 64 + col]; };
    EXPECT_EQ(row(open, 33), 0.0);  // the streak spans 34 .. 48
    EXPECT_GT(row(open, 34), 0.0);
    // Pixel 41 (x 41..42) is inside the square at every position from 34..44 to 38..48, so it
    // stays fully covered.
    EXPECT_DOUBLE_EQ(row(open, 41), 1.0);
    EXPECT_GT(row(open, 47), 0.0);
    EXPECT_EQ(row(open, 48), 0.0);
    EXPECT_NEAR(row(open, 35), row(open, 46), 1e-12);  // symmetric about the middle
}

TEST(KeyerMatte, HalfAlphaSitsInsideTheEdge) {
    // A card covering x < 100.3 of a strip; its half-alpha point along a row.
    for (const double inset : {0.0, 0.6, 1.5}) {
        SCOPED_TRACE(inset);
        // The left edge at -5 is outside the frame, so column 0 starts fully covered; the right
        // edge cuts column 100 at 0.3.
        const double x[4] = {-5.0, 100.3, 100.3, -5.0};
        const double y[4] = {-5.0, -5.0, 20.0, 20.0};
        std::vector<double> plane;
        AddPolygonCoverage(x, y, 4, 200, 12, 1.0, plane);
        ChokeEdges(plane, 200, 12, 1.5, inset);
        // Row 6 is in the middle of the 12-row strip, away from the top and bottom borders.
        const double* row = plane.data() + 6 * 200;
        int i = 0;
        while (row[i + 1] >= 0.5) ++i;
        // Interpolates linearly between the centres of pixels i and i + 1, at i + 0.5 and i + 1.5.
        // For a plain step with row[99] = 1 and row[100] = 0.3, it gives 99.5 + 0.5 / 0.7, about
        // 100.21.
        const double half = i + 0.5 + (row[i] - 0.5) / (row[i] - row[i + 1]);
        EXPECT_NEAR(half, 100.3 - inset, 0.1);
        EXPECT_DOUBLE_EQ(row[0], 1.0);
        EXPECT_EQ(row[199], 0.0);
    }
}

TEST(SeededParts, TheSameSeedGivesTheSameShot) {
    // 30 frames with steps between 3 and 8 px long (checked below), seeded with 7; seed 8 must
    // give a different path.
    const MotionPath a = ShakePath(30, 3.0, 8.0, 7);
    const MotionPath b = ShakePath(30, 3.0, 8.0, 7);
    const MotionPath c = ShakePath(30, 3.0, 8.0, 8);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_NE(a.x, c.x);
    ASSERT_EQ(a.x.size(), 30u);
    EXPECT_EQ(a.x[0], 0.0);
    for (size_t f = 1; f < a.x.size(); ++f) {
        const double step = std::hypot(a.x[f] - a.x[f - 1], a.y[f] - a.y[f - 1]);
        EXPECT_GE(step, 3.0);
        EXPECT_LE(step, 8.0);
    }
    std::vector<double> matte[3];
    for (int k = 0; k < 3; ++k) {
        matte[k].assign(80 * 60, 0.5);
        // Mattes 0 and 1 use seed 11 and matte 2 uses 12, for both the noise and the specks; the
        // same seed must give identical planes.
        AddNoise(matte[k], 0.02, k == 2 ? 12 : 11);
        AddSpecks(matte[k], 80, 60, 6, 0.8, 2.5, k == 2 ? 12 : 11);
    }
    EXPECT_EQ(matte[0], matte[1]);
    EXPECT_NE(matte[0], matte[2]);
}

TEST(VelocityPath, StopsReversesAndRamps) {
    // Keys are frame, x speed and y speed. The step from frame f to f + 1 uses the speed at f, so
    // after four steps of 3 the zero key at frame 4 holds x at 12.
    const MotionPath stop = VelocityPath(8, {{0, 3.0, -1.0}, {3, 3.0, -1.0}, {4, 0.0, 0.0}});
    EXPECT_EQ(stop.x, (std::vector<double>{0, 3, 6, 9, 12, 12, 12, 12}));
    EXPECT_EQ(stop.y, (std::vector<double>{0, -1, -2, -3, -4, -4, -4, -4}));
    const MotionPath back = VelocityPath(6, {{0, 2.0, 0.0}, {2, 2.0, 0.0}, {3, -2.0, 0.0}});
    // A speed of 2 through frame 2 brings x to 6 at frame 3; from frame 3 on the speed is -2.
    EXPECT_EQ(back.x, (std::vector<double>{0, 2, 4, 6, 4, 2}));
    // Linear between keys: speeds 0, 10, 20 then held.
    const MotionPath whip = VelocityPath(5, {{0, 0.0, 0.0}, {2, 20.0, 0.0}});
    // The speeds at frames 0, 1 and 2 are 0, 10 and 20, so x gains 0, 10, 20 and 20 over the four
    // steps.
    EXPECT_EQ(whip.x, (std::vector<double>{0, 0, 10, 30, 50}));
    // At each frame its own offset; about it, for a quarter frame either way, the frame's own
    // speed (the mean of its steps in and out); beyond the ends, the ends' speed.
    double dx = 0.0;
    double dy = 0.0;
    for (int f = 0; f < 5; ++f) {
        PathOffset(whip, f, dx, dy);
        EXPECT_DOUBLE_EQ(dx, whip.x[static_cast<size_t>(f)]);
    }
    PathOffset(whip, 2.25, dx, dy);
    // Frame 2's speed is the mean of its step in, 10, and its step out, 20, which is 15; a quarter
    // frame on gives 13.75.
    EXPECT_DOUBLE_EQ(dx, 10.0 + 0.25 * 15.0);
    PathOffset(whip, 1.75, dx, dy);
    EXPECT_DOUBLE_EQ(dx, 10.0 - 0.25 * 15.0);
    PathOffset(whip, 2.5, dx, dy);  // half way between the stretches about frames 2 and 3
    // About frame 3 both steps are 20, so 2.75 reads 25; half way between 13.75 and 25 is 19.375.
    EXPECT_DOUBLE_EQ(dx, 0.5 * ((10.0 + 0.25 * 15.0) + (30.0 - 0.25 * 20.0)));
    PathOffset(whip, -0.25, dx, dy);
    // Before frame 0 the speed is the first step's, 0, so the offset stays at 0.
    EXPECT_DOUBLE_EQ(dx, 0.0);
    PathOffset(whip, 4.5, dx, dy);
    // After frame 4 the last step's speed, 20, carries half a frame on from 50 to 60.
    EXPECT_DOUBLE_EQ(dx, 60.0);
    PathOffset(back, 3.2, dx, dy);  // a reversal stands still through its own frame
    // Frame 3 of back has a step in of +2 and a step out of -2, whose mean is 0, so 3.2 still
    // reads the frame's own offset, 6.
    EXPECT_DOUBLE_EQ(dx, 6.0);
}

}  // namespace
}  // namespace tfx
