// The block tests behind every row search: each form must agree with reading the alpha bytes one
// by one, at the threshold's edges and for thresholds clamped to 0 and 256. And the check of a
// frame's arguments in front of every read.
#include "core/detect/alpha_scan.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

namespace tfx {
namespace {

using Block = std::array<uint8_t, 4 * detail::kBlockPixels>;

struct Truth {
    bool any = false;
    bool all = true;
};

Truth Read(const Block& block, int32_t threshold) {
    Truth truth;
    for (int i = 0; i < detail::kBlockPixels; ++i) {
        const bool fg = block[4 * i] >= threshold;
        truth.any = truth.any || fg;
        truth.all = truth.all && fg;
    }
    return truth;
}

// Blocks whose alphas sit on and beside the threshold, with colour bytes that would fool a test
// reading more than the alpha byte: all 255 below the threshold, all 0 above it.
Block MakeBlock(std::mt19937& random, int32_t threshold, int shape) {
    Block block{};
    std::uniform_int_distribution<int> offset(-1, 0);
    for (int i = 0; i < detail::kBlockPixels; ++i) {
        int alpha = threshold + offset(random);
        if (shape == 1) alpha = threshold;      // every pixel exactly at the threshold
        if (shape == 2) alpha = threshold - 1;  // every pixel just below
        if (shape == 3 && i == detail::kBlockPixels - 1) alpha = threshold - 1;  // one below, last
        if (shape == 4) alpha = i == 17 ? threshold : threshold - 1;             // one above
        alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
        block[4 * i] = static_cast<uint8_t>(alpha);
        const uint8_t colour = alpha >= threshold ? 0 : 255;
        block[4 * i + 1] = block[4 * i + 2] = block[4 * i + 3] = colour;
    }
    return block;
}

class BlockTest : public ::testing::TestWithParam<int32_t> {};

TEST_P(BlockTest, EveryFormAgreesWithTheBytes) {
    const int32_t threshold = GetParam();
    std::mt19937 random(static_cast<uint32_t>(threshold) + 1u);
    for (int round = 0; round < 200; ++round) {
        const Block block = MakeBlock(random, threshold, round % 5);
        const Truth truth = Read(block, threshold);
        EXPECT_EQ(detail::BlockAnyFgPortable(block.data(), threshold), truth.any);
        EXPECT_EQ(detail::BlockAllFgPortable(block.data(), threshold), truth.all);
#if defined(__SSE2__)
        EXPECT_EQ(detail::BlockAnyFgSse2(block.data(), threshold), truth.any);
        EXPECT_EQ(detail::BlockAllFgSse2(block.data(), threshold), truth.all);
#endif
        if (::testing::Test::HasFailure()) break;
    }
}

INSTANTIATE_TEST_SUITE_P(Thresholds, BlockTest, ::testing::Values(0, 1, 2, 127, 128, 255, 256));

// The one check both the detector and the refinement read a frame through.
struct FrameCase {
    const char* name;
    bool nullPixels;
    int32_t width;
    int32_t height;
    int32_t rowBytes;
    uint32_t rowPixels;  // 0: refused
};

class FrameCheckTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameCheckTest, OpensOnlyAFrameItCanRead) {
    const FrameCase& c = GetParam();
    const uint8_t byte = 0;
    const std::optional<AlphaPlane> alpha =
        AlphaPlane::OfFrame(c.nullPixels ? nullptr : &byte, c.width, c.height, c.rowBytes, 16);
    ASSERT_EQ(alpha.has_value(), c.rowPixels != 0);
    if (alpha) {
        EXPECT_EQ(alpha->rowPixels(), c.rowPixels);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameCheckTest,
                         ::testing::Values(FrameCase{"Packed", false, 8, 8, 0, 8},
                                           FrameCase{"Padded", false, 8, 8, 40, 10},
                                           // A row's bytes beyond whole pixels are padding.
                                           FrameCase{"PaddedByOddBytes", false, 8, 8, 35, 8},
                                           FrameCase{"NullPixels", true, 8, 8, 0, 0},
                                           FrameCase{"ZeroWidth", false, 0, 8, 0, 0},
                                           FrameCase{"NegativeHeight", false, 8, -1, 0, 0},
                                           FrameCase{"AtTheLimit", false, 8192, 8192, 0, 8192},
                                           FrameCase{"OverTheLimit", false, 8192, 8193, 0, 0},
                                           FrameCase{"RowShorterThanAFrameRow", false, 8, 8, 31, 0},
                                           FrameCase{"NegativeRowBytes", false, 8, 8, -32, 0}),
                         [](const ::testing::TestParamInfo<FrameCase>& c) {
                             return std::string(c.param.name);
                         });

TEST(FrameCheck, ThresholdsOutsideTheByteRangeAreClamped) {
    const uint8_t byte = 0;
    EXPECT_EQ(AlphaPlane::OfFrame(&byte, 1, 1, 0, -5)->threshold(), 0);
    EXPECT_EQ(AlphaPlane::OfFrame(&byte, 1, 1, 0, 300)->threshold(), 256);
    EXPECT_EQ(AlphaPlane::OfFrame(&byte, 1, 1, 0, 128)->threshold(), 128);
}

}  // namespace
}  // namespace tfx
