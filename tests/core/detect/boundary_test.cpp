/*
 * Tests ExtractBoundary, which scans an alpha channel for 8-connected foreground regions and
 * traces the outer contour of each. It returns the contours of the largest region and of the
 * regions grouped with it. ReferenceExtract does the same work one plain step at a time:
 * Moore-neighbour tracing from the first unvisited foreground pixel in raster order, a flood fill
 * to count pixels, a cap of sixteen kept regions, a stable sort by size and up to four grouping
 * passes. Fixed shapes pin exact contours and grouping rules, and random frames must give the
 * reference's code and points under default and reduced limits.
 */
#include "core/detect/boundary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace tfx {
namespace {

// A frame of 4-byte pixels, alpha in byte 0. Padding pixels and colour bytes are opaque so a read
// outside the picture shows up as foreground.
struct Frame {
    int32_t width = 0;
    int32_t height = 0;
    // Pixels from the start of one row to the start of the next, width plus padding.
    uint32_t rowPixels = 0;
    std::vector<uint8_t> bytes;

    Frame(int32_t w, int32_t h, uint32_t pad = 0) : width(w), height(h), rowPixels(w + pad) {
        // The last row ends at its last pixel, so reading past the frame leaves the allocation.
        bytes.assign((static_cast<size_t>(rowPixels) * (h - 1) + w) * 4, 255);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) Set(x, y, 0);
        }
    }
    void Set(int32_t x, int32_t y, uint8_t a) {
        bytes[(static_cast<size_t>(y) * rowPixels + x) * 4] = a;
    }
    uint8_t At(int32_t x, int32_t y) const {
        return bytes[(static_cast<size_t>(y) * rowPixels + x) * 4];
    }
    void Fill(int32_t x0, int32_t y0, int32_t w, int32_t h, uint8_t a = 255) {
        for (int32_t y = y0; y < y0 + h; ++y) {
            for (int32_t x = x0; x < x0 + w; ++x) Set(x, y, a);
        }
    }
};

// Width comes from the first line of art. '#' becomes alpha 255 and any other character 0.
Frame FromArt(const std::vector<std::string>& art) {
    Frame f(static_cast<int32_t>(art[0].size()), static_cast<int32_t>(art.size()));
    for (int32_t y = 0; y < f.height; ++y) {
        for (int32_t x = 0; x < f.width; ++x) f.Set(x, y, art[y][x] == '#' ? 255 : 0);
    }
    return f;
}

int32_t Extract(const Frame& f, int32_t threshold, PointList& out) {
    return ExtractBoundary(f.bytes.data(), f.width, f.height, f.rowPixels, threshold, out);
}

// ---- The extraction written out step by step, as the reference for the optimised one ----

constexpr int kDx[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
// Neighbour offsets: index 0 is west and each next index is one step clockwise on screen with y
// growing downwards, giving W, NW, N, NE, E, SE, S, SW.
constexpr int kDy[8] = {0, -1, -1, -1, 0, 1, 1, 1};

// One region: its contour in traced order, the pixel count from the flood fill, and the bounding
// box of the contour points, used for a quick distance check.
struct RefComponent {
    PointList points;
    uint64_t pixelCount;
    double minX, minY, maxX, maxY;
};

// Returns 0 with the grouped contours, 1 when no pixel reaches the threshold, or 2 as soon as any
// single contour grows past maxContour. out is cleared first and filled only at the end, so it
// stays empty on both failures.
int32_t ReferenceExtract(const Frame& f, int32_t threshold, uint64_t maxContour, PointList& out) {
    out.clear();
    const int32_t w = f.width;
    const int32_t h = f.height;
    // A pixel is foreground when it lies inside the frame and its alpha is at least threshold;
    // anything outside counts as background.
    auto fg = [&](int64_t x, int64_t y) {
        return x >= 0 && y >= 0 && x < w && y < h && static_cast<int32_t>(f.At(x, y)) >= threshold;
    };
    // Only the flood fill sets this map, never the tracer, so each region is traced once, from its
    // first pixel in raster order.
    std::vector<uint8_t> visited(static_cast<size_t>(w) * h, 0);
    // A hard bound on tracing steps, so the loop ends even if neither stop rule fires.
    const uint64_t stepLimit = 4ull * w * h + 16;
    std::vector<RefComponent> comps;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // The first unvisited foreground pixel in raster order has a background west
            // neighbour. A foreground one would have been scanned first, and its fill would
            // already have reached this pixel.
            if (!fg(x, y) || visited[static_cast<size_t>(y) * w + x]) continue;
            PointList contour{{double(x), double(y)}};
            // Tracing starts with the backtrack pixel b at that west neighbour, which is
            // background by the rule above.
            int64_t px = x, py = y, bx = x - 1, by = y;
            int first = -1;
            for (uint64_t step = 0; step < stepLimit; ++step) {
                // d0 is the direction from the current pixel to the backtrack pixel.
                int d0 = 0;
                for (int d = 0; d < 8; ++d) {
                    if (px + kDx[d] == bx && py + kDy[d] == by) {
                        d0 = d;
                        break;
                    }
                }
                int dir = -1;
                // Search clockwise from just past the backtrack for the first foreground
                // neighbour. Finding none means an isolated pixel, whose contour is the start
                // alone.
                for (int k = 1; k <= 8; ++k) {
                    const int i = (d0 + k) % 8;
                    if (fg(px + kDx[i], py + kDy[i])) {
                        dir = i;
                        break;
                    }
                }
                if (dir < 0) break;
                // The trace stops at the start when it would leave in its first direction again.
                // For "###" it returns to (0, 0), records it, and stops before setting off east
                // again, so the start appears twice.
                if (px == x && py == y) {
                    if (first < 0) {
                        first = dir;
                    } else if (dir == first) {
                        break;
                    }
                }
                // The new backtrack is the neighbour checked just before the chosen one, which the
                // search found to be background.
                bx = px + kDx[(dir + 7) % 8];
                by = py + kDy[(dir + 7) % 8];
                px += kDx[dir];
                py += kDy[dir];
                // Arriving at the start with the original west backtrack also closes the loop,
                // without recording the start again. In the 2 by 2 block the step north from (0,
                // 1) leaves the backtrack at (-1, 0).
                if (px == x && py == y && bx == x - 1 && by == y) break;
                contour.push_back({double(px), double(py)});
                // The limit applies to each contour while it is traced, before the region's size
                // is known. So a region that would later be dropped still fails the whole call.
                if (contour.size() > maxContour) return 2;
            }
            // An explicit stack fills the 8-connected region. Pixels are marked when pushed, so
            // none is counted twice.
            std::vector<uint64_t> stack{static_cast<uint64_t>(y) * w + x};
            visited[stack[0]] = 1;
            uint64_t count = 0;
            while (!stack.empty()) {
                const uint64_t l = stack.back();
                stack.pop_back();
                ++count;
                const int64_t cx = l % w, cy = l / w;
                for (int d = 0; d < 8; ++d) {
                    const int64_t nx = cx + kDx[d], ny = cy + kDy[d];
                    if (fg(nx, ny) && !visited[ny * w + nx]) {
                        visited[ny * w + nx] = 1;
                        stack.push_back(ny * w + nx);
                    }
                }
            }
            RefComponent c{contour, count, contour[0].x, contour[0].y, contour[0].x, contour[0].y};
            for (const Point2d& p : contour) {
                c.minX = std::min(c.minX, p.x);
                c.minY = std::min(c.minY, p.y);
                c.maxX = std::max(c.maxX, p.x);
                c.maxY = std::max(c.maxY, p.y);
            }
            comps.push_back(c);
            // At most sixteen regions are kept, and a seventeenth evicts the smallest. The '<='
            // makes the last one found go when sizes are equal.
            if (comps.size() > 16) {
                size_t drop = 0;
                for (size_t i = 1; i < comps.size(); ++i) {
                    if (comps[i].pixelCount <= comps[drop].pixelCount) drop = i;
                }
                comps.erase(comps.begin() + drop);
            }
        }
    }
    if (comps.empty()) return 1;
    // Largest first. The stable sort keeps raster discovery order among equal sizes.
    std::stable_sort(comps.begin(), comps.end(), [](const RefComponent& a, const RefComponent& b) {
        return a.pixelCount > b.pixelCount;
    });
    const size_t n = comps.size();
    // Only the largest region starts selected; the rest of the array is zero.
    uint8_t flag[16] = {1};
    const double c0 = static_cast<double>(comps[0].pixelCount);
    // For a 30 by 30 block c0 = 900, so reach is 9 pixels and the size floor 0.1 * c0 is 90
    // pixels.
    const double reach = 0.3 * std::sqrt(c0);
    // A region selected earlier in the list during a pass can pull in a later one in the same
    // pass, but not the other way round. So a chain whose links lie in reverse list order gains
    // one link per pass, and at most four in all.
    for (int pass = 0; pass < 4 && n > 1; ++pass) {
        int added = 0;
        for (size_t i = 1; i < n; ++i) {
            if (flag[i] || 0.1 * c0 > static_cast<double>(comps[i].pixelCount)) continue;
            for (size_t k = 0; k < n && !flag[i]; ++k) {
                if (!flag[k] || k == i) continue;
                // The gap between bounding boxes is a lower bound on the distance between any two
                // contour points, so a gap beyond reach skips the pairwise check.
                const double gx = std::max(
                    0.0, std::max(comps[i].minX - comps[k].maxX, comps[k].minX - comps[i].maxX));
                const double gy = std::max(
                    0.0, std::max(comps[i].minY - comps[k].maxY, comps[k].minY - comps[i].maxY));
                if (std::sqrt(gx * gx + gy * gy) > reach) continue;
                // Each pair is tested on squared distance against reach squared, so no square root
                // is taken per pair.
                for (const Point2d& a : comps[k].points) {
                    for (const Point2d& b : comps[i].points) {
                        if (!flag[i] && (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) <=
                                            reach * reach) {
                            flag[i] = 1;
                            ++added;
                        }
                    }
                }
            }
        }
        if (added == 0) break;
    }
    // The selected contours are concatenated in size order, largest first.
    for (size_t i = 0; i < n; ++i) {
        if (flag[i]) out.insert(out.end(), comps[i].points.begin(), comps[i].points.end());
    }
    return 0;
}

// Stops at the first mismatching point and reports both positions.
void ExpectSamePoints(const PointList& got, const PointList& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        if (got[i].x != want[i].x || got[i].y != want[i].y) {
            FAIL() << "point " << i << ": (" << got[i].x << ", " << got[i].y << ") instead of ("
                   << want[i].x << ", " << want[i].y << ")";
        }
    }
}

bool Contains(const PointList& pts, double x, double y) {
    return std::any_of(pts.begin(), pts.end(),
                       [&](const Point2d& p) { return p.x == x && p.y == y; });
}

// ---- Traced shapes ----

struct ShapeCase {
    const char* name;
    std::vector<std::string> art;
    PointList contour;
};

class TraceShapeTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(TraceShapeTest, GivesContourInTracedOrder) {
    const Frame f = FromArt(GetParam().art);
    // The dummy point shows that the output is replaced, not appended to.
    PointList out{{-1, -1}};
    ASSERT_EQ(Extract(f, 128, out), kBoundaryFound);
    ExpectSamePoints(out, GetParam().contour);
}

// Contours start at the first foreground pixel in raster order. Thin parts are walked out and
// back, so their pixels appear twice.
INSTANTIATE_TEST_SUITE_P(
    Cases, TraceShapeTest,
    testing::Values(
        ShapeCase{"SinglePixel", {"#.", ".."}, {{0, 0}}},
        ShapeCase{
            "HorizontalRunRepeatsStart", {"###", "..."}, {{0, 0}, {1, 0}, {2, 0}, {1, 0}, {0, 0}}},
        ShapeCase{"VerticalRun", {"#.", "#.", "#."}, {{0, 0}, {0, 1}, {0, 2}, {0, 1}}},
        ShapeCase{"Block2x2", {"##", "##"}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        ShapeCase{"Block3x3",
                  {"###", "###", "###"},
                  {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}},
        ShapeCase{"RingHoleNotTraced",
                  {"###", "#.#", "###"},
                  {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}},
        ShapeCase{"UShapeCutsDiagonally",
                  {"#.#", "#.#", "###"},
                  {{0, 0}, {0, 1}, {1, 2}, {2, 1}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}},
        ShapeCase{"DiagonalPairAwayFromEdge",
                  {"....", ".#..", "..#.", "...."},
                  {{1, 1}, {2, 2}, {1, 1}}}),
    [](const testing::TestParamInfo<ShapeCase>& c) { return std::string(c.param.name); });

TEST(ExtractBoundary, ThresholdIsInclusive) {
    // Column 1 has alpha 99 and column 2 has 100. Threshold 100 keeps only column 2, 101 keeps
    // none, and 99 keeps both, traced out and back.
    Frame f(4, 1);
    f.Set(1, 0, 99);
    f.Set(2, 0, 100);
    PointList out;
    ASSERT_EQ(Extract(f, 100, out), kBoundaryFound);
    ExpectSamePoints(out, {{2, 0}});
    ASSERT_EQ(Extract(f, 101, out), kBoundaryNoForeground);
    ASSERT_EQ(Extract(f, 99, out), kBoundaryFound);
    ExpectSamePoints(out, {{1, 0}, {2, 0}, {1, 0}});
}

TEST(ExtractBoundary, ThresholdOutsideAlphaRange) {
    Frame f(2, 2);
    PointList out;
    // Threshold 0 accepts alpha 0 as well. 256 is above any byte, so even a fully opaque frame has
    // no foreground.
    ASSERT_EQ(Extract(f, 0, out), kBoundaryFound);  // everything is foreground
    ExpectSamePoints(out, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    f.Fill(0, 0, 2, 2, 255);
    ASSERT_EQ(Extract(f, 256, out), kBoundaryNoForeground);
}

TEST(ExtractBoundary, NoForegroundEmptiesOutput) {
    const Frame f(5, 4);
    PointList out{{1, 2}, {3, 4}};
    EXPECT_EQ(Extract(f, 1, out), kBoundaryNoForeground);
    EXPECT_TRUE(out.empty());
    out = {{1, 2}};
    // Zero width finds no foreground and still clears out.
    EXPECT_EQ(ExtractBoundary(f.bytes.data(), 0, 4, 5, 1, out), kBoundaryNoForeground);
    EXPECT_TRUE(out.empty());
}

TEST(ExtractBoundary, ContourLimitStopsTheCall) {
    Frame f(6, 6);
    f.Fill(1, 1, 4, 4);  // a 4 x 4 block traces 12 points
    detail::BoundaryLimits limits = detail::DefaultBoundaryLimits();
    EXPECT_EQ(limits.maxContourPoints, 16777216u);
    PointList out{{9, 9}};
    // A contour of exactly the limit passes. Lowering the limit by one stops the call and leaves
    // out empty.
    limits.maxContourPoints = 12;
    EXPECT_EQ(detail::ExtractBoundaryWithLimits(f.bytes.data(), 6, 6, 6, 1, limits, out),
              kBoundaryFound);
    EXPECT_EQ(out.size(), 12u);
    limits.maxContourPoints = 11;
    EXPECT_EQ(detail::ExtractBoundaryWithLimits(f.bytes.data(), 6, 6, 6, 1, limits, out),
              kBoundaryTooLong);
    EXPECT_TRUE(out.empty());
}

TEST(ExtractBoundary, DroppedRegionStillHitsContourLimit) {
    // Sixteen 3 x 3 blocks (8 contour points each), then an 8-pixel line (15 points) that is
    // smaller than all of them and dropped at once: its trace still counts against the limit.
    Frame f(64, 6);
    for (int i = 0; i < 16; ++i) f.Fill(i * 4, 0, 3, 3);
    f.Fill(0, 5, 8, 1);
    detail::BoundaryLimits limits = detail::DefaultBoundaryLimits();
    // Each 3 by 3 block's 8 points fit under 14; only the line's 15 exceed it.
    limits.maxContourPoints = 14;
    limits.traceDroppedFrom = 1;
    PointList out;
    EXPECT_EQ(detail::ExtractBoundaryWithLimits(f.bytes.data(), 64, 6, 64, 1, limits, out),
              kBoundaryTooLong);
    PointList ref;
    // The reference fails too, because it checks each contour as it is traced.
    EXPECT_EQ(ReferenceExtract(f, 1, 14, ref), kBoundaryTooLong);
}

// ---- Grouping of several regions ----

struct ReachCase {
    const char* name;
    int32_t gapColumns;  // columns from the large block's right contour to the small block's left
    int32_t smallSide;
    // Whether the small block's top-left pixel, the first point of its contour, must appear in the
    // output.
    bool grouped;
};

class GroupingReachTest : public testing::TestWithParam<ReachCase> {};

TEST_P(GroupingReachTest, SmallBlockJoinsOnlyWithinReachAndSize) {
    // 30 x 30 block: reach 0.3 * sqrt(900) = 9 pixels, minimum size 90 pixels.
    const ReachCase& c = GetParam();
    Frame f(80, 40);
    f.Fill(0, 0, 30, 30);
    // The large block's right contour is column 29, so the small block starts gapColumns further
    // right.
    const int32_t sx = 29 + c.gapColumns;
    f.Fill(sx, 5, c.smallSide, c.smallSide);
    PointList out;
    ASSERT_EQ(Extract(f, 128, out), kBoundaryFound);
    EXPECT_EQ(Contains(out, sx, 5), c.grouped);
    EXPECT_EQ(out.front().x, 0);  // the large block's contour comes first
    EXPECT_EQ(out.front().y, 0);
}

// At 9 columns the distance equals reach and is accepted; at 10 it exceeds it. The 9 by 9 block
// has 81 pixels, under the 90-pixel floor, however close it is.
INSTANTIATE_TEST_SUITE_P(Cases, GroupingReachTest,
                         testing::Values(ReachCase{"NineColumnsAway", 9, 10, true},
                                         ReachCase{"TenColumnsAway", 10, 10, false},
                                         ReachCase{"TooSmallThoughClose", 2, 9, false}),
                         [](const testing::TestParamInfo<ReachCase>& c) {
                             return std::string(c.param.name);
                         });

TEST(ExtractBoundary, RegionInsideARingMeasuresToTheOuterContour) {
    // A ring 10 pixels thick (7600 pixels: reach 26.2, minimum size 760) around a 40 x 40 block.
    // The hole is not traced, so only the distance to the ring's outer contour counts.
    for (int32_t bx : {80, 12, 30}) {
        SCOPED_TRACE("block at " + std::to_string(bx));
        Frame f(200, 200);
        f.Fill(0, 0, 200, 200);
        f.Fill(10, 10, 180, 180, 0);
        f.Fill(bx, 80, 40, 40);
        PointList out;
        ASSERT_EQ(Extract(f, 128, out), kBoundaryFound);
        EXPECT_EQ(Contains(out, bx, 80), bx <= 26);
        PointList ref;
        ASSERT_EQ(ReferenceExtract(f, 128, 16777216, ref), 0);
        // The reference must give the same points in the same order.
        ExpectSamePoints(out, ref);
    }
}

TEST(ExtractBoundary, ChainInReverseListOrderFollowedForFourPasses) {
    // Five links, each 16 columns from the previous one and larger than it: every pass adds only
    // the next link, so the fifth is never reached.
    Frame f(480, 40);
    f.Fill(0, 0, 100, 40);  // 4000 pixels: reach 18.97, minimum size 400
    int32_t x = 100 + 15;
    std::vector<int32_t> starts;
    // Link i is 40 + 4i by 20 pixels, from 800 to 1120, all above the 400 floor. Sorting by size
    // puts the last link first, so each pass can reach only the link next to the ones already
    // chosen.
    for (int i = 0; i < 5; ++i) {
        const int32_t w = 40 + 4 * i;
        f.Fill(x, 10, w, 20);
        starts.push_back(x);
        x += w + 15;
    }
    PointList out;
    ASSERT_EQ(Extract(f, 128, out), kBoundaryFound);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Contains(out, starts[i], 10)) << i;
    EXPECT_FALSE(Contains(out, starts[4], 10));
    PointList ref;
    ASSERT_EQ(ReferenceExtract(f, 128, 16777216, ref), 0);
    ExpectSamePoints(out, ref);
}

TEST(ExtractBoundary, SeventeenthRegionDropsSmallestFoundLast) {
    // A 450 x 2 bar and sixteen 10 x 10 blocks below it, all within reach of the bar.
    Frame f(200, 14);
    f.Fill(0, 0, 200, 2);  // 400 pixels: reach 6, minimum size 40
    // The blocks span rows 3 to 12, two rows below the bar's bottom row 1 and inside reach 6. Each
    // has 100 pixels, and 2 empty columns keep neighbouring blocks apart.
    for (int i = 0; i < 16; ++i) f.Fill(i * 12, 3, 10, 10);
    PointList out;
    ASSERT_EQ(Extract(f, 128, out), kBoundaryFound);
    // The bar and sixteen blocks make seventeen regions. With all blocks at 100 pixels, the last
    // block found is evicted.
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(Contains(out, i * 12, 3)) << i;
    EXPECT_FALSE(Contains(out, 15 * 12, 3));  // equal smallest: the one found last goes

    // A smaller block found early is the one dropped instead.
    f.Fill(0, 12, 10, 1, 0);
    ASSERT_EQ(Extract(f, 128, out), kBoundaryFound);
    EXPECT_FALSE(Contains(out, 0, 3));
    for (int i = 1; i < 16; ++i) EXPECT_TRUE(Contains(out, i * 12, 3)) << i;
}

TEST(ExtractBoundary, EqualRegionsKeepRasterOrder) {
    // Two 10 x 10 blocks (reach 3) three columns apart; the right one starts on a higher row.
    Frame f(22, 12);
    // The right block's first pixel (12, 0) precedes the left block's (0, 2) in raster order, so
    // the stable sort keeps it first. Each 10 by 10 contour has 36 points, and the 3-column gap
    // equals reach, so both are kept: 72 points, the second starting at index 36.
    f.Fill(12, 0, 10, 10);
    f.Fill(0, 2, 10, 10);
    PointList out;
    ASSERT_EQ(Extract(f, 128, out), kBoundaryFound);
    ASSERT_EQ(out.size(), 72u);
    EXPECT_EQ(out[0].x, 12);
    EXPECT_EQ(out[0].y, 0);
    EXPECT_EQ(out[36].x, 0);
    EXPECT_EQ(out[36].y, 2);
}

// ---- Same result as the reference on random frames, whatever the working limits ----

enum class Pattern { kNoise, kBlobs, kCheckerboard, kGrid };

struct RandomCase {
    const char* name;
    Pattern pattern;
    int32_t width;
    int32_t height;
    double density;
    uint32_t pad;
    uint64_t maxContour;  // 0: default
};

class MatchesReferenceTest : public testing::TestWithParam<RandomCase> {};

// rng is shared across rounds, so each round draws a new frame from the same seeded sequence.
Frame MakeFrame(const RandomCase& c, std::mt19937& rng) {
    Frame f(c.width, c.height, c.pad);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::uniform_int_distribution<int> alpha(0, 255);
    switch (c.pattern) {
        case Pattern::kNoise:
            for (int32_t y = 0; y < c.height; ++y) {
                for (int32_t x = 0; x < c.width; ++x) {
                    // OR with 128 keeps every chosen alpha at or above the threshold of 128 while
                    // still varying the value.
                    f.Set(x, y, u(rng) < c.density ? static_cast<uint8_t>(alpha(rng) | 128) : 0);
                }
            }
            break;
        case Pattern::kBlobs:
            for (int i = 0; i < 12; ++i) {
                const double cx = u(rng) * c.width, cy = u(rng) * c.height;
                const double r = 2 + u(rng) * c.width * 0.25;
                for (int32_t y = 0; y < c.height; ++y) {
                    for (int32_t x = 0; x < c.width; ++x) {
                        const double d = std::hypot(x - cx, y - cy);
                        // Each of twelve disks sets pixels to 200 with probability 1 - density /
                        // 10, leaving pinholes.
                        if (d < r && u(rng) > c.density * 0.1) f.Set(x, y, 200);
                    }
                }
            }
            break;
        case Pattern::kCheckerboard:
            for (int32_t y = 0; y < c.height; ++y) {
                // Pixels touch only diagonally, so the whole board is one 8-connected region with
                // a long contour.
                for (int32_t x = 0; x < c.width; ++x) f.Set(x, y, (x + y) % 2 == 0 ? 255 : 0);
            }
            break;
        case Pattern::kGrid:
            for (int32_t y = 0; y < c.height; y += 2) {
                for (int32_t x = 0; x < c.width; x += 2) {
                    // Set pixels sit on even coordinates and never touch, so each is a
                    // single-point region, far more than the sixteen kept.
                    if (u(rng) < c.density) f.Set(x, y, 255);
                }
            }
            break;
    }
    return f;
}

TEST_P(MatchesReferenceTest, SameCodeAndPoints) {
    const RandomCase& c = GetParam();
    std::mt19937 rng(1234);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const Frame f = MakeFrame(c, rng);
        detail::BoundaryLimits limits = detail::DefaultBoundaryLimits();
        // The reduced limits go to both calls, so the optimised code must fail or succeed exactly
        // where the reference does.
        if (c.maxContour) {
            limits.maxContourPoints = c.maxContour;
            limits.traceDroppedFrom = c.maxContour / 8;
        }
        PointList out;
        const int32_t code = detail::ExtractBoundaryWithLimits(f.bytes.data(), f.width, f.height,
                                                               f.rowPixels, 128, limits, out);
        PointList ref;
        const int32_t refCode = ReferenceExtract(f, 128, limits.maxContourPoints, ref);
        ASSERT_EQ(code, refCode);
        ExpectSamePoints(out, ref);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchesReferenceTest,
    testing::Values(RandomCase{"SparseNoise", Pattern::kNoise, 61, 47, 0.2, 0, 0},
                    RandomCase{"DenseNoisePadded", Pattern::kNoise, 70, 33, 0.5, 9, 0},
                    RandomCase{"NoiseNearPercolation", Pattern::kNoise, 64, 64, 0.42, 3, 0},
                    RandomCase{"NoiseWideRows", Pattern::kNoise, 131, 40, 0.45, 0, 0},
                    RandomCase{"NoiseShortContours", Pattern::kNoise, 90, 70, 0.35, 0, 48},
                    RandomCase{"BlobsShortContours", Pattern::kBlobs, 80, 60, 0.3, 0, 200},
                    RandomCase{"Blobs", Pattern::kBlobs, 150, 100, 0.2, 5, 0},
                    RandomCase{"WideBlobs", Pattern::kBlobs, 300, 20, 0.1, 1, 0},
                    RandomCase{"Checkerboard", Pattern::kCheckerboard, 97, 64, 0, 0, 0},
                    RandomCase{"IsolatedPixels", Pattern::kGrid, 80, 80, 0.8, 0, 0}),
    [](const testing::TestParamInfo<RandomCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace tfx
