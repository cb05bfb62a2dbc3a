/*
 * Tests DetectCorners, which reads a frame of four-byte pixels with alpha in byte 0. It takes an
 * optional row length in bytes, where 0 means packed, a threshold and one of two target shapes,
 * and fills a DetectorResult with four corners at pixel centres. The row-extent shape must equal
 * DiameterQuad of the hull of all foreground pixels. The boundary shape must equal a reference
 * built step by step from trace, hull and boundary fit. Bad arguments, oversize frames and any
 * failing allocation must return 1 with a zeroed record and nothing left allocated, while a frame
 * without foreground returns 0 with a zeroed record.
 */
#include "core/detect/detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "core/detect/boundary.h"
#include "core/detect/boundary_fit.h"
#include "core/detect/geometry.h"
#include "rectangle_seeded_shape.h"

namespace tfx {
namespace {

// 4-byte pixels, alpha first; padding and colour bytes opaque so stray reads show.
struct Frame {
    int32_t width;
    int32_t height;
    int32_t rowBytes;  // 0: packed
    std::vector<uint8_t> bytes;

    Frame(int32_t w, int32_t h, int32_t padBytes = 0)
        : width(w), height(h), rowBytes(padBytes ? w * 4 + padBytes : 0) {
        const size_t stride = static_cast<size_t>(w) * 4 + padBytes;
        // The buffer ends at the last pixel of the last row, so any read past the frame leaves the
        // allocation.
        bytes.assign(stride * (h - 1) + static_cast<size_t>(w) * 4, 255);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) Set(x, y, 0);
        }
    }
    size_t Stride() const { return rowBytes ? rowBytes : static_cast<size_t>(width) * 4; }
    void Set(int32_t x, int32_t y, uint8_t a) {
        bytes[y * Stride() + static_cast<size_t>(x) * 4] = a;
    }
    uint8_t At(int32_t x, int32_t y) const {
        return bytes[y * Stride() + static_cast<size_t>(x) * 4];
    }
    void Fill(int32_t x0, int32_t y0, int32_t w, int32_t h, uint8_t a = 255) {
        for (int32_t y = y0; y < y0 + h; ++y) {
            for (int32_t x = x0; x < x0 + w; ++x) Set(x, y, a);
        }
    }
    // Pixels whose index point lies inside the convex polygon (corners clockwise on screen).
    void FillConvex(const std::vector<Point2d>& poly, uint8_t a = 255) {
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                bool inside = true;
                for (size_t i = 0; i < poly.size() && inside; ++i) {
                    const Point2d& p = poly[i];
                    const Point2d& q = poly[(i + 1) % poly.size()];
                    // Inside a clockwise polygon on screen every edge's cross product is
                    // non-negative, and edge pixels count as inside.
                    inside = (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x) >= 0.0;
                }
                if (inside) Set(x, y, a);
            }
        }
    }
    int Detect(int32_t threshold, int32_t shape, DetectorResult* r,
               RectangularityHint* hint = nullptr) const {
        return DetectCorners(bytes.data(), width, height, rowBytes, threshold, shape, hint, r);
    }
};

// Fills every corner with 7 and sets found, so a test can tell whether DetectCorners overwrote or
// zeroed the record.
DetectorResult Garbage() {
    DetectorResult r;
    for (int i = 0; i < 4; ++i) r.x[i] = r.y[i] = 7.0;
    r.found = 1;
    return r;
}

void ExpectZeroed(const DetectorResult& r) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.x[i], 0.0) << i;
        EXPECT_EQ(r.y[i], 0.0) << i;
    }
    EXPECT_EQ(r.found, 0);
}

// Corners are compared in index order, so the reported order is checked too.
void ExpectCorners(const DetectorResult& r, const Quadrilateral& want, double tol = 0.0) {
    EXPECT_EQ(r.found, 1);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("corner " + std::to_string(i));
        EXPECT_NEAR(r.x[i], want.p[i].x, tol);
        EXPECT_NEAR(r.y[i], want.p[i].y, tol);
    }
}

// ---- Arguments and limits ----

TEST(DetectCorners, NullResultFails) {
    const Frame f(4, 4);
    // With no record to write to, the call returns 1.
    EXPECT_EQ(f.Detect(128, kTargetShapeRowExtent, nullptr), 1);
}

struct BadCallCase {
    const char* name;
    bool nullPixels;
    int32_t width;
    int32_t height;
    int32_t rowBytes;
    int32_t shape;
};

class BadCallTest : public testing::TestWithParam<BadCallCase> {};

TEST_P(BadCallTest, ReturnsOneWithZeroedRecord) {
    const BadCallCase& c = GetParam();
    Frame f(8, 8);
    f.Fill(2, 2, 4, 4);
    DetectorResult r = Garbage();
    // The pixels are a valid 8 by 8 frame holding a block, so only the argument named by each case
    // is bad.
    EXPECT_EQ(DetectCorners(c.nullPixels ? nullptr : f.bytes.data(), c.width, c.height, c.rowBytes,
                            128, c.shape, nullptr, &r),
              1);
    ExpectZeroed(r);
}

// Only shapes 0 and 1 are accepted. Row bytes of 28 are shorter than the 32 bytes of an 8-pixel
// row.
INSTANTIATE_TEST_SUITE_P(Cases, BadCallTest,
                         testing::Values(BadCallCase{"NullPixels", true, 8, 8, 0, 1},
                                         BadCallCase{"ZeroWidth", false, 0, 8, 0, 1},
                                         BadCallCase{"ZeroHeight", false, 8, 0, 0, 0},
                                         BadCallCase{"NegativeWidth", false, -8, 8, 0, 0},
                                         BadCallCase{"TargetShapeTwo", false, 8, 8, 0, 2},
                                         BadCallCase{"TargetShapeNegative", false, 8, 8, 0, -1},
                                         // Never read: the limit is checked first.
                                         BadCallCase{"OnePixelOverLimit", false, 8192, 8193, 0, 1},
                                         BadCallCase{"HugeWidth", false, 67108865, 1, 0, 0},
                                         BadCallCase{"RowBytesShorterThanRow", false, 8, 8, 28, 1},
                                         BadCallCase{"NegativeRowBytes", false, 8, 8, -32, 0}),
                         [](const testing::TestParamInfo<BadCallCase>& c) {
                             return std::string(c.param.name);
                         });

TEST(IsFrameTooLarge, SameLimitAsTheDetector) {
    // The limit is on the pixel count: 8192 * 8192 = 67108864 is allowed, and one more row or
    // column is not. Zero or negative sizes never count as too large here, and the largest int32
    // sizes are caught.
    EXPECT_FALSE(IsFrameTooLarge(8192, 8192));
    EXPECT_TRUE(IsFrameTooLarge(8192, 8193));
    EXPECT_TRUE(IsFrameTooLarge(67108865, 1));
    EXPECT_FALSE(IsFrameTooLarge(1, 67108864));
    EXPECT_FALSE(IsFrameTooLarge(0, 2147483647));
    EXPECT_FALSE(IsFrameTooLarge(-5, 2147483647));
    EXPECT_TRUE(IsFrameTooLarge(2147483647, 2147483647));
}

TEST(DetectCorners, FrameAtThePixelLimitIsAnalysed) {
    // One row of exactly 2^26 pixels in zero pages that stay untouched: with threshold 0 every
    // pixel is foreground and the row-extent shape reads only the row's two ends.
    constexpr int32_t kWidth = 67108864;
    constexpr size_t kBytes = size_t{kWidth} * 4;
    std::unique_ptr<uint8_t, decltype(&std::free)> px(static_cast<uint8_t*>(std::calloc(kBytes, 1)),
                                                      &std::free);
    ASSERT_TRUE(px);
    DetectorResult r = Garbage();
    ASSERT_EQ(DetectCorners(px.get(), kWidth, 1, 0, 0, kTargetShapeRowExtent, nullptr, &r), 0);
    // Corners sit at pixel centres: the first pixel gives 0.5 and the last kWidth - 0.5. A single
    // row makes the corners equal in pairs.
    ExpectCorners(r, {{{0.5, 0.5}, {0.5, 0.5}, {kWidth - 0.5, 0.5}, {kWidth - 0.5, 0.5}}});
}

// ---- Outcomes of both shapes ----

TEST(DetectCorners, RowExtentOfOpaqueRectangle) {
    Frame f(130, 90);
    f.Fill(10, 20, 100, 50);
    DetectorResult r = Garbage();
    ASSERT_EQ(f.Detect(128, kTargetShapeRowExtent, &r), 0);
    // The block covers columns 10 to 109 and rows 20 to 69, reported at those pixels' centres.
    ExpectCorners(r, {{{10.5, 20.5}, {109.5, 20.5}, {109.5, 69.5}, {10.5, 69.5}}});
}

TEST(DetectCorners, BoundaryOfOpaqueRectangleCarriesFitMargin) {
    Frame f(130, 90);
    f.Fill(10, 20, 100, 50);
    DetectorResult r = Garbage();
    RectangularityHint hint{0, 0};
    ASSERT_EQ(f.Detect(128, kTargetShapeBoundary, &r, &hint), 0);
    // The fit pushes each side out one pixel before the half-pixel shift, so column 10 becomes 9
    // and is reported as 9.5.
    ExpectCorners(r, {{{9.5, 19.5}, {110.5, 19.5}, {110.5, 70.5}, {9.5, 70.5}}}, 1e-9);
    EXPECT_EQ(hint.known, 1);
    EXPECT_EQ(hint.rectangular, 1);
}

struct OutcomeCase {
    const char* name;
    int32_t shape;
    int32_t threshold;
    std::vector<int32_t> rect;  // x, y, w, h of an opaque block, or empty
    // Expected return code, 0 also when nothing is found.
    int code;
    uint8_t found;
    Quadrilateral corners;
};

class OutcomeTest : public testing::TestWithParam<OutcomeCase> {};

TEST_P(OutcomeTest, GivesExpectedRecord) {
    const OutcomeCase& c = GetParam();
    Frame f(40, 30);
    if (!c.rect.empty()) f.Fill(c.rect[0], c.rect[1], c.rect[2], c.rect[3]);
    DetectorResult r = Garbage();
    ASSERT_EQ(f.Detect(c.threshold, c.shape, &r), c.code);
    if (!c.found) {
        ExpectZeroed(r);
        return;
    }
    ExpectCorners(r, c.corners, 1e-9);
}

const Quadrilateral kNone{};

// Code 0 with found 0 means a valid frame without foreground. The 8-pixel row at columns 2 to 9
// has a zero-height box and, like the single pixel, is not grown. With threshold 0 the whole 40 by
// 30 frame is foreground: row extent reports its pixel centres, while the boundary shape grows it
// to -1..40 by -1..30, giving -0.5 and 40.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutcomeTest,
    testing::Values(OutcomeCase{"RowExtentNoForeground", 1, 128, {}, 0, 0, kNone},
                    OutcomeCase{"BoundaryNoForeground", 0, 128, {}, 0, 0, kNone},
                    OutcomeCase{"ThresholdAboveAlphaRange", 1, 256, {0, 0, 40, 30}, 0, 0, kNone},
                    OutcomeCase{"RowExtentSinglePixel",
                                1,
                                128,
                                {3, 2, 1, 1},
                                0,
                                1,
                                {{{3.5, 2.5}, {3.5, 2.5}, {3.5, 2.5}, {3.5, 2.5}}}},
                    // The hull's box cannot be grown (zero sides), so it stays as it is.
                    OutcomeCase{"BoundarySinglePixel",
                                0,
                                128,
                                {3, 2, 1, 1},
                                0,
                                1,
                                {{{3.5, 2.5}, {3.5, 2.5}, {3.5, 2.5}, {3.5, 2.5}}}},
                    OutcomeCase{"BoundaryOneRow",
                                0,
                                128,
                                {2, 5, 8, 1},
                                0,
                                1,
                                {{{2.5, 5.5}, {2.5, 5.5}, {9.5, 5.5}, {9.5, 5.5}}}},
                    // Too few boundary points to fit: the hull's rectangle grown by one pixel.
                    OutcomeCase{"BoundarySmallBlockFallsBack",
                                0,
                                128,
                                {5, 5, 2, 2},
                                0,
                                1,
                                {{{4.5, 4.5}, {7.5, 4.5}, {7.5, 7.5}, {4.5, 7.5}}}},
                    OutcomeCase{"RowExtentThresholdZero",
                                1,
                                0,
                                {},
                                0,
                                1,
                                {{{0.5, 0.5}, {39.5, 0.5}, {39.5, 29.5}, {0.5, 29.5}}}},
                    OutcomeCase{"BoundaryThresholdZero",
                                0,
                                0,
                                {},
                                0,
                                1,
                                {{{-0.5, -0.5}, {40.5, -0.5}, {40.5, 30.5}, {-0.5, 30.5}}}}),
    [](const testing::TestParamInfo<OutcomeCase>& c) { return std::string(c.param.name); });

TEST(DetectCorners, RotatedQuadrilateralCornersInOrder) {
    Frame f(240, 200);
    const std::vector<Point2d> poly{{60, 40}, {190, 70}, {170, 170}, {40, 140}};
    // Both shapes must report the polygon's corners shifted to pixel centres, within 2 pixels, in
    // its clockwise order starting from (60, 40).
    f.FillConvex(poly);
    for (int32_t shape : {kTargetShapeBoundary, kTargetShapeRowExtent}) {
        SCOPED_TRACE("shape " + std::to_string(shape));
        DetectorResult r = Garbage();
        ASSERT_EQ(f.Detect(128, shape, &r), 0);
        ExpectCorners(r, {{{60.5, 40.5}, {190.5, 70.5}, {170.5, 170.5}, {40.5, 140.5}}}, 2.0);
    }
}

TEST(DetectCorners, RowExtentIgnoresHint) {
    Frame f(20, 20);
    f.Fill(2, 2, 10, 10);
    // The hint starts unknown but rectangular, and row extent must leave both flags as they are.
    RectangularityHint hint{0, 1};
    DetectorResult r;
    ASSERT_EQ(f.Detect(128, kTargetShapeRowExtent, &r, &hint), 0);
    EXPECT_EQ(hint.known, 0);
    EXPECT_EQ(hint.rectangular, 1);
}

// ---- Same corners from padded and packed rows; row extent against all foreground pixels ----

Frame RandomScene(uint32_t seed, int32_t w, int32_t h, int32_t pad) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Frame f(w, h, pad);
    // A 0.6 w by 0.4 h rectangle around a random centre is turned by an angle from 0 to 3.14159
    // radians and filled with alpha 200. The corners rotate a top-left, top-right, bottom-right,
    // bottom-left sequence, so the polygon stays clockwise for FillConvex.
    const double cx = w * (0.3 + 0.4 * u(rng)), cy = h * (0.3 + 0.4 * u(rng));
    const double a = u(rng) * 3.14159, rx = w * 0.3, ry = h * 0.2;
    const double c = std::cos(a), s = std::sin(a);
    f.FillConvex({{cx - c * rx + s * ry, cy - s * rx - c * ry},
                  {cx + c * rx + s * ry, cy + s * rx - c * ry},
                  {cx + c * rx - s * ry, cy + s * rx + c * ry},
                  {cx - c * rx - s * ry, cy - s * rx + c * ry}},
                 200);
    // Forty stray pixels of random alpha, some above and some below the threshold.
    for (int i = 0; i < 40; ++i) {
        f.Set(static_cast<int32_t>(u(rng) * w), static_cast<int32_t>(u(rng) * h),
              static_cast<uint8_t>(u(rng) * 255));
    }
    return f;
}

TEST(DetectCorners, PaddedRowsGiveSameCorners) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Frame packed = RandomScene(seed, 97, 71, 0);
        const Frame padded = RandomScene(seed, 97, 71, 32);
        for (int32_t shape : {kTargetShapeBoundary, kTargetShapeRowExtent}) {
            DetectorResult a = Garbage();
            DetectorResult b = Garbage();
            RectangularityHint ha{0, 0};
            RectangularityHint hb{0, 0};
            // Same seed and pixels, only the stride differs, so the corners must match to the bit.
            ASSERT_EQ(packed.Detect(128, shape, &a, &ha), padded.Detect(128, shape, &b, &hb));
            EXPECT_EQ(std::memcmp(a.x, b.x, sizeof a.x), 0);
            EXPECT_EQ(std::memcmp(a.y, b.y, sizeof a.y), 0);
            EXPECT_EQ(a.found, b.found);
            EXPECT_EQ(a.found, 1);
        }
    }
}

// Thin and collinear scenes, where the hull has fewer than three vertices or many collinear ones.
Frame ThinScene(uint32_t seed) {
    // Odd seeds use packed rows and even seeds 8 bytes of padding.
    Frame f(70, 50, seed % 2 ? 0 : 8);
    switch (seed % 5) {
        case 0:
            for (int i = 0; i < 40; ++i) f.Set(5 + i, 3 + i, 255);  // diagonal line
            break;
        case 1:
            f.Fill(9, 4, 1, 40);  // one column
            break;
        case 2:
            f.Fill(3, 7, 60, 1);  // one row
            f.Set(69, 7, 255);
            break;
        case 3:
            f.Set(0, 0, 255);  // two pixels only
            f.Set(69, 49, 255);
            break;
        default:
            for (int y = 0; y < 50; y += 7) f.Fill(10, y, 30, 1);  // same ends in many rows
            break;
    }
    return f;
}

TEST(DetectCorners, RowExtentEqualsDiameterQuadOfAllForeground) {
    for (uint32_t seed = 10; seed < 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Frame f =
            seed < 30 ? RandomScene(seed, 64 + seed, 50, seed % 3 ? 0 : 12) : ThinScene(seed);
        // At 201 the alpha-200 rectangle drops out of the random scenes, leaving only stray
        // pixels, possibly none.
        for (int32_t threshold : {1, 100, 201}) {
            PointList all;
            for (int32_t y = 0; y < f.height; ++y) {
                for (int32_t x = 0; x < f.width; ++x) {
                    // Every foreground pixel is collected, connected or not, since the expected
                    // corners come from all of them.
                    if (f.At(x, y) >= threshold) all.push_back({double(x), double(y)});
                }
            }
            DetectorResult r = Garbage();
            ASSERT_EQ(f.Detect(threshold, kTargetShapeRowExtent, &r), 0);
            if (all.empty()) {
                ExpectZeroed(r);
                continue;
            }
            PointList hull;
            // The hull of all pixels equals the hull of each row's two end pixels, because every
            // pixel in a row lies between them. This is how reading only row ends can match
            // exactly.
            ConvexHull(all, hull);
            Quadrilateral q;
            ASSERT_TRUE(DiameterQuad(hull, q));
            OrderCorners(q);
            for (Point2d& p : q.p) p = {p.x + 0.5, p.y + 0.5};
            ExpectCorners(r, q);
        }
    }
}

TEST(DetectCorners, BoundaryShapeFollowsItsSteps) {
    // The shape spelled out: trace, hull of a sorted copy, fit, check, else the grown rectangle.
    for (uint32_t seed = 40; seed < 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Frame f = seed < 55 ? RandomScene(seed, 90, 70, 0) : ThinScene(seed);
        RectangularityHint hintA{0, 0};
        RectangularityHint hintB{0, 0};
        DetectorResult r = Garbage();
        ASSERT_EQ(f.Detect(128, kTargetShapeBoundary, &r, &hintA), 0);

        Quadrilateral q;
        // The reference takes the row length in pixels, so the byte stride is divided by 4.
        ASSERT_TRUE(reference::RectangleSeededShape(f.bytes.data(), f.width, f.height,
                                                    static_cast<uint32_t>(f.Stride() / 4), 128,
                                                    &hintB, q));
        for (Point2d& p : q.p) p = {p.x + 0.5, p.y + 0.5};
        ExpectCorners(r, q);
        EXPECT_EQ(hintA.known, hintB.known);
        EXPECT_EQ(hintA.rectangular, hintB.rectangular);
    }
}

// ---- Out of memory anywhere inside: return 1, zeroed record, nothing left allocated ----

class OutOfMemoryTest : public testing::TestWithParam<int32_t> {};

TEST_P(OutOfMemoryTest, EveryAllocationFailureIsContained) {
    const int32_t shape = GetParam();
    const Frame f = RandomScene(3, 120, 90, 16);
    DetectorResult clean = Garbage();
    uint64_t count = 0;
    {
        // The first run counts the allocations of a clean call and checks that all were freed.
        test::AllocationWatch watch;
        ASSERT_EQ(f.Detect(128, shape, &clean), 0);
        count = watch.allocations();
        ASSERT_EQ(watch.outstanding(), 0);
    }
    ASSERT_EQ(clean.found, 1);
    // Row extent: point list and hull. Boundary: visited map, fill stack, contours, records,
    // output, the sorted copy, the hull and the fit's lists.
    EXPECT_GE(count, shape == kTargetShapeRowExtent ? 2u : 8u);
    for (uint64_t n = 1; n <= count; ++n) {
        SCOPED_TRACE("failing allocation " + std::to_string(n));
        DetectorResult r = Garbage();
        int rc = 0;
        bool failed = false;
        int64_t outstanding = 0;
        {
            // Allocation number n fails. The watch must see that failure, the call must return 1
            // with a zeroed record, and nothing may stay allocated.
            test::AllocationWatch watch(n);
            rc = f.Detect(128, shape, &r);
            failed = watch.failed();
            outstanding = watch.outstanding();
        }
        EXPECT_TRUE(failed);
        EXPECT_EQ(rc, 1);
        ExpectZeroed(r);
        EXPECT_EQ(outstanding, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, OutOfMemoryTest,
                         testing::Values(kTargetShapeBoundary, kTargetShapeRowExtent),
                         [](const testing::TestParamInfo<int32_t>& c) {
                             return c.param == kTargetShapeBoundary ? std::string("Boundary")
                                                                    : std::string("RowExtent");
                         });

}  // namespace
}  // namespace tfx
