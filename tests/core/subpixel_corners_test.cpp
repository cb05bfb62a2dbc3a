#include "core/detect/subpixel_corners.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "core/detect/detector.h"
#include "synth.h"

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
     SubpixelOutcome::kSideOnBorder,
     true},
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
