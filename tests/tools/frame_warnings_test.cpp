// The checks that point the user at frames whose track deserves a look.
#include "frame_warnings.h"

#include <gtest/gtest.h>

#include "tool_test_support.h"

namespace tfx {
namespace {

// A 100 x 60 frame; the tracked card's bounds are x 20..60, y 10..40.
constexpr FrameQuad kCard = {{{20, 10}, {60, 10}, {60, 40}, {20, 40}}};

FrameQuad Moved(FrameQuad quad, double dx, double dy) {
    for (auto& p : quad) {
        p[0] += dx;
        p[1] += dy;
    }
    return quad;
}

ForegroundRegion Region(uint64_t pixels, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return {pixels, x0, y0, x1, y1};
}

struct SuspectCase {
    const char* name;
    FrameQuad previous;  // the frame before, always tracked; its own notes are not looked at
    FrameQuad quad;
    std::vector<ForegroundRegion> regions;  // of the second frame
    std::vector<SuspectKind> expected;      // on the second frame
};

class SuspectFrames : public ::testing::TestWithParam<SuspectCase> {};

TEST_P(SuspectFrames, FlagsTheSecondFrameAsExpected) {
    const SuspectCase& c = GetParam();
    SuspectInput input;
    input.width = 100;
    input.height = 60;
    input.quads = {c.previous, c.quad};
    input.regions = {{}, c.regions};
    const auto notes = FindSuspectFrames(input);
    ASSERT_EQ(notes.size(), 2u);
    std::vector<SuspectKind> kinds;
    for (const SuspectNote& note : notes[1]) {
        kinds.push_back(note.kind);
        EXPECT_FALSE(note.reason.empty());
    }
    EXPECT_EQ(kinds, c.expected);
}

const SuspectCase kSuspectCases[] = {
    {"Steady", kCard, Moved(kCard, 2.9, 0), {Region(1200, 20, 10, 59, 39)}, {}},
    // A tenth of the 30 px shorter side is 3 px.
    {"CornerJumped", kCard, Moved(kCard, 3.1, 0), {}, {SuspectKind::kJump}},
    {"CornersRenamed", kCard, {{kCard[1], kCard[2], kCard[3], kCard[0]}}, {}, {SuspectKind::kJump}},
    {"CornerOnTheBorder", Moved(kCard, -20, 0), Moved(kCard, -20, 0), {}, {SuspectKind::kBorder}},
    {"CornerOutsideTheBottom",
     Moved(kCard, 0, 20),
     Moved(kCard, 0, 20.5),
     {},
     {SuspectKind::kBorder}},
    {"ZeroArea",
     kCard,
     {{{20, 10}, {60, 10}, {60.1, 10}, {20.1, 10}}},
     {},
     {SuspectKind::kJump, SuspectKind::kDegenerate}},
    {"Sliver",
     kCard,
     {{{20, 10}, {60, 10}, {60, 10.3}, {20, 10.3}}},
     {},
     {SuspectKind::kJump, SuspectKind::kDegenerate}},
    {"SidesCross",
     {{{20, 10}, {60, 10}, {20, 40}, {60, 40}}},
     {{{20, 10}, {60, 10}, {20, 40}, {60, 40}}},
     {},
     {SuspectKind::kDegenerate}},
    {"SecondRegionAQuarter",
     kCard,
     kCard,
     {Region(1200, 20, 10, 59, 39), Region(300, 70, 10, 89, 24)},
     {SuspectKind::kSecondRegion}},
    {"SecondRegionSmaller",
     kCard,
     kCard,
     {Region(1200, 20, 10, 59, 39), Region(299, 70, 10, 89, 24)},
     {}},
    // A piece within the quadrilateral is part of the tracked shape (a card with a gap).
    {"PieceInsideTheCard",
     kCard,
     kCard,
     {Region(900, 20, 10, 59, 31), Region(300, 30, 33, 50, 39)},
     {}},
    // The detector may have taken the smaller region: the one the corners enclose counts.
    {"TrackedTheSmallerOne",
     kCard,
     kCard,
     {Region(3000, 65, 0, 99, 59), Region(1200, 20, 10, 59, 39)},
     {SuspectKind::kSecondRegion}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SuspectFrames, ::testing::ValuesIn(kSuspectCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The jump is measured from the last tracked frame, across untracked ones.
TEST(SuspectFramesRun, JumpsAreMeasuredFromTheLastTrackedFrame) {
    SuspectInput input;
    input.width = 100;
    input.height = 60;
    input.quads = {kCard, std::nullopt, Moved(kCard, 3.1, 0), std::nullopt};
    const auto notes = FindSuspectFrames(input);
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_TRUE(notes[1].empty());
    ASSERT_EQ(notes[2].size(), 1u);
    EXPECT_NE(notes[2][0].reason.find("since frame 0"), std::string::npos) << notes[2][0].reason;
    EXPECT_TRUE(notes[3].empty());
}

// 8-connected: pixels touching at a corner are one region; alpha below the threshold is none.
TEST(ForegroundRegions, AreEightConnectedAndLargestFirst) {
    FrameBuffer frame = testing::BlankFrame(40, 20);  // FillRect bounds are inclusive
    testing::FillRect(frame, 0, 0, 3, 3, 255);
    testing::FillRect(frame, 4, 4, 5, 5, 255);    // touches the square above at a corner
    testing::FillRect(frame, 10, 0, 19, 9, 100);  // 100 pixels
    testing::FillRect(frame, 30, 0, 39, 19, 15);  // under the threshold
    // A U whose arms meet only in its last row: two runs per row until then.
    testing::FillRect(frame, 22, 12, 22, 19, 200);
    testing::FillRect(frame, 28, 12, 28, 19, 200);
    testing::FillRect(frame, 23, 19, 27, 19, 200);
    const std::vector<ForegroundRegion> regions = FindForegroundRegions(frame, 16);
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[0].pixels, 100u);
    EXPECT_EQ(regions[1].pixels, 21u);
    EXPECT_EQ(regions[1].minX, 22);
    EXPECT_EQ(regions[1].minY, 12);
    EXPECT_EQ(regions[1].maxX, 28);
    EXPECT_EQ(regions[1].maxY, 19);
    EXPECT_EQ(regions[2].pixels, 20u);
    EXPECT_EQ(regions[2].maxX, 5);
    EXPECT_EQ(regions[2].maxY, 5);
    EXPECT_EQ(FindForegroundRegions(frame, 16, 1).size(), 1u);
}

// Every other column foreground: one run per two pixels, more than a frame of shapes has.
TEST(ForegroundRegions, NoiseGivesNone) {
    const auto rows = static_cast<int32_t>(kMaxForegroundRuns / 512 + 1);
    FrameBuffer frame = testing::BlankFrame(1024, rows);
    for (int32_t x = 0; x < frame.width; x += 2) testing::FillRect(frame, x, 0, x, rows - 1, 255);
    EXPECT_TRUE(FindForegroundRegions(frame, 16).empty());
    // One row fewer stays within the bound: the columns are regions of their own.
    frame.height = rows - 1;
    EXPECT_EQ(FindForegroundRegions(frame, 16).size(), 16u);
}

TEST(SuspectFramesRun, FrameListsJoinRuns) {
    EXPECT_EQ(FrameListText({3, 7, 8, 9, 12}), "3, 7-9, 12");
    EXPECT_EQ(FrameListText({0}), "0");
    EXPECT_EQ(FrameListText({}), "");
}

}  // namespace
}  // namespace tfx
