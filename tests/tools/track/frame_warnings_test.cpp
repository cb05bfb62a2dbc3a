// Frame lists as the warnings say them. The judge's own cases are the core's
// (tests/core/track/suspect_judge_test.cpp).
#include "tools/track/frame_warnings.h"

#include <gtest/gtest.h>

namespace tfx {
namespace {

TEST(SuspectFramesRun, FrameListsJoinRuns) {
    EXPECT_EQ(FrameListText({3, 7, 8, 9, 12}), "3, 7-9, 12");
    EXPECT_EQ(FrameListText({0}), "0");
    EXPECT_EQ(FrameListText({}), "");
    EXPECT_EQ(FrameSpansText({{1, 99998}, {100000, 100000}}), "1-99998, 100000");
}

}  // namespace
}  // namespace tfx
