// The demo's card, small: its track must stay within the detector's own margin of the truth.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tool_test_support.h"

namespace tfx {
namespace {

double Field(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no " << label << " in " << text;
        return 1e300;
    }
    return std::strtod(text.c_str() + at + label.size(), nullptr);
}

// The boundary shape's fit moves each side one pixel outward, so a corner whose sides meet at
// angle a moves 1 / sin(a / 2) along its bisector: 1.41 px for a right angle, 1.64 px for the
// card's sharpest corner (75 degrees). Two pixels leave a third of a pixel for the fit on
// anti-aliased edges; a wrong corner label or a lost corner is far outside it.
TEST(DemoCommand, DemoWorstCornerErrorWithinTwoPixels) {
    testing::TempDir dir;
    const testing::RunResult run = testing::RunTetrafix(
        {"demo", "--width", "480", "--height", "270", "--frames", "12", dir.path().string()});
    ASSERT_EQ(run.exitStatus, 0) << run.err << run.out;
    EXPECT_NE(run.out.find("tracked 12 of 12 frames"), std::string::npos) << run.out;
    EXPECT_LE(Field(run.out, "worst corner error: "), 2.0) << run.out;
    for (const char* output :
         {"keyframes.txt", "track.json", "overlay/overlay_00011.png", "frames/frame_0011.png"}) {
        EXPECT_TRUE(std::filesystem::exists(dir.path() / output)) << output;
    }
    EXPECT_EQ(run.out.find("not meaningful"), std::string::npos) << run.out;
}

// In three frames the card turns 35 degrees a frame, too far for a frame-to-frame track: the
// figure is then said to mean nothing rather than left to read as the tracker's error.
TEST(DemoCommand, TooFewFramesForTheTurnMakeTheErrorNotMeaningful) {
    testing::TempDir dir;
    const testing::RunResult run = testing::RunTetrafix(
        {"demo", "--width", "320", "--height", "240", "--frames", "3", dir.path().string()});
    ASSERT_EQ(run.exitStatus, 0) << run.err << run.out;
    EXPECT_NE(run.out.find("these errors are not meaningful: in 3 frames the card turns 35.0 "
                           "degrees between frames"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("use --frames 4 or more"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace tfx
