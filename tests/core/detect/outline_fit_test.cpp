// Cards seen in perspective: the outline check, the hull's own four sides, and the detector on
// exact-coverage cards and rendered fixtures with known corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#ifdef TFX_FIXTURE_DIR
#include <png.h>
#endif

#include "core/detect/boundary.h"
#include "core/detect/boundary_fit.h"
#include "core/detect/detector.h"
#include "core/detect/geometry.h"
#include "core/detect/outline_check.h"
#include "rectangle_seeded_shape.h"
#include "support/synth.h"

namespace tfx {
namespace {

// The boundary shape's documented margin: each fitted side lies between 0.75 px inside and
// 2.5 px outside the true side, measured at the two true corners it runs between.
constexpr double kMarginInside = 0.75;
constexpr double kMarginOutside = 2.5;

constexpr int32_t kDefaultThreshold = 16;

// 4-byte pixels, alpha in byte 0, as the host lays them out.
struct Frame {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};

// Alpha = round(255 x the exact area of each pixel inside the polygons).
Frame Render(int32_t w, int32_t h, const std::vector<std::vector<Point2d>>& polygons) {
    std::vector<double> coverage(static_cast<size_t>(w) * h, 0.0);
    for (const std::vector<Point2d>& poly : polygons) {
        std::vector<double> x;
        std::vector<double> y;
        for (const Point2d& p : poly) {
            x.push_back(p.x);
            y.push_back(p.y);
        }
        AddPolygonCoverage(x.data(), y.data(), static_cast<int>(poly.size()), w, h, 1.0, coverage);
    }
    Frame f{w, h, std::vector<uint8_t>(coverage.size() * 4, 0)};
    for (size_t i = 0; i < coverage.size(); ++i) {
        f.pixels[i * 4] = static_cast<uint8_t>(std::lround(std::min(1.0, coverage[i]) * 255.0));
    }
    return f;
}

// A regular polygon of n corners standing in for a disc.
std::vector<Point2d> Disc(double cx, double cy, double r, int n = 96) {
    std::vector<Point2d> poly;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * 3.14159265358979323846 * i / n;
        poly.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return poly;
}

// Fan triangles of a disc, since AddPolygonCoverage takes at most eight corners.
std::vector<std::vector<Point2d>> DiscPieces(double cx, double cy, double r) {
    const std::vector<Point2d> rim = Disc(cx, cy, r);
    std::vector<std::vector<Point2d>> pieces;
    for (size_t i = 0; i < rim.size(); ++i) {
        pieces.push_back({{cx, cy}, rim[i], rim[(i + 1) % rim.size()]});
    }
    return pieces;
}

struct Detection {
    int rc = -1;
    DetectorResult result{};
    DetectorDiagnostics diagnostics;
};

Detection Detect(const Frame& f, int32_t threshold, int32_t shape) {
    Detection d;
    RectangularityHint hint{0, 0};
    d.rc = DetectCorners(f.pixels.data(), f.width, f.height, 0, threshold, shape, &hint, &d.result,
                         &d.diagnostics);
    return d;
}

Quadrilateral Ordered(const std::vector<Point2d>& corners) {
    Quadrilateral q{{corners[0], corners[1], corners[2], corners[3]}};
    OrderCorners(q);
    return q;
}

// How far fitted side i (corner i to i + 1) lies outside the true corners i and i + 1; `slack`
// widens the margin both ways.
void ExpectSidesWithinMargin(const DetectorResult& r, const Quadrilateral& truth,
                             double slack = 0.0) {
    ASSERT_EQ(r.found, 1);
    double mx = 0.0;
    double my = 0.0;
    for (int i = 0; i < 4; ++i) {
        mx += 0.25 * r.x[i];
        my += 0.25 * r.y[i];
    }
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        const double dx = r.x[j] - r.x[i];
        const double dy = r.y[j] - r.y[i];
        const double len = std::hypot(dx, dy);
        ASSERT_GT(len, 1e-9);
        double nx = -dy / len;
        double ny = dx / len;
        if ((r.x[i] - mx) * nx + (r.y[i] - my) * ny < 0.0) {
            nx = -nx;
            ny = -ny;
        }
        for (int c : {i, j}) {
            const double outside = nx * (r.x[i] - truth.p[c].x) + ny * (r.y[i] - truth.p[c].y);
            EXPECT_GE(outside, -kMarginInside - slack) << "side " << i << " at true corner " << c;
            EXPECT_LE(outside, kMarginOutside + slack) << "side " << i << " at true corner " << c;
        }
    }
}

// The farthest a corner can land from the true one while both its sides keep the margin: the
// sides moved by a and b (each -0.75 or 2.5, the extremes) meet sqrt(a^2 + b^2 + 2ab cos t) /
// sin t away, t being the corner's angle.
void ExpectCornersWithinMargin(const DetectorResult& r, const Quadrilateral& truth) {
    for (int i = 0; i < 4; ++i) {
        const Point2d& c = truth.p[i];
        const Point2d& prev = truth.p[(i + 3) % 4];
        const Point2d& next = truth.p[(i + 1) % 4];
        const double ax = prev.x - c.x, ay = prev.y - c.y, bx = next.x - c.x, by = next.y - c.y;
        const double cosT = (ax * bx + ay * by) / (std::hypot(ax, ay) * std::hypot(bx, by));
        const double sinT = std::sqrt(1.0 - cosT * cosT);
        double bound = 0.0;
        for (double a : {-kMarginInside, kMarginOutside}) {
            for (double b : {-kMarginInside, kMarginOutside}) {
                bound = std::max(bound, std::sqrt(a * a + b * b + 2.0 * a * b * cosT) / sinT);
            }
        }
        EXPECT_LE(std::hypot(r.x[i] - c.x, r.y[i] - c.y), bound) << "corner " << i;
    }
}

// ---- The outline check ----

// The outline of the square [0, 100]^2 one pixel inside it, as a closed 8-connected contour
// running clockwise from (1, 1) and then turned to start at index `start`. The top side has a
// notch `depth` pixels deep over `length` points from x = `at`, with 45-degree flanks.
PointList SquareOutline(int at, int length, int depth, size_t start = 0) {
    PointList out;
    for (int x = 1; x < 99; ++x) {
        const int into = std::min({depth, x - (at - depth), (at + length - 1 + depth) - x});
        out.push_back({double(x), 1.0 + std::max(0, length > 0 ? into : 0)});
    }
    for (int y = 1; y < 99; ++y) out.push_back({99.0, double(y)});
    for (int x = 99; x > 1; --x) out.push_back({double(x), 99.0});
    for (int y = 99; y > 1; --y) out.push_back({1.0, double(y)});
    std::rotate(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
    return out;
}

const Quadrilateral kSquare{{{0, 0}, {100, 0}, {100, 100}, {0, 100}}};

struct GapCase {
    const char* name;
    int at;
    int length;
    int depth;
    size_t start;
    double gap;
};

class OutlineGapTest : public testing::TestWithParam<GapCase> {};

TEST_P(OutlineGapTest, MeasuresTheFarthestStretch) {
    const GapCase& c = GetParam();
    EXPECT_EQ(OutlineGap(kSquare, SquareOutline(c.at, c.length, c.depth, c.start)), c.gap);
}

// A notch point of depth d lies 1 + d from the top side and far from the others.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutlineGapTest,
    testing::Values(GapCase{"Follows", 40, 0, 0, 0, 0.0},
                    GapCase{"StretchBeyondTolerance", 40, kOutlineStretch, 3, 0, 4.0},
                    GapCase{"ShorterRunIsNoStretch", 40, kOutlineStretch - 1, 3, 0, 0.0},
                    GapCase{"AtTheToleranceAgrees", 40, 20, 2, 0, 0.0},
                    // Index 49 is x = 50: the stretch runs over the contour's start.
                    GapCase{"StretchOverTheContourStart", 48, kOutlineStretch, 3, 49, 4.0},
                    GapCase{"DeepNotch", 30, 12, 20, 0, 21.0}),
    [](const testing::TestParamInfo<GapCase>& c) { return std::string(c.param.name); });

TEST(OutlineGap, ContoursAreReadOneByOne) {
    // Two more contours of two far points each: together they would make a stretch.
    PointList pieces = SquareOutline(40, 0, 0);
    for (const Point2d& p : PointList{{50, 50}, {51, 50}, {60, 50}, {61, 50}}) pieces.push_back(p);
    EXPECT_EQ(OutlineGap(kSquare, pieces), 0.0);
    // A second region's contour of four points, 40 to 42 pixels from every side.
    PointList region = SquareOutline(40, 0, 0);
    for (const Point2d& p : PointList{{40, 50}, {41, 50}, {42, 50}, {41, 50}}) region.push_back(p);
    EXPECT_EQ(OutlineGap(kSquare, region), 42.0);
}

TEST(ClosedOutlineGap, ReadsPointsThatAreNotNeighbours) {
    // Row ends of the square, left ends down then right ends up; a run of far rows on the right.
    PointList around;
    for (int y = 1; y < 99; ++y) around.push_back({1.0, double(y)});
    for (int y = 98; y >= 1; --y) around.push_back({y >= 60 && y < 64 ? 90.0 : 99.0, double(y)});
    EXPECT_EQ(ClosedOutlineGap(kSquare, around), 10.0);
    // Three far rows are no stretch.
    *std::find_if(around.begin(), around.end(), [](const Point2d& p) { return p.x == 90.0; }) = {
        99.0, 60.0};
    EXPECT_EQ(ClosedOutlineGap(kSquare, around), 0.0);
}

TEST(SideDrift, MeasuresATiltedSideAgainstItsOwnOutline) {
    const PointList outline = SquareOutline(40, 0, 0);
    EXPECT_NEAR(SideDrift(kSquare, outline), 0.0, 1e-9);
    // The left side leans in to x = 2.6 at the bottom: never 3 px from the outline, yet its lower
    // end lies 1.6 px inside the outline's line x = 1, 2.6 px from where the margin puts it.
    const Quadrilateral leaning{{{0, 0}, {100, 0}, {100, 100}, {2.6, 100}}};
    EXPECT_EQ(OutlineGap(leaning, outline), 0.0);
    EXPECT_NEAR(SideDrift(leaning, outline), 2.6, 1e-9);
    EXPECT_GT(SideDrift(leaning, outline), kSideDrift);
}

// ---- The hull's own four sides ----

TEST(HullQuad, GivesAQuadrilateralHullBack) {
    const PointList hull{{0, 0}, {10, 0}, {14, 5}, {4, 5}};
    Quadrilateral q;
    ASSERT_TRUE(HullQuad(hull, q));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(q.p[i].x, hull[i].x);
        EXPECT_EQ(q.p[i].y, hull[i].y);
    }
}

TEST(HullQuad, ExtendsSidesOverCutCorners) {
    // The trapezoid (0, 0), (40, 0), (60, 30), (-20, 30) with every corner cut off, in the order
    // ConvexHull gives.
    const PointList hull{{-18, 27}, {-2, 3},  {2, 0},   {38, 0},
                         {42, 3},   {58, 27}, {56, 30}, {-16, 30}};
    Quadrilateral q;
    ASSERT_TRUE(HullQuad(hull, q));
    OrderCorners(q);
    const Quadrilateral want{{{0, 0}, {40, 0}, {60, 30}, {-20, 30}}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(q.p[i].x, want.p[i].x, 1e-9) << i;
        EXPECT_NEAR(q.p[i].y, want.p[i].y, 1e-9) << i;
    }
}

TEST(HullQuad, NeedsFourVertices) {
    Quadrilateral q{};
    EXPECT_FALSE(HullQuad({{0, 0}, {10, 0}, {3, 4}}, q));
    EXPECT_FALSE(HullQuad({}, q));
}

// ---- The detector on cards of exact coverage ----

struct CardCase {
    const char* name;
    std::vector<Point2d> corners;  // continuous coordinates, clockwise on screen
};

class CardTest : public testing::TestWithParam<CardCase> {};

TEST_P(CardTest, BoundaryShapeKeepsTheMargin) {
    const CardCase& c = GetParam();
    const Frame f = Render(200, 150, {c.corners});
    for (int32_t threshold : {kDefaultThreshold, 128}) {
        SCOPED_TRACE("threshold " + std::to_string(threshold));
        const Detection d = Detect(f, threshold, kTargetShapeBoundary);
        ASSERT_EQ(d.rc, 0);
        ExpectSidesWithinMargin(d.result, Ordered(c.corners));
        ExpectCornersWithinMargin(d.result, Ordered(c.corners));
        EXPECT_FALSE(d.diagnostics.outlineDisagrees);
        EXPECT_EQ(d.diagnostics.outlineGap, 0.0);
        EXPECT_TRUE(d.diagnostics.path == DetectPath::kRectangleSeeded ||
                    d.diagnostics.path == DetectPath::kOutlineSeeded);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CardTest,
    testing::Values(
        CardCase{"Keystone", {{70.3, 30.6}, {130.2, 30.1}, {180.4, 120.7}, {20.5, 121.2}}},
        CardCase{"SteepKeystone", {{85.5, 40.2}, {115.1, 40.7}, {190.6, 100.3}, {10.2, 100.6}}},
        CardCase{"TurnedKeystone", {{60.4, 20.3}, {150.7, 50.2}, {130.1, 140.5}, {20.8, 70.9}}},
        CardCase{"Kite", {{100.2, 10.4}, {160.3, 50.6}, {100.7, 140.2}, {40.5, 50.1}}},
        CardCase{"LeaningKite", {{90.6, 15.2}, {175.3, 60.8}, {120.4, 135.7}, {30.9, 40.3}}},
        CardCase{"ThinTrapezoid", {{40.2, 60.5}, {160.8, 55.3}, {170.4, 80.6}, {30.6, 85.1}}},
        CardCase{"SmallTrapezoid", {{95.3, 70.2}, {110.6, 70.8}, {118.2, 84.4}, {88.7, 83.9}}},
        // Its rectangle-seeded fit follows the outline within the tolerance but tilts a side,
        // one corner 2.5 px inside: only the side-drift rule sends it to the outline seeding.
        CardCase{"DriftingSide",
                 {{112.55, 35.05}, {142.47, 127.30}, {75.62, 125.90}, {59.25, 75.43}}}),
    [](const testing::TestParamInfo<CardCase>& c) { return std::string(c.param.name); });

// Shapes without four sides keep the answer they had: the rectangle-seeded fit when it is
// plausible, else the hull's rectangle grown by a pixel; and the outline says they disagree.
TEST(DetectCorners, ShapesWithoutFourSidesKeepTheRectangle) {
    const std::vector<std::vector<std::vector<Point2d>>> scenes{
        DiscPieces(100, 75, 20), DiscPieces(100, 75, 60), [] {
            std::vector<std::vector<Point2d>> blob = DiscPieces(80, 70, 30);
            for (const auto& piece : DiscPieces(115, 85, 25)) blob.push_back(piece);
            for (const auto& piece : DiscPieces(100, 55, 20)) blob.push_back(piece);
            return blob;
        }()};
    for (size_t s = 0; s < scenes.size(); ++s) {
        const Frame f = Render(200, 150, scenes[s]);
        for (int32_t threshold : {kDefaultThreshold, 128}) {
            SCOPED_TRACE("scene " + std::to_string(s) + ", threshold " + std::to_string(threshold));
            const Detection d = Detect(f, threshold, kTargetShapeBoundary);
            ASSERT_EQ(d.rc, 0);
            EXPECT_NE(d.diagnostics.path, DetectPath::kOutlineSeeded);
            EXPECT_TRUE(d.diagnostics.outlineDisagrees);
            EXPECT_GT(d.diagnostics.outlineGap, kOutlineTolerance);

            Quadrilateral q;
            RectangularityHint hint{0, 0};
            ASSERT_TRUE(reference::RectangleSeededShape(f.pixels.data(), f.width, f.height,
                                                        static_cast<uint32_t>(f.width), threshold,
                                                        &hint, q));
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(d.result.x[i], q.p[i].x + 0.5) << i;
                EXPECT_EQ(d.result.y[i], q.p[i].y + 0.5) << i;
            }
        }
    }
}

// The outline seeding of a small triangle gives four sides that follow its outline better than
// the rectangle-seeded fit's but are no plausible quadrilateral: the rectangle-seeded fit stays.
TEST(DetectCorners, ImplausibleOutlineSeededFitIsRefused) {
    const Frame f = Render(200, 150, {{{94.71, 75.04}, {103.20, 71.34}, {102.48, 80.72}}});
    const Detection d = Detect(f, kDefaultThreshold, kTargetShapeBoundary);
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.diagnostics.path, DetectPath::kRectangleSeeded);
    Quadrilateral q;
    RectangularityHint hint{0, 0};
    ASSERT_TRUE(reference::RectangleSeededShape(f.pixels.data(), f.width, f.height,
                                                static_cast<uint32_t>(f.width), kDefaultThreshold,
                                                &hint, q));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d.result.x[i], q.p[i].x + 0.5) << i;
        EXPECT_EQ(d.result.y[i], q.p[i].y + 0.5) << i;
    }
}

// A card at 60 % opacity, tilting and moving during the shutter: eight sub-frames of 7.5 % each.
// At the default threshold every sub-frame shows, so the outline is the swept card, which no four
// sides follow; the rectangle-seeded fit takes a wrong side 130 px off, the card's own sides stay
// within the sweep.
TEST(DetectCorners, MotionBlurredCardTakesItsOwnSides) {
    const std::vector<std::vector<Point2d>> shutter{
        {{217.395, 555.614}, {448.626, 266.640}, {667.088, 323.519}, {396.884, 580.955}},
        {{216.699, 554.197}, {448.209, 268.180}, {666.726, 324.538}, {396.073, 579.242}},
        {{216.003, 552.778}, {447.790, 269.732}, {666.360, 325.565}, {395.263, 577.527}},
        {{215.308, 551.356}, {447.368, 271.297}, {665.992, 326.599}, {394.455, 575.808}},
        {{214.613, 549.931}, {446.944, 272.875}, {665.620, 327.642}, {393.649, 574.087}},
        {{213.918, 548.503}, {446.518, 274.465}, {665.246, 328.692}, {392.845, 572.363}},
        {{213.223, 547.073}, {446.090, 276.067}, {664.868, 329.749}, {392.042, 570.636}},
        {{212.529, 545.641}, {445.659, 277.682}, {664.488, 330.814}, {391.241, 568.906}}};
    const std::vector<Point2d> middle{
        {214.960, 550.644}, {447.156, 272.084}, {665.806, 327.120}, {394.052, 574.948}};
    std::vector<double> coverage(static_cast<size_t>(1280) * 720, 0.0);
    for (const std::vector<Point2d>& q : shutter) {
        const double x[4] = {q[0].x, q[1].x, q[2].x, q[3].x};
        const double y[4] = {q[0].y, q[1].y, q[2].y, q[3].y};
        AddPolygonCoverage(x, y, 4, 1280, 720, 0.6 / 8.0, coverage);
    }
    Frame f{1280, 720, std::vector<uint8_t>(coverage.size() * 4, 0)};
    for (size_t i = 0; i < coverage.size(); ++i) {
        f.pixels[i * 4] = static_cast<uint8_t>(std::lround(coverage[i] * 255.0));
    }
    double sweep = 0.0;
    for (const std::vector<Point2d>& q : shutter) {
        for (int i = 0; i < 4; ++i) {
            sweep = std::max(sweep, std::hypot(q[i].x - middle[i].x, q[i].y - middle[i].y));
        }
    }

    const Detection d = Detect(f, kDefaultThreshold, kTargetShapeBoundary);
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.diagnostics.path, DetectPath::kOutlineSeeded);
    EXPECT_TRUE(d.diagnostics.outlineDisagrees);
    ExpectSidesWithinMargin(d.result, Ordered(middle), sweep);
}

TEST(DetectCorners, RightRectangleSeededFitIsKeptToTheBit) {
    const std::vector<Point2d> card{{50.3, 30.8}, {160.6, 50.2}, {148.9, 120.4}, {38.1, 101.3}};
    const Frame f = Render(200, 150, {card});
    const Detection d = Detect(f, kDefaultThreshold, kTargetShapeBoundary);
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.diagnostics.path, DetectPath::kRectangleSeeded);
    EXPECT_FALSE(d.diagnostics.outlineDisagrees);

    Quadrilateral q;
    RectangularityHint hint{0, 0};
    bool fitted = false;
    ASSERT_TRUE(reference::RectangleSeededShape(f.pixels.data(), f.width, f.height,
                                                static_cast<uint32_t>(f.width), kDefaultThreshold,
                                                &hint, q, &fitted));
    ASSERT_TRUE(fitted);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d.result.x[i], q.p[i].x + 0.5) << i;
        EXPECT_EQ(d.result.y[i], q.p[i].y + 0.5) << i;
    }
}

TEST(DetectCorners, OutlineSeededFitIsDeterministic) {
    const std::vector<Point2d> card{{60.4, 20.3}, {150.7, 50.2}, {130.1, 140.5}, {20.8, 70.9}};
    const Frame f = Render(200, 150, {card});
    const Detection a = Detect(f, kDefaultThreshold, kTargetShapeBoundary);
    const Detection b = Detect(f, kDefaultThreshold, kTargetShapeBoundary);
    EXPECT_EQ(a.diagnostics.path, DetectPath::kOutlineSeeded);
    EXPECT_EQ(std::memcmp(&a.result, &b.result, sizeof a.result), 0);
}

TEST(DetectCorners, RowExtentFindsTheCardWhenTheDiameterIsASide) {
    // The bottom side (180 px) is longer than either diagonal (about 156 px): the diameter's cut
    // gives a rectangle or a sliver, the hull's own sides give the card.
    const std::vector<Point2d> card{{85.5, 40.2}, {115.1, 40.7}, {190.6, 100.3}, {10.2, 100.6}};
    const Frame f = Render(200, 150, {card});
    const Detection d = Detect(f, kDefaultThreshold, kTargetShapeRowExtent);
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.diagnostics.path, DetectPath::kRowExtent);
    EXPECT_FALSE(d.diagnostics.outlineDisagrees);
    // Its sides run through the outermost foreground pixels' centres, so its corners land within
    // about a pixel's diagonal of the true ones.
    const Quadrilateral truth = Ordered(card);
    for (int i = 0; i < 4; ++i) {
        EXPECT_LE(std::hypot(d.result.x[i] - truth.p[i].x, d.result.y[i] - truth.p[i].y), 1.5) << i;
    }
}

TEST(DetectCorners, RowExtentOfADiscDisagrees) {
    const Frame f = Render(200, 150, DiscPieces(100, 75, 50));
    const Detection d = Detect(f, kDefaultThreshold, kTargetShapeRowExtent);
    ASSERT_EQ(d.rc, 0);
    EXPECT_TRUE(d.diagnostics.outlineDisagrees);
    EXPECT_GT(d.diagnostics.outlineGap, kOutlineTolerance);
}

TEST(DetectCorners, DiagnosticsAreResetWithoutCorners) {
    const Frame f = Render(40, 30, {});
    DetectorDiagnostics d;
    d.path = DetectPath::kOutlineSeeded;
    d.outlineDisagrees = true;
    d.outlineGap = 9.0;
    DetectorResult r;
    RectangularityHint hint{0, 0};
    ASSERT_EQ(DetectCorners(f.pixels.data(), f.width, f.height, 0, 16, kTargetShapeBoundary, &hint,
                            &r, &d),
              0);
    EXPECT_EQ(d.path, DetectPath::kNone);
    EXPECT_FALSE(d.outlineDisagrees);
    EXPECT_EQ(d.outlineGap, 0.0);
}

// ---- Rendered fixtures ----

#ifdef TFX_FIXTURE_DIR

Frame LoadFixture(const char* name) {
    const std::string path = std::string(TFX_FIXTURE_DIR) + "/" + name;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    Frame f;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return f;
    image.format = PNG_FORMAT_ARGB;  // alpha first, as the host's 8-bit world
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return f;
    f.width = static_cast<int32_t>(image.width);
    f.height = static_cast<int32_t>(image.height);
    f.pixels = std::move(pixels);
    return f;
}

struct FixtureCase {
    const char* name;
    const char* file;
    int32_t threshold;
    std::vector<Point2d> corners;
};

class FixtureTest : public testing::TestWithParam<FixtureCase> {};

TEST_P(FixtureTest, CornersKeepTheMargin) {
    const FixtureCase& c = GetParam();
    const Frame f = LoadFixture(c.file);
    ASSERT_EQ(f.width, 1280) << c.file;
    ASSERT_EQ(f.height, 720);
    const Detection d = Detect(f, c.threshold, kTargetShapeBoundary);
    ASSERT_EQ(d.rc, 0);
    const Quadrilateral truth = Ordered(c.corners);
    ExpectSidesWithinMargin(d.result, truth);
    ExpectCornersWithinMargin(d.result, truth);
    EXPECT_EQ(d.diagnostics.path, DetectPath::kOutlineSeeded);
    EXPECT_FALSE(d.diagnostics.outlineDisagrees);
}

const std::vector<Point2d> kKeystone{
    {567.658, 303.093}, {807.863, 227.140}, {935.840, 311.821}, {694.146, 410.255}};
const std::vector<Point2d> kSlanted{
    {300.434, 303.004}, {626.193, 373.892}, {617.358, 562.895}, {311.972, 478.887}};

INSTANTIATE_TEST_SUITE_P(
    Cards, FixtureTest,
    testing::Values(FixtureCase{"Keystone", "keystone-card-1280x720.png", 16, kKeystone},
                    FixtureCase{"KeystoneAt128", "keystone-card-1280x720.png", 128, kKeystone},
                    FixtureCase{"SlantedAt128", "slanted-card-1280x720.png", 128, kSlanted}),
    [](const testing::TestParamInfo<FixtureCase>& c) { return std::string(c.param.name); });

TEST(FixtureTest, SlantedCardsRectangleSeededFitLeavesTheOutline) {
    // The fault itself: seeded from the rectangle, the left side takes one vertical step of the
    // pixel stairs for the whole side, and the lower part of that side runs away from it.
    const Frame f = LoadFixture("slanted-card-1280x720.png");
    ASSERT_EQ(f.width, 1280);
    PointList boundary;
    ASSERT_EQ(ExtractBoundary(f.pixels.data(), f.width, f.height, static_cast<uint32_t>(f.width),
                              128, boundary),
              kBoundaryFound);
    PointList copy = boundary;
    PointList hull;
    ConvexHull(copy, hull);
    Quadrilateral q;
    Quadrilateral rect;
    ASSERT_TRUE(FitBoundaryQuad(hull, boundary, q, rect, nullptr));
    EXPECT_GT(OutlineGap(q, boundary), kOutlineTolerance);
}

#endif

}  // namespace
}  // namespace tfx
