// How a run reports its end: which one message explains a run that wrote nothing, and the
// warnings summary's order and bound.
#include "core/track/run_report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tfx {
namespace {

struct ClosingCase {
    const char* name;
    bool skipped;
    bool emptyRender;
    bool noForeground;
    bool detectorFailed;
    MessageId expected;
};

// 17 and 21 only while every frame that was looked at was skipped or empty; a frame without
// foreground outweighs one without corners, which outweighs an empty one.
const ClosingCase kClosingCases[] = {
    {"SkippedOnly", true, false, false, false, kMsgNoDetectableRange},
    {"SkippedAndEmpty", true, true, false, false, kMsgRenderedNothing},
    {"SkippedAndNoForeground", true, false, true, false, kMsgNoForeground},
    {"SkippedAndNoCorners", true, false, false, true, kMsgNoCorners},
    {"SkippedEmptyAndNoCorners", true, true, false, true, kMsgNoCorners},
    {"SkippedEmptyAndNoForeground", true, true, true, false, kMsgNoForeground},
    {"EmptyOnly", false, true, false, false, kMsgRenderedNothing},
    {"EmptyAndNoForeground", false, true, true, false, kMsgNoForeground},
    {"EmptyAndNoCorners", false, true, false, true, kMsgNoCorners},
    {"NoCornersOnly", false, false, false, true, kMsgNoCorners},
    {"NoCornersAndNoForeground", false, false, true, true, kMsgNoForeground},
    {"NoForegroundOnly", false, false, true, false, kMsgNoForeground},
    {"EverythingAtOnce", true, true, true, true, kMsgNoForeground},
};

class ClosingMessageTest : public ::testing::TestWithParam<ClosingCase> {};

TEST_P(ClosingMessageTest, ThePrecedenceHolds) {
    const ClosingCase& c = GetParam();
    RunCounters counters;
    counters.skipped = c.skipped ? 3 : 0;
    counters.emptyRenders = c.emptyRender ? 2 : 0;
    counters.emptyRender = c.emptyRender;
    counters.noForeground = c.noForeground;
    counters.detectorFailed = c.detectorFailed;
    EXPECT_EQ(ClosingMessage(counters), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Counters, ClosingMessageTest, ::testing::ValuesIn(kClosingCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Summary, ListsEveryWarningInItsOrder) {
    SetUiLanguage(kLanguageEnglish);
    RunCounters counters;
    counters.cancelFrame = 7;
    counters.emptyRenders = 1;
    counters.anyWritten = true;
    counters.unresolvedTransforms = 2;
    char summary[kSummaryBytes];
    ASSERT_TRUE(BuildSummary(counters, true, 40, 5, summary));
    const std::string expected =
        std::string(GetMessageText(kMsgWarningsHeader)) +
        "\n- Canceled at frame 7 of 40; the remaining frames were not written." + "\n- " +
        GetMessageText(kMsgEmptyRenders) + "\n- " + GetMessageText(kMsgUnresolvedTransforms) +
        "\n- " + GetMessageText(kMsgWritesFailed);
    EXPECT_EQ(summary, expected);
}

TEST(Summary, EmptyRendersAloneAreNoWarningWhenNothingWasWritten) {
    RunCounters counters;
    counters.emptyRenders = 4;
    char summary[kSummaryBytes];
    EXPECT_FALSE(BuildSummary(counters, false, 10, 0, summary));
}

// A line goes in only while the text plus "\n- " and one byte fits; what does not fit is cut,
// and the text always ends within the buffer.
TEST(Summary, LinesAreCutAtTheBufferAndNeverOverflow) {
    struct Case {
        size_t before;  // length of the text so far
        size_t after;
    } cases[] = {{1004, 1023}, {1019, 1023}, {1020, 1020}, {1023, 1023}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        char summary[kSummaryBytes + 8];
        std::memset(summary, '#', sizeof summary);
        char(&bounded)[kSummaryBytes] = *reinterpret_cast<char(*)[kSummaryBytes]>(summary);
        std::memset(summary, 'h', c.before);
        summary[c.before] = '\0';
        AppendSummaryLine(bounded, "abcdefghijklmnopqrstuvwxyz");
        EXPECT_EQ(std::strlen(summary), c.after);
        if (c.after > c.before) {
            EXPECT_EQ(std::string(summary + c.before, 4), "\n- a");
        }
        for (size_t i = kSummaryBytes; i < sizeof summary; ++i) EXPECT_EQ(summary[i], '#');
    }
}

}  // namespace
}  // namespace tfx
