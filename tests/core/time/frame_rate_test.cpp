/*
 * Checks how FrameDurationForRate turns a rate into a frame duration, and how MaxCompositionFrames
 * caps a frame count. Whole rates give 1/fps and other rates give 1000/(fps × 1000). Zero,
 * negative and tiny rates give 1/1.
 */
#include "core/time/frame_rate.h"

#include <gtest/gtest.h>

namespace tfx {
namespace {

struct RateCase {
    double fps;
    int32_t value;
    uint32_t scale;
};

TEST(FrameRate, WholeRatesAreOneOverFpsOthersThousandths) {
    // A rate within a hair of a whole number counts as whole, so 25.0000000001 gives 1/25. A rate
    // of 0.0004 is 0.4 thousandths, which gives 1/1 like zero does.
    const RateCase cases[] = {
        {30, 1, 30},
        {25.0000000001, 1, 25},
        {29.97, 1000, 29970},
        {23.976, 1000, 23976},
        {0.5, 1000, 500},
        {1000, 1, 1000},
        {0, 1, 1},
        {-5, 1, 1},
        {0.0004, 1, 1},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.fps);
        const RationalTime d = FrameDurationForRate(c.fps);
        EXPECT_EQ(d.value, c.value);
        EXPECT_EQ(d.scale, c.scale);
    }
    EXPECT_DOUBLE_EQ(FrameRateOf(FrameDurationForRate(29.97)), 29.97);
}

TEST(FrameRate, CompositionHoldsA32BitDuration) {
    EXPECT_EQ(MaxCompositionFrames(RationalTime{1, 30}), INT32_MAX);
    // 2147483 is INT32_MAX / 1000 rounded down. That many frames of 1000 ticks still fit in a
    // 32-bit value.
    EXPECT_EQ(MaxCompositionFrames(RationalTime{1000, 29970}), 2147483);
}

}  // namespace
}  // namespace tfx
