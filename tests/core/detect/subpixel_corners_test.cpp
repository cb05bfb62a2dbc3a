#include "core/detect/subpixel_corners.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "core/detect/detector.h"
#include "support/synth.h"

namespace tfx {
namespace {

// The accuracy goal of the sub-pixel mode: worst corner and mean corner error, in pixels.
constexpr double kGoalWorst = 0.25;
constexpr double kGoalMean = 0.05;

using Corners = std::array<Point2d, 4>;  // continuous coordinates, in the card's own order

// Host-layout pixels, alpha first; rows padded with opaque bytes so that stray reads show.
struct Frame {
    static constexpr int32_t kPadding = 24;
    int32_t width;
    int32_t height;
    int32_t rowBytes;
    std::vector<uint8_t> bytes;
    std::vector<double> coverage;  // of full opacity, summed over everything painted

    Frame(int32_t w, int32_t h)
        : width(w),
          height(h),
          rowBytes(4 * w + kPadding),
          bytes(size_t(rowBytes) * h, 255),
          coverage(size_t(w) * h, 0.0) {}

    // Adds opacity x the exact area coverage of a convex polygon, averaged over the given
    // offsets (one offset: no motion blur).
    void Paint(const Corners& c, double opacity, const std::vector<Point2d>& offsets = {{0, 0}}) {
        for (const Point2d& o : offsets) {
            double x[4];
            double y[4];
            for (int k = 0; k < 4; ++k) {
                x[k] = c[k].x + o.x;
                y[k] = c[k].y + o.y;
            }
            AddPolygonCoverage(x, y, 4, width, height, opacity / double(offsets.size()), coverage);
        }
    }

    // 8-bit alpha from the coverage, colour bytes left opaque.
    void Quantise() {
        for (int32_t yy = 0; yy < height; ++yy) {
            for (int32_t xx = 0; xx < width; ++xx) {
                const double c = std::clamp(coverage[size_t(yy) * width + xx], 0.0, 1.0);
                bytes[size_t(yy) * rowBytes + 4 * size_t(xx)] = uint8_t(std::lround(c * 255.0));
            }
        }
    }

    DetectorResult Detect(int32_t threshold) const {
        RectangularityHint hint{};
        DetectorResult r{};
        EXPECT_EQ(DetectCorners(bytes.data(), width, height, rowBytes, threshold,
                                kTargetShapeBoundary, &hint, &r),
                  0);
        EXPECT_EQ(r.found, 1);
        return r;
    }

    // Coverage from a plane of the synthetic shots (RenderInstant and the like).
    void Load(const std::vector<double>& plane) {
        coverage = plane;
        Quantise();
    }

    SubpixelOutcome Refine(int32_t threshold, DetectorResult& r) const {
        return RefineCorners(bytes.data(), width, height, rowBytes, threshold, r);
    }

    SubpixelOutcome Refine(int32_t threshold, DetectorResult& r, CornerUncertainty u[4]) const {
        return RefineCorners(bytes.data(), width, height, rowBytes, threshold, r, u);
    }

    void PixelLevel(int32_t threshold, const DetectorResult& r, CornerUncertainty u[4]) const {
        EstimatePixelLevelUncertainty(bytes.data(), width, height, rowBytes, threshold, r, u);
    }
};

// The found corner nearest each true corner, and its index.
int Nearest(const DetectorResult& r, const Point2d& truth) {
    int best = 0;
    for (int j = 1; j < 4; ++j) {
        if (std::hypot(r.x[j] - truth.x, r.y[j] - truth.y) <
            std::hypot(r.x[best] - truth.x, r.y[best] - truth.y)) {
            best = j;
        }
    }
    return best;
}

bool InsideFrame(const Point2d& p, int32_t width, int32_t height) {
    return p.x >= 0.0 && p.y >= 0.0 && p.x <= width && p.y <= height;
}

// The distance from each true corner to the nearest found corner.
std::array<double, 4> Errors(const DetectorResult& r, const Corners& truth) {
    std::array<double, 4> errors{};
    for (int k = 0; k < 4; ++k) {
        errors[k] = 1e300;
        for (int j = 0; j < 4; ++j) {
            errors[k] = std::min(errors[k], std::hypot(r.x[j] - truth[k].x, r.y[j] - truth[k].y));
        }
    }
    return errors;
}

void ExpectSame(const DetectorResult& a, const DetectorResult& b) {
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "the pixel-level corners must stay as they were";
}

Corners Turned(double cx, double cy, double w, double h, double degrees) {
    const double t = degrees * 3.14159265358979323846 / 180.0;
    const double c = std::cos(t);
    const double s = std::sin(t);
    const double dx[4] = {-w / 2, w / 2, w / 2, -w / 2};
    const double dy[4] = {-h / 2, -h / 2, h / 2, h / 2};
    Corners out;
    for (int k = 0; k < 4; ++k) out[k] = {cx + dx[k] * c - dy[k] * s, cy + dx[k] * s + dy[k] * c};
    return out;
}

const Corners kKeystone = {{{30.25, 22.6}, {96.8, 14.1}, {110.4, 80.3}, {18.9, 70.75}}};

std::vector<Point2d> Shutter(double dx, double dy, int steps) {
    std::vector<Point2d> offsets;
    for (int i = 0; i < steps; ++i) {
        const double t = (i + 0.5) / steps - 0.5;
        offsets.push_back({t * dx, t * dy});
    }
    return offsets;
}

// ---- Refined: every corner on the true corner within the goal ----

struct RefineCase {
    const char* name;
    Corners corners;
    double opacity = 1.0;
    int32_t threshold = 16;
    std::vector<Point2d> shutter = {{0, 0}};
    int32_t width = 128;
    int32_t height = 96;
    std::vector<std::pair<Corners, double>> extra = {};  // painted after the card; -1: a hole
    double feather = 0.0;                                // a Gaussian blur's sigma, pixels
};

const RefineCase kRefineCases[] = {
    {.name = "AxisAligned",
     .corners = {{{20.3, 15.7}, {100.6, 15.7}, {100.6, 70.2}, {20.3, 70.2}}}},
    {.name = "Keystone", .corners = kKeystone},
    {.name = "KeystoneAtThreshold128", .corners = kKeystone, .threshold = 128},
    {.name = "Turned40", .corners = Turned(64.3, 48.1, 70, 40, 40)},
    {.name = "Turned85", .corners = Turned(64.3, 48.1, 70, 40, 85)},
    // Half coverage is half the card's own alpha, not half of 255.
    {.name = "SixtyPercentOpacity", .corners = kKeystone, .opacity = 0.6},
    {.name = "SixtyPercentAtThreshold128", .corners = kKeystone, .opacity = 0.6, .threshold = 128},
    // The shutter's mean position: the blur is symmetric about it.
    {.name = "MotionBlur", .corners = kKeystone, .shutter = Shutter(7.0, 3.0, 25)},
    // The upper-left corner lies outside the frame, both of its sides inside.
    {.name = "CornerOutsideFrame",
     .corners = {{{-6.4, -4.2}, {90.7, 8.3}, {84.2, 70.9}, {6.1, 60.4}}}},
    {.name = "Small", .corners = Turned(30.2, 30.7, 22, 16, 12), .width = 64, .height = 64},
    // Its upper-right corner is beyond the right border and most of its right side with it; the
    // pixel-level fit may take the border for that side. What shows of the side still places
    // the lower-right corner, and the upper-right one is extrapolated.
    {.name = "LeavingTheFrame",
     .corners = {{{909.38, 182.90}, {1329.17, 283.96}, {1244.88, 503.23}, {857.45, 430.27}}},
     .width = 1280,
     .height = 720},
    // The interior alpha is the median of the middle: a hole there does not lower it.
    {.name = "HoleInTheMiddle",
     .corners = Turned(64.3, 48.1, 80, 56, 8),
     .extra = {{{{{56.0, 40.0}, {72.0, 40.0}, {72.0, 56.0}, {56.0, 56.0}}}, -1.0}}},
    // The shutter smears each side 18 px along the next one: the stretch of a side within that
    // blur is left out.
    {.name = "LongMotionBlur", .corners = kKeystone, .shutter = Shutter(18.0, 7.0, 36)},
    // A feathered card: each side's blur reaches far along its neighbours, which is left out.
    {.name = "Feather", .corners = Turned(64.3, 48.1, 74, 50, 20), .feather = 3.0},
    // A 6 x 3 px tab on the bottom side: its points are no part of the side's line.
    {.name = "TabOnASide",
     .corners = {{{20.3, 15.7}, {100.6, 15.7}, {100.6, 70.2}, {20.3, 70.2}}},
     .extra = {{{{{52.0, 70.2}, {58.0, 70.2}, {58.0, 73.2}, {52.0, 73.2}}}, 1.0}}},
};

void PrintTo(const RefineCase& c, std::ostream* os) {
    *os << c.name;
}

class RefinedTest : public testing::TestWithParam<RefineCase> {};

TEST_P(RefinedTest, CornersLieOnTheTrueCorners) {
    const RefineCase& c = GetParam();
    Frame f(c.width, c.height);
    f.Paint(c.corners, c.opacity, c.shutter);
    for (const auto& [corners, opacity] : c.extra) f.Paint(corners, opacity);
    if (c.feather > 0.0) GaussianBlur(f.coverage, f.width, f.height, c.feather);
    f.Quantise();
    const DetectorResult pixel = f.Detect(c.threshold);
    DetectorResult r = pixel;
    ASSERT_EQ(f.Refine(c.threshold, r), SubpixelOutcome::kRefined);
    const std::array<double, 4> errors = Errors(r, c.corners);
    double sum = 0.0;
    for (int k = 0; k < 4; ++k) {
        EXPECT_LE(errors[k], kGoalWorst) << "corner " << k;
        sum += errors[k];
    }
    EXPECT_LE(sum / 4, kGoalMean);
    EXPECT_EQ(r.found, 1);

    // The same frame gives the same corners to the last bit.
    DetectorResult again = pixel;
    EXPECT_EQ(f.Refine(c.threshold, again), SubpixelOutcome::kRefined);
    EXPECT_EQ(std::memcmp(&r, &again, sizeof r), 0);

    // Each corner's uncertainty covers its error and stays within the judge's default tolerance;
    // the pixel-level corners' stays within it beyond their bias.
    CornerUncertainty u[4];
    DetectorResult withUncertainty = pixel;
    ASSERT_EQ(f.Refine(c.threshold, withUncertainty, u), SubpixelOutcome::kRefined);
    EXPECT_EQ(std::memcmp(&r, &withUncertainty, sizeof r), 0);
    CornerUncertainty p[4];
    f.PixelLevel(c.threshold, pixel, p);
    // A card the border cuts has pixel-level corners where the region meets it: far off.
    bool inside = true;
    for (const Point2d& corner : c.corners)
        inside = inside && InsideFrame(corner, c.width, c.height);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("true corner " + std::to_string(k));
        const int j = Nearest(r, c.corners[k]);
        EXPECT_LE(errors[k], u[j].px);
        EXPECT_LE(u[j].px, 1.0);
        EXPECT_EQ(u[j].biasPx, 0.0);
        if (!inside) continue;
        const int i = Nearest(pixel, c.corners[k]);
        EXPECT_LE(std::hypot(pixel.x[i] - c.corners[k].x, pixel.y[i] - c.corners[k].y), p[i].px);
        EXPECT_LE(p[i].px - p[i].biasPx, 1.0);
        EXPECT_GT(p[i].biasPx, 0.0);
        EXPECT_EQ(p[i].source, UncertaintySource::kPixelLevel);
    }
}

INSTANTIATE_TEST_SUITE_P(ExactCoverage, RefinedTest, testing::ValuesIn(kRefineCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A second region against part of a side: that stretch is left out, the rest still places the
// side. The region is below the detector's threshold, so the pixel-level quadrilateral is the
// card's own.
TEST(SubpixelCorners, ASecondRegionAgainstPartOfASideIsLeftOut) {
    Frame f(128, 96);
    const Corners card = {{{20.3, 15.7}, {100.6, 15.7}, {100.6, 70.2}, {20.3, 70.2}}};
    f.Paint(card, 1.0);
    f.Paint({{{45.0, 70.2}, {70.0, 70.2}, {70.0, 85.0}, {45.0, 85.0}}}, 0.4);
    f.Quantise();
    DetectorResult r = f.Detect(128);
    ASSERT_EQ(f.Refine(128, r), SubpixelOutcome::kRefined);
    for (double e : Errors(r, card)) EXPECT_LE(e, kGoalWorst);
}

// ---- Kept: the pixel-level corners unchanged, and why ----

struct Region {
    Corners corners;
    double opacity;
    double blur = 0.0;  // a Gaussian blur's sigma, pixels
};

struct KeptCase {
    const char* name;
    int32_t width;
    int32_t height;
    std::vector<Region> regions;  // card first
    int32_t threshold;
    SubpixelOutcome outcome;
    bool doubt = false;  // the pixel-level corners may be off beyond their bias
    int shifted = -1;    // this pixel-level corner is moved by `shift` before the refinement
    Point2d shift = {0.0, 0.0};
};

const KeptCase kKeptCases[] = {
    // Wider than the frame: both ends of the card are off the frame, no corner is seen.
    {"CardAcrossTheFrame",
     96,
     64,
     {{{{{-10, 20.4}, {110, 20.4}, {110, 44.6}, {-10, 44.6}}}, 1.0}},
     16,
     SubpixelOutcome::kSideOnBorder},
    // Five pixels high: its short sides hold too few edge points.
    {"ThinCard",
     96,
     64,
     {{{{{20.2, 30.3}, {80.6, 30.3}, {80.6, 35.1}, {20.2, 35.1}}}, 1.0}},
     16,
     SubpixelOutcome::kSideTooShort},
    // A semi-transparent region below the threshold against the whole bottom side.
    {"SecondRegionAlongASide",
     128,
     96,
     {{{{{20.3, 15.7}, {100.6, 15.7}, {100.6, 70.2}, {20.3, 70.2}}}, 1.0},
      {{{{10.0, 70.2}, {110.0, 70.2}, {110.0, 85.0}, {10.0, 85.0}}}, 0.4}},
     128,
     SubpixelOutcome::kOtherAlpha,
     true},
    // A frame-shaped region: its middle is empty.
    {"HollowRegion",
     96,
     96,
     {{{{{10.5, 10.5}, {85.5, 10.5}, {85.5, 85.5}, {10.5, 85.5}}}, 1.0},
      {{{{20.5, 20.5}, {75.5, 20.5}, {75.5, 75.5}, {20.5, 75.5}}}, -1.0}},
     16,
     SubpixelOutcome::kNoInterior},
    // At 10 % opacity 8-bit coverage is too coarse to measure an edge.
    {"TenPercentOpacity",
     128,
     96,
     {{{{{20.3, 15.7}, {100.6, 15.7}, {100.6, 70.2}, {20.3, 70.2}}}, 0.1}},
     16,
     SubpixelOutcome::kNoInterior},
    // A blurred second region against all but 18 px of the bottom side: its lower-right corner,
    // inside the frame, lies too far beyond that stretch to be placed, so no corner is.
    {"SecondBlurredRegionAgainstMostOfASide",
     128,
     96,
     {{{{{20.3, 15.7}, {100.6, 15.7}, {100.6, 70.2}, {20.3, 70.2}}}, 1.0},
      {{{{38.5, 71.5}, {112.0, 71.5}, {112.0, 86.0}, {38.5, 86.0}}}, 0.4, 1.5}},
     128,
     SubpixelOutcome::kTooFewEdgePoints,
     true},
    // A pixel-level corner 12 px off: the refined one would move further than a quarter of its
    // shorter side.
    {"PixelLevelCornerFarOff",
     96,
     80,
     {{{{{30.3, 25.6}, {70.6, 27.1}, {69.2, 55.4}, {28.8, 54.3}}}, 1.0}},
     16,
     SubpixelOutcome::kImplausible,
     true,
     2,
     {8.5, 9.0}},
};

void PrintTo(const KeptCase& c, std::ostream* os) {
    *os << c.name;
}

class KeptTest : public testing::TestWithParam<KeptCase> {};

TEST_P(KeptTest, PixelLevelCornersStayAndTheReasonIsGiven) {
    const KeptCase& c = GetParam();
    Frame f(c.width, c.height);
    for (const Region& region : c.regions) {
        if (region.blur <= 0.0) {
            f.Paint(region.corners, region.opacity);
            continue;
        }
        Frame blurred(c.width, c.height);
        blurred.Paint(region.corners, region.opacity);
        GaussianBlur(blurred.coverage, c.width, c.height, region.blur);
        for (size_t i = 0; i < f.coverage.size(); ++i) f.coverage[i] += blurred.coverage[i];
    }
    f.Quantise();
    DetectorResult pixel = f.Detect(c.threshold);
    if (c.shifted >= 0) {
        pixel.x[c.shifted] += c.shift.x;
        pixel.y[c.shifted] += c.shift.y;
    }
    DetectorResult r = pixel;
    CornerUncertainty u[4];
    const SubpixelOutcome outcome = f.Refine(c.threshold, r, u);
    EXPECT_EQ(outcome, c.outcome) << SubpixelOutcomeText(outcome);
    ExpectSame(r, pixel);
    EXPECT_STRNE(SubpixelOutcomeText(outcome), "");
    // The kept corners carry the pixel-level estimate, and say when they may be off beyond it.
    double beyond = 0.0;
    for (const CornerUncertainty& corner : u) {
        EXPECT_EQ(corner.source, UncertaintySource::kPixelLevel);
        EXPECT_GT(corner.px, 1.0);
        beyond = std::max(beyond, corner.px - corner.biasPx);
    }
    if (c.doubt) {
        EXPECT_GT(beyond, 1.0);
    } else {
        EXPECT_LE(beyond, 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(ExactCoverage, KeptTest, testing::ValuesIn(kKeptCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A side along the frame's border is not fitted to the border: its two corners keep their
// pixel-level place, the other two are refined.
TEST(SubpixelCorners, ASideOnTheBorderKeepsItsCorners) {
    // The card in its own order; its first and last corners lie on the border or beyond it. The
    // last column and row are next to the rows' opaque padding (and the buffer's end): a walk
    // that steps onto them would read those.
    const Corners cards[] = {
        {{{0.0, 20.3}, {90.6, 14.2}, {96.1, 70.7}, {0.0, 66.4}}},
        {{{-12.5, 20.3}, {90.6, 14.2}, {96.1, 70.7}, {-12.5, 66.4}}},
        {{{128.0, 20.3}, {25.6, 16.8}, {30.3, 72.1}, {128.0, 66.4}}},
        {{{98.4, 96.0}, {93.1, 26.2}, {24.3, 30.6}, {18.7, 96.0}}},
    };
    for (const Corners& card : cards) {
        SCOPED_TRACE(testing::Message() << card[0].x << ", " << card[0].y);
        Frame f(128, 96);
        f.Paint(card, 1.0);
        f.Quantise();
        const DetectorResult pixel = f.Detect(16);
        DetectorResult r = pixel;
        CornerUncertainty u[4];
        ASSERT_EQ(f.Refine(16, r, u), SubpixelOutcome::kRefinedBesideBorder);
        for (int k : {0, 3}) {
            const int j = Nearest(pixel, card[k]);
            EXPECT_EQ(r.x[j], pixel.x[j]);
            EXPECT_EQ(r.y[j], pixel.y[j]);
            EXPECT_GT(u[j].px, 1.0) << "a corner left at pixel level";
        }
        for (int k : {1, 2}) {
            const int j = Nearest(r, card[k]);
            EXPECT_LE(std::hypot(r.x[j] - card[k].x, r.y[j] - card[k].y), kGoalWorst) << k;
            EXPECT_LE(u[j].px, 1.0);
        }
    }
}

// ---- Which edge is a side's, and how sure each corner is ----

// A card leaning a few degrees, its right side 4.5 px off the vertical, in a 320 x 240 frame.
const Corners kLeaning = {{{60.3, 50.7}, {250.6, 58.2}, {246.1, 190.4}, {55.8, 182.9}}};

CoverageShape CardShape(const Corners& c) {
    const double x[4] = {c[0].x, c[1].x, c[2].x, c[3].x};
    const double y[4] = {c[0].y, c[1].y, c[2].y, c[3].y};
    return PolygonShape(x, y, 4);
}

// A fully transparent pole 20 px wide, its left edge at x, from y down through the frame.
CoverageShape Pole(double x, double y) {
    const double px[4] = {x, x + 20.0, x + 20.0, x};
    const double py[4] = {y, y, 260.0, 260.0};
    return PolygonShape(px, py, 4);
}

enum class Expect {
    kSure,     // refined within the goal; every corner's uncertainty within the tolerance
    kFlagged,  // a corner may be off: its uncertainty is over the tolerance, and every corner
               // more than 0.5 px off says so
};

struct TrustCase {
    const char* name;
    Corners truth;
    std::function<void(std::vector<double>&)> render;  // the frame's alpha, 320 x 240
    Expect subpixel;
    Expect pixelLevel;     // beyond the mode's bias
    bool occluded = true;  // the clean card is the truth alone; else the frame is its own
};

const TrustCase kTrustCases[] = {
    {"PoleNotchesTheBottom", kLeaning,
     [](std::vector<double>& a) {
         RenderInstant({CardShape(kLeaning), {Pole(140.0, 150.0)}, {}}, 320, 240, a);
     },
     Expect::kSure, Expect::kSure},
    {"PoleCoversACorner", kLeaning,
     [](std::vector<double>& a) {
         RenderInstant({CardShape(kLeaning), {Pole(236.0, 150.0)}, {}}, 320, 240, a);
     },
     Expect::kSure, Expect::kSure},
    // The pole's left edge runs 2.6 to 4.9 px inside the right side's lower half, nearly parallel
    // to it: the side is the stretch beyond it. The boundary shape leans toward the pole.
    {"PoleClipsASideNearlyParallel", kLeaning,
     [](std::vector<double>& a) {
         RenderInstant({CardShape(kLeaning), {Pole(243.5, 120.0)}, {}}, 320, 240, a);
     },
     Expect::kSure, Expect::kFlagged},
    {"BarInsideASide", kLeaning,
     [](std::vector<double>& a) {
         RenderInstant({CardShape(kLeaning), {BarShape(259.0, 90.0, 254.5, 160.0, 20.0)}, {}}, 320,
                       240, a);
     },
     Expect::kSure, Expect::kSure},
    // The pole's edge crosses the right side at a shallow angle halfway down: either stretch
    // could be the side, and the corners say so.
    {"PoleAcrossASideAtAShallowAngle", kLeaning,
     [](std::vector<double>& a) {
         RenderInstant({CardShape(kLeaning), {Pole(248.3, -20.0)}, {}}, 320, 240, a);
     },
     Expect::kFlagged, Expect::kFlagged},
    {"RoundedCorners", kLeaning,
     [](std::vector<double>& a) {
         const double x[4] = {kLeaning[0].x, kLeaning[1].x, kLeaning[2].x, kLeaning[3].x};
         const double y[4] = {kLeaning[0].y, kLeaning[1].y, kLeaning[2].y, kLeaning[3].y};
         RenderInstant({RoundedQuadShape(x, y, 24.0), {}, {}}, 320, 240, a);
     },
     Expect::kSure, Expect::kSure, false},
    {"Feather", kLeaning,
     [](std::vector<double>& a) {
         RenderInstant({CardShape(kLeaning), {}, {}}, 320, 240, a);
         GaussianBlur(a, 320, 240, 6.0);
     },
     Expect::kSure, Expect::kSure, false},
    {"MotionBlur", kLeaning,
     [](std::vector<double>& a) {
         RenderShutter(
             [](double t) {
                 Corners c = kLeaning;
                 for (Point2d& p : c) p = {p.x + 14.0 * t, p.y - 5.0 * t};
                 return Instant{CardShape(c), {}, {}};
             },
             0.0, 1.0, 32, 320, 240, a);
     },
     Expect::kSure, Expect::kSure, false},
    // A second card 4 px beyond the right side is joined to the outline: the pixel-level corners
    // span both.
    {"SecondCardBeside", kLeaning,
     [](std::vector<double>& a) {
         const Corners other = {{{254.7, 90.0}, {300.0, 90.0}, {300.0, 160.0}, {252.3, 160.0}}};
         RenderInstant({CardShape(kLeaning), {}, {CardShape(other)}}, 320, 240, a);
     },
     Expect::kFlagged, Expect::kFlagged},
};

void PrintTo(const TrustCase& c, std::ostream* os) {
    *os << c.name;
}

class TrustTest : public testing::TestWithParam<TrustCase> {};

TEST_P(TrustTest, UncertaintySaysWhenACornerMayBeOff) {
    const TrustCase& c = GetParam();
    Frame f(320, 240);
    std::vector<double> alpha;
    c.render(alpha);
    f.Load(alpha);
    const DetectorResult pixel = f.Detect(16);
    DetectorResult r = pixel;
    CornerUncertainty u[4];
    const SubpixelOutcome outcome = f.Refine(16, r, u);
    CornerUncertainty p[4];
    f.PixelLevel(16, pixel, p);
    Frame clean(320, 240);
    std::vector<double> cleanAlpha = alpha;
    if (c.occluded) RenderInstant({CardShape(c.truth), {}, {}}, 320, 240, cleanAlpha);
    clean.Load(cleanAlpha);
    const DetectorResult cleanPixel = clean.Detect(16);

    double worstPx = 0.0;
    double worstBeyondBias = 0.0;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("true corner " + std::to_string(k));
        const int j = Nearest(r, c.truth[k]);
        const double error = std::hypot(r.x[j] - c.truth[k].x, r.y[j] - c.truth[k].y);
        worstPx = std::max(worstPx, u[j].px);
        if (error > 0.5) {
            EXPECT_GT(u[j].px, 1.0) << "off by " << error;
        }
        if (c.subpixel == Expect::kSure) {
            EXPECT_LE(error, kGoalWorst);
            EXPECT_LE(error, u[j].px);
        }
        // At pixel level, off by more than 1.5 px beyond the same corner of the clean card.
        const int i = Nearest(pixel, c.truth[k]);
        const int ci = Nearest(cleanPixel, c.truth[k]);
        const double pixelError = std::hypot(pixel.x[i] - c.truth[k].x, pixel.y[i] - c.truth[k].y);
        const double cleanError =
            std::hypot(cleanPixel.x[ci] - c.truth[k].x, cleanPixel.y[ci] - c.truth[k].y);
        worstBeyondBias = std::max(worstBeyondBias, p[i].px - p[i].biasPx);
        if (pixelError > cleanError + 1.5) {
            EXPECT_GT(p[i].px - p[i].biasPx, 1.0);
        }
        if (c.pixelLevel == Expect::kSure) {
            EXPECT_LE(pixelError, p[i].px);
        }
    }
    if (c.subpixel == Expect::kSure) {
        EXPECT_EQ(outcome, SubpixelOutcome::kRefined) << SubpixelOutcomeText(outcome);
        EXPECT_LE(worstPx, 1.0);
    } else {
        EXPECT_GT(worstPx, 1.0);
    }
    if (c.pixelLevel == Expect::kSure) {
        EXPECT_LE(worstBeyondBias, 1.0);
    } else {
        EXPECT_GT(worstBeyondBias, 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Shots, TrustTest, testing::ValuesIn(kTrustCases),
                         [](const auto& p) { return std::string(p.param.name); });

// What a marker says of a corner: how much of its sides was measured and how far it lies beyond.
TEST(SubpixelCorners, ACoveredCornerSaysHowFarItIsExtrapolated) {
    Frame f(320, 240);
    std::vector<double> alpha;
    RenderInstant({CardShape(kLeaning), {Pole(222.0, 150.0)}, {}}, 320, 240, alpha);
    f.Load(alpha);
    DetectorResult r = f.Detect(16);
    CornerUncertainty u[4];
    ASSERT_EQ(f.Refine(16, r, u), SubpixelOutcome::kRefined);
    const CornerUncertainty& covered = u[Nearest(r, kLeaning[2])];
    const CornerUncertainty& seen = u[Nearest(r, kLeaning[0])];
    EXPECT_GT(covered.extrapolationPx, 20.0);
    EXPECT_LT(covered.measuredShare, 0.9);
    EXPECT_LT(seen.extrapolationPx, 5.0);
    EXPECT_GT(seen.measuredShare, 0.9);
    EXPECT_GT(covered.px, seen.px);
    EXPECT_LE(covered.px, 1.0);
}

// The pole hides all of the right side but 8 px next to its upper corner: too little of the
// side's own edge to fit, and the pole's edge is not the side.
TEST(SubpixelCorners, ASideHiddenAllButAFewPixelsKeepsThePixelLevelCorners) {
    Frame f(320, 240);
    std::vector<double> alpha;
    RenderInstant({CardShape(kLeaning), {Pole(244.0, 66.0)}, {}}, 320, 240, alpha);
    f.Load(alpha);
    const DetectorResult pixel = f.Detect(16);
    DetectorResult r = pixel;
    CornerUncertainty u[4];
    const SubpixelOutcome outcome = f.Refine(16, r, u);
    EXPECT_EQ(outcome, SubpixelOutcome::kSideHidden) << SubpixelOutcomeText(outcome);
    ExpectSame(r, pixel);
    double beyond = 0.0;
    for (const CornerUncertainty& corner : u) beyond = std::max(beyond, corner.px - corner.biasPx);
    EXPECT_GT(beyond, 1.0);
}

TEST(SubpixelCorners, NothingToRefine) {
    Frame f(64, 48);
    f.Paint(Turned(32, 24, 30, 20, 10), 1.0);
    f.Quantise();
    const DetectorResult pixel = f.Detect(16);

    DetectorResult notFound = pixel;
    notFound.found = 0;
    const DetectorResult before = notFound;
    EXPECT_EQ(f.Refine(16, notFound), SubpixelOutcome::kNoCorners);
    ExpectSame(notFound, before);

    DetectorResult r = pixel;
    EXPECT_EQ(RefineCorners(nullptr, 64, 48, 0, 16, r), SubpixelOutcome::kNoCorners);
    EXPECT_EQ(RefineCorners(f.bytes.data(), 0, 48, 0, 16, r), SubpixelOutcome::kNoCorners);
    EXPECT_EQ(RefineCorners(f.bytes.data(), 64, 48, 4 * 64 - 4, 16, r),
              SubpixelOutcome::kNoCorners);
    EXPECT_EQ(RefineCorners(f.bytes.data(), 64, 48, -4, 16, r), SubpixelOutcome::kNoCorners);
    ExpectSame(r, pixel);

    // Three corners on one line, a bow-tie, a coordinate that is not a number, a side reaching
    // far beyond the frame.
    DetectorResult flat = pixel;
    flat.x[1] = 0.5 * (flat.x[0] + flat.x[2]);
    flat.y[1] = 0.5 * (flat.y[0] + flat.y[2]);
    DetectorResult crossed = pixel;
    std::swap(crossed.x[1], crossed.x[2]);
    std::swap(crossed.y[1], crossed.y[2]);
    DetectorResult nan = pixel;
    nan.y[3] = std::nan("");
    DetectorResult far = pixel;
    far.x[1] = far.x[2] = 1e12;
    for (DetectorResult* bad : {&flat, &crossed, &nan, &far}) {
        const DetectorResult kept = *bad;
        EXPECT_EQ(f.Refine(16, *bad), SubpixelOutcome::kDegenerateQuad);
        ExpectSame(*bad, kept);
    }
}

// Out of memory anywhere inside is caught: the corners stay, nothing is left allocated.
TEST(SubpixelCorners, EveryAllocationFailureIsContained) {
    Frame f(128, 96);
    f.Paint(kKeystone, 1.0);
    f.Quantise();
    const DetectorResult pixel = f.Detect(16);
    uint64_t count = 0;
    {
        DetectorResult r = pixel;
        test::AllocationWatch watch;
        ASSERT_EQ(f.Refine(16, r), SubpixelOutcome::kRefined);
        count = watch.allocations();
    }
    ASSERT_GE(count, 1u);
    for (uint64_t n = 1; n <= count; ++n) {
        SCOPED_TRACE("failing allocation " + std::to_string(n));
        DetectorResult r = pixel;
        SubpixelOutcome outcome = SubpixelOutcome::kRefined;
        int64_t outstanding = 0;
        {
            test::AllocationWatch watch(n);
            outcome = f.Refine(16, r);
            outstanding = watch.outstanding();
        }
        EXPECT_EQ(outcome, SubpixelOutcome::kFailed);
        ExpectSame(r, pixel);
        EXPECT_EQ(outstanding, 0);
    }
}

}  // namespace
}  // namespace tfx
