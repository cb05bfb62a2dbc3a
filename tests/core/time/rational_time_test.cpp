/*
 * Tests time arithmetic on RationalTime, a signed 32-bit value over an unsigned 32-bit scale. It
 * covers rescaling with halves rounded away from zero, addition at the larger scale, exact
 * ordering, and the frame-range helpers that use them. Each test is table-driven. Edge rows cover
 * scale 0 (treated as unusable), null pointers, and 32-bit extremes, where results keep only their
 * low 32 bits. ComputeFrameRange and ComputeAnalysisRange return first frame and count through
 * out-pointers. The tests prefill those with 99, so a test fails if an output is left unwritten.
 */
#include "core/time/frame_range.h"

#include <cstdint>
#include <limits>
#include <ostream>

#include <gtest/gtest.h>

namespace tfx {

// Declared in tfx so that EXPECT_EQ finds it by argument-dependent lookup. It compares field by
// field, so 1/2 and 2/4 are not equal.
bool operator==(const RationalTime& a, const RationalTime& b) {
    return a.value == b.value && a.scale == b.scale;
}
// Lets googletest print a failing time as value/scale.
std::ostream& operator<<(std::ostream& os, const RationalTime& t) {
    return os << t.value << "/" << t.scale;
}

namespace {

using Time = RationalTime;

constexpr int32_t kMaxValue = std::numeric_limits<int32_t>::max();
constexpr int32_t kMinValue = std::numeric_limits<int32_t>::min();
// A scale can reach 4294967295, which no value can hold, so a value times a scale needs 64 bits.
constexpr uint32_t kMaxScale = std::numeric_limits<uint32_t>::max();

struct RescaleCase {
    Time in;
    uint32_t scale;
    Time expected;
};

class RescaleTimeTest : public testing::TestWithParam<RescaleCase> {};

TEST_P(RescaleTimeTest, RoundsHalvesAwayFromZero) {
    const RescaleCase& c = GetParam();
    EXPECT_EQ(RescaleTime(&c.in, c.scale), c.expected);
}

// Traces for the extreme rows: kMaxValue/kMaxScale is (2^31−1)/(2^32−1), a hair under 0.5, so it
// rounds to 0. kMaxValue/(kMaxScale−1) is exactly 0.5, so it rounds to 1. kMaxValue at scale 2 is
// 4294967294, whose low 32 bits read as −2. kMinValue at scale 2 is −2^32, which leaves 0. The
// value 3 at scale 2^31 is 3 × 2^31; it keeps 2^31, which reads as kMinValue.
INSTANTIATE_TEST_SUITE_P(
    Cases, RescaleTimeTest,
    testing::Values(RescaleCase{{7, 6}, 4, {5, 4}},    // 4.67 rounds up
                    RescaleCase{{3, 2}, 1, {2, 1}},    // half goes up
                    RescaleCase{{-3, 2}, 1, {-2, 1}},  // and down when negative
                    RescaleCase{{5, 2}, 1, {3, 1}}, RescaleCase{{-5, 2}, 1, {-3, 1}},
                    RescaleCase{{-7, 6}, 4, {-5, 4}},  // -4.67
                    RescaleCase{{1, 3}, 2, {1, 2}},    // 0.67 rounds up
                    RescaleCase{{-1, 3}, 2, {-1, 2}}, RescaleCase{{1, 4}, 2, {1, 2}},  // half
                    RescaleCase{{1, 5}, 2, {0, 2}},  // 0.4 rounds down
                    RescaleCase{{0, 7}, 3, {0, 3}}, RescaleCase{{45, 30}, 30, {45, 30}},
                    RescaleCase{{1001, 30000}, 24000, {801, 24000}},  // 800.8
                    RescaleCase{{5, 0}, 30, {0, 30}},                 // unusable time
                    RescaleCase{{5, 7}, 0, {0, 1}},                   // unusable target
                    // Extremes of both fields: the 64-bit product must not overflow.
                    RescaleCase{{kMaxValue, 1}, 1, {kMaxValue, 1}},
                    RescaleCase{{kMinValue, kMaxScale}, 1, {-1, 1}},     // -0.5 goes down
                    RescaleCase{{kMaxValue, kMaxScale}, 1, {0, 1}},      // just below 0.5
                    RescaleCase{{kMaxValue, kMaxScale - 1}, 1, {1, 1}},  // exactly 0.5
                    // Results beyond 32 bits keep their low 32 bits.
                    RescaleCase{{kMaxValue, 1}, 2, {-2, 2}}, RescaleCase{{kMinValue, 1}, 2, {0, 2}},
                    RescaleCase{{3, 1}, 0x80000000u, {kMinValue, 0x80000000u}}));

// A null time acts as zero. A zero target scale becomes 1, as in the unusable-target row above.
TEST(RescaleTime, NullTimeGivesZeroAtTheNewScale) {
    EXPECT_EQ(RescaleTime(nullptr, 30), (Time{0, 30}));
    EXPECT_EQ(RescaleTime(nullptr, 0), (Time{0, 1}));
}

struct AddCase {
    Time a;
    Time b;
    Time expected;
};

class AddTimesTest : public testing::TestWithParam<AddCase> {};

TEST_P(AddTimesTest, AddsAtTheLargerScale) {
    const AddCase& c = GetParam();
    EXPECT_EQ(AddTimes(&c.a, &c.b), c.expected);
}

// The sum uses the larger scale, and the other operand is first rescaled with RescaleTime's
// rounding: 1/24 becomes 1250/30000. A scale-0 operand is dropped and the other is returned as is.
// Scales compare as unsigned: 0x80000000 wins over 0x40000000, and 1/2^30 becomes 2/2^31.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddTimesTest,
    testing::Values(AddCase{{1, 2}, {1, 3}, {3, 3}},  // 1/2 becomes 2/3 before adding
                    AddCase{{0, 30}, {90, 30}, {90, 30}}, AddCase{{45, 30}, {1, 30}, {46, 30}},
                    AddCase{{1, 24}, {1001, 30000}, {2251, 30000}},  // 1250 + 1001
                    AddCase{{5, 0}, {3, 4}, {3, 4}},                 // a unusable
                    AddCase{{5, 0}, {3, 0}, {3, 0}},                 // b passed on as it is
                    AddCase{{3, 4}, {5, 0}, {3, 4}},                 // b unusable
                    AddCase{{1, 0x80000000u}, {1, 0x40000000u}, {3, 0x80000000u}},  // unsigned
                    AddCase{{kMaxValue, 1}, {1, 1}, {kMinValue, 1}}));  // wraps in 32 bits

// A null operand is handled like an unusable one: the other operand comes back unchanged. Two
// nulls give zero at scale 1.
TEST(AddTimes, NullOperands) {
    const Time t{7, 5};
    EXPECT_EQ(AddTimes(nullptr, &t), t);
    EXPECT_EQ(AddTimes(&t, nullptr), t);
    EXPECT_EQ(AddTimes(nullptr, nullptr), (Time{0, 1}));
}

struct OrderCase {
    Time a;
    Time b;
    bool earlier;
};

class IsEarlierTest : public testing::TestWithParam<OrderCase> {};

TEST_P(IsEarlierTest, ComparesExactlyAcrossScales) {
    const OrderCase& c = GetParam();
    EXPECT_EQ(IsEarlier(c.a, c.b), c.earlier);
}

// Ordering is strict and exact across scales. (2^31−1)/(2^32−1) is earlier than (2^31−1)/(2^32−2),
// even though they differ by only about 1e-10. A time with scale 0 compares false in both
// directions.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsEarlierTest,
    testing::Values(OrderCase{{1, 30}, {2, 30}, true}, OrderCase{{2, 30}, {1, 30}, false},
                    OrderCase{{1, 30}, {2, 60}, false},  // equal times are not earlier
                    OrderCase{{-1, 2}, {0, 7}, true},
                    // A tick apart at scales no common scale of 32 bits holds.
                    OrderCase{{kMaxValue - 1, kMaxScale}, {kMaxValue, kMaxScale}, true},
                    OrderCase{{kMaxValue, kMaxScale}, {kMaxValue, kMaxScale - 1}, true},
                    OrderCase{{kMinValue, 1}, {kMaxValue, 1}, true},
                    OrderCase{{5, 0}, {6, 30}, false},  // unusable times order before nothing
                    OrderCase{{5, 30}, {6, 0}, false}));

// ok is the expected return value; first and count are the expected outputs.
struct RangeCase {
    Time start;
    Time end;
    Time frameDuration;
    bool ok;
    Time first;
    int32_t count;
};

class ComputeFrameRangeTest : public testing::TestWithParam<RangeCase> {};

TEST_P(ComputeFrameRangeTest, GivesFirstFrameAndCount) {
    const RangeCase& c = GetParam();
    // The 99s show that the outputs are written on failure too.
    Time first{99, 99};
    int32_t count = 99;
    EXPECT_EQ(ComputeFrameRange(&c.start, &c.end, &c.frameDuration, &first, &count), c.ok);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(count, c.count);
}

// The span is counted in frames at the frame duration's scale. With frames of 3 ticks, 899 ticks
// is 299.67 and counts as 300, while 898 is 299.33 and counts as 299. With frames of 2 ticks, 599
// ticks is 299.5 and counts as 299. 0..10 s at 1/30 gives 300 frames, and a span under one frame
// still counts 1. kMinValue..kMaxValue at 1 s per frame is 2^32−1 frames, capped at kMaxValue.
// Every failure writes {0, 1} and 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComputeFrameRangeTest,
    testing::Values(
        RangeCase{{0, 90}, {900, 90}, {3, 90}, true, {0, 90}, 300},
        RangeCase{{0, 90}, {899, 90}, {3, 90}, true, {0, 90}, 300},  // one tick of slack
        RangeCase{{0, 90}, {898, 90}, {3, 90}, true, {0, 90}, 299},
        RangeCase{{0, 60}, {599, 60}, {2, 60}, true, {0, 60}, 299},  // no slack for value 2
        RangeCase{{0, 30}, {90, 30}, {1, 30}, true, {0, 30}, 90},
        RangeCase{{0, 1}, {10, 1}, {1, 30}, true, {0, 30}, 300},    // rescaled to frame scale
        RangeCase{{10, 30}, {31, 90}, {3, 90}, true, {30, 90}, 1},  // under a frame: still 1
        RangeCase{
            {kMinValue, 1}, {kMaxValue, 1}, {1, 1}, true, {kMinValue, 1}, kMaxValue},  // clamped
        RangeCase{{5, 30}, {5, 30}, {1, 30}, false, {0, 1}, 0},                        // empty span
        RangeCase{{6, 30}, {5, 30}, {1, 30}, false, {0, 1}, 0},   // reversed span
        RangeCase{{0, 30}, {90, 30}, {0, 30}, false, {0, 1}, 0},  // zero frame duration
        RangeCase{{0, 30}, {90, 30}, {-1, 30}, false, {0, 1}, 0},
        RangeCase{{0, 30}, {90, 30}, {1, 0}, false, {0, 1}, 0}));

// Null inputs fail but still reset the outputs. Null outputs are skipped, and the call still
// succeeds.
TEST(ComputeFrameRange, NullsFailAndOutputsAreOptional) {
    const Time start{0, 30};
    const Time end{90, 30};
    const Time fd{1, 30};
    Time first{9, 9};
    int32_t count = 9;
    EXPECT_FALSE(ComputeFrameRange(nullptr, &end, &fd, &first, &count));
    EXPECT_EQ(first, (Time{0, 1}));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(ComputeFrameRange(&start, nullptr, &fd, nullptr, nullptr));
    EXPECT_FALSE(ComputeFrameRange(&start, &end, nullptr, nullptr, nullptr));
    EXPECT_TRUE(ComputeFrameRange(&start, &end, &fd, nullptr, nullptr));
}

// The value is first.value + index × frameDuration.value, wrapped to 32 bits. For example, 1001 +
// 2 × 1001 = 3003, and 2 × kMaxValue wraps to −2.
TEST(FrameTimeAt, StepsByTheFrameDuration) {
    const Time first{0, 30};
    const Time fd{1, 30};
    EXPECT_EQ(FrameTimeAt(&first, &fd, 0), (Time{0, 30}));
    EXPECT_EQ(FrameTimeAt(&first, &fd, 89), (Time{89, 30}));

    const Time ntscFirst{1001, 30000};
    const Time ntsc{1001, 30000};
    EXPECT_EQ(FrameTimeAt(&ntscFirst, &ntsc, 2), (Time{3003, 30000}));

    const Time late{kMaxValue, 30};
    EXPECT_EQ(FrameTimeAt(&late, &fd, 1), (Time{kMinValue, 30}));  // wraps in 32 bits
    const Time big{kMaxValue, 30};
    EXPECT_EQ(FrameTimeAt(&first, &big, 2), (Time{-2, 30}));
}

// A null in either input gives {0, 1}. A frame duration of scale 0 still adds its value, 5 + 3 × 2
// = 11, and the result gets scale 1.
TEST(FrameTimeAt, NullOrScaleZero) {
    const Time t{5, 30};
    const Time zeroScale{2, 0};
    EXPECT_EQ(FrameTimeAt(nullptr, &t, 3), (Time{0, 1}));
    EXPECT_EQ(FrameTimeAt(&t, nullptr, 3), (Time{0, 1}));
    EXPECT_EQ(FrameTimeAt(&t, &zeroScale, 3), (Time{11, 1}));
}

// analyzeRange picks the span: 0 is the whole composition, 1 the work area, 2 the current frame,
// as the case names show.
struct AnalysisCase {
    const char* name;
    int32_t analyzeRange;
    Time compDuration;
    Time workAreaStart;
    Time workAreaDuration;
    Time currentTime;
    Time frameDuration;
    Time first;
    int32_t count;
};

class ComputeAnalysisRangeTest : public testing::TestWithParam<AnalysisCase> {};

TEST_P(ComputeAnalysisRangeTest, PicksTheSpan) {
    const AnalysisCase& c = GetParam();
    // ComputeAnalysisRange returns nothing, so only the prefilled outputs show its effect.
    Time first{99, 99};
    int32_t count = 99;
    ComputeAnalysisRange(c.analyzeRange, &c.compDuration, &c.workAreaStart, &c.workAreaDuration,
                         &c.currentTime, &c.frameDuration, &first, &count);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(count, c.count);
}

// One frame at 30 fps.
constexpr Time kFps30{1, 30};

// A span is rescaled to the frame duration's scale, so 10 s at scale 1 gives 300 frames. These
// fall back to the current frame with count 1: an empty or scale-0 composition, an empty work
// area, a zero frame duration, or a negative composition. In those rows first is the current time
// at the frame scale. For example, 3/60 is 1.5 frames at 30 fps, and it rounds away from zero to
// {2, 30}.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComputeAnalysisRangeTest,
    testing::Values(
        AnalysisCase{"WholeComp", 0, {300, 30}, {30, 30}, {60, 30}, {45, 30}, kFps30, {0, 30}, 300},
        AnalysisCase{
            "WholeCompOtherScale", 0, {10, 1}, {0, 1}, {1, 1}, {0, 1}, kFps30, {0, 30}, 300},
        AnalysisCase{
            "WholeCompEmpty", 0, {0, 30}, {0, 30}, {60, 30}, {45, 30}, kFps30, {45, 30}, 1},
        AnalysisCase{
            "WholeCompScaleZero", 0, {300, 0}, {0, 30}, {60, 30}, {45, 30}, kFps30, {45, 30}, 1},
        AnalysisCase{"WorkArea", 1, {300, 30}, {0, 30}, {90, 30}, {45, 30}, kFps30, {0, 30}, 90},
        AnalysisCase{
            "WorkAreaOffset", 1, {300, 30}, {30, 30}, {60, 30}, {45, 30}, kFps30, {30, 30}, 60},
        AnalysisCase{
            "WorkAreaEmpty", 1, {300, 30}, {30, 30}, {0, 30}, {45, 30}, kFps30, {45, 30}, 1},
        AnalysisCase{
            "CurrentFrame", 2, {300, 30}, {30, 30}, {60, 30}, {45, 30}, kFps30, {45, 30}, 1},
        AnalysisCase{"CurrentFrameFinerScale",
                     2,
                     {300, 30},
                     {0, 30},
                     {60, 30},
                     {3, 60},
                     kFps30,
                     {2, 30},
                     1},  // 1.5 rounds away from zero
        AnalysisCase{"BadFrameDurationFallsBack",
                     0,
                     {300, 30},
                     {0, 30},
                     {60, 30},
                     {45, 30},
                     {0, 30},
                     {45, 30},
                     1},
        AnalysisCase{"NegativeCompDurationFallsBack",
                     0,
                     {-30, 30},
                     {0, 30},
                     {60, 30},
                     {45, 30},
                     kFps30,
                     {45, 30},
                     1}),
    [](const testing::TestParamInfo<AnalysisCase>& tp) { return tp.param.name; });

// Ties the range to FrameTimeAt: the first and last of the 90 work-area frames land at ticks 0 and
// 89.
TEST(ComputeAnalysisRange, WorkAreaFramesCoverItsSpan) {
    const Time comp{300, 30};
    const Time start{0, 30};
    const Time duration{90, 30};
    const Time current{45, 30};
    Time first{};
    int32_t count = 0;
    ComputeAnalysisRange(1, &comp, &start, &duration, &current, &kFps30, &first, &count);
    ASSERT_EQ(count, 90);
    EXPECT_EQ(FrameTimeAt(&first, &kFps30, 0), (Time{0, 30}));
    EXPECT_EQ(FrameTimeAt(&first, &kFps30, count - 1), (Time{89, 30}));
}

// With null times the fallback is one frame at zero in the frame duration's scale. A null frame
// duration gives {0, 1}, matching RescaleTime(nullptr, 0).
TEST(ComputeAnalysisRange, NullTimesFallBackToOneFrame) {
    Time first{99, 99};
    int32_t count = 99;
    ComputeAnalysisRange(1, nullptr, nullptr, nullptr, nullptr, &kFps30, &first, &count);
    EXPECT_EQ(first, (Time{0, 30}));
    EXPECT_EQ(count, 1);
    ComputeAnalysisRange(2, nullptr, nullptr, nullptr, nullptr, nullptr, &first, &count);
    EXPECT_EQ(first, (Time{0, 1}));
    EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace tfx
