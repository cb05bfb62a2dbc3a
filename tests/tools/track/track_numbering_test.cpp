// How `tetrafix track` numbers frames: negative numbers in names and patterns, one numbering on
// stderr (the file's, with the composition frame beside it), what --fill writes, the cancel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "tool_test_support.h"

namespace tfx {
namespace {

namespace fs = std::filesystem;
using testing::BlockRows;
using testing::CardFrame;
using testing::Contains;
using testing::ReadText;
using testing::RunResult;
using testing::RunTetrafix;
using testing::SaveFrame;
using testing::TempDir;

// A card whose left edge sits at 40 + 2 x number: which file a key came from shows in it.
void WriteNumberedCard(const fs::path& path, long number) {
    FrameBuffer frame = testing::BlankFrame(96, 72);
    const auto left = static_cast<int32_t>(40 + 2 * number);
    testing::FillRect(frame, left, 20, left + 20, 50, 255);
    SaveFrame(path, frame);
}

// The first value (UL's x) of each composition frame's row of the first block.
std::map<int, double> FirstBlock(const std::string& keys) {
    std::map<int, double> rows;
    const auto blocks = BlockRows(keys);
    if (!blocks.empty()) {
        for (const auto& [frame, x] : blocks[0]) rows[frame] = x;
    }
    return rows;
}

struct NegativeCase {
    const char* name;
    std::vector<std::pair<std::string, long>> files;  // each file with the number it shows
    std::vector<std::string> args;                    // "DIR/" is the folder of the files
    std::vector<std::string> compFrames;  // the file of each composition frame; "" for a gap
    const char* said;                     // a line on stderr
};

// Handles before frame 0 are numbered as numbers: -5 comes before -1, and -1 before 1; a
// hyphen after a letter or digit is a separator, not a sign.
TEST(TrackNumbering, NegativeNumbersRunInNumericOrder) {
    const NegativeCase cases[] = {
        {"handles before zero",
         {{"shot_-001.png", -1},
          {"shot_-002.png", -2},
          {"shot_-003.png", -3},
          {"shot_-004.png", -4},
          {"shot_-005.png", -5}},
         {"DIR/"},
         {"shot_-005.png", "shot_-004.png", "shot_-003.png", "shot_-002.png", "shot_-001.png"},
         "frames -5 to -1 are composition frames 0 to 4"},
        {"minus one beside one",
         {{"f_-001.png", -1}, {"f_0001.png", 1}},
         {"DIR/"},
         {"f_-001.png", "", "f_0001.png"},
         "frame 0 is missing (composition frame 1)"},
        {"a pattern writes the sign",
         {{"f_-001.png", -1}, {"f_0000.png", 0}, {"f_0001.png", 1}, {"f_-01.png", 9}},
         {"DIR/f_%04d.png"},
         {"f_-001.png", "f_0000.png", "f_0001.png"},
         "frames -1 to 1 are composition frames 0 to 2"},
        {"--start below zero",
         {{"f_-1.png", -1}, {"f_0.png", 0}},
         {"--start", "-2", "DIR/f_%d.png"},
         {"", "f_-1.png", "f_0.png"},
         "frame -2 is missing (composition frame 0)"},
        {"a hyphen after a letter separates",
         {{"shot-0002.png", 2}, {"shot-0001.png", 1}},
         {"DIR/"},
         {"shot-0001.png", "shot-0002.png"},
         "frames 1 to 2 are composition frames 0 to 1"},
    };
    for (const NegativeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::map<std::string, long> shown;
        for (const auto& [file, number] : c.files) {
            WriteNumberedCard(dir.path() / file, number);
            shown[file] = number;
        }
        const std::string keys = dir.File("keys.txt");
        const std::string json = dir.File("track.json");
        std::vector<std::string> args = {"track", "--keyframes", keys, "--json", json};
        for (std::string arg : c.args) {
            if (arg.rfind("DIR/", 0) == 0) arg = dir.File(arg.substr(4));
            args.push_back(arg);
        }
        const RunResult run = RunTetrafix(args);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_TRUE(Contains(run.err, c.said)) << run.err;
        const std::map<int, double> rows = FirstBlock(ReadText(keys));
        const std::string record = ReadText(json);
        EXPECT_TRUE(Contains(record, "\"frames\": " + std::to_string(c.compFrames.size())))
            << record;
        for (size_t frame = 0; frame < c.compFrames.size(); ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            const std::string& file = c.compFrames[frame];
            const auto row = rows.find(static_cast<int>(frame));
            ASSERT_EQ(row != rows.end(), !file.empty());
            if (file.empty()) continue;
            EXPECT_NEAR(row->second, 40 + 2 * shown[file], 1.5);
            EXPECT_TRUE(
                Contains(record, "{\"frame\": " + std::to_string(frame) + ", \"composition\""))
                << record;
            EXPECT_TRUE(Contains(record, "/" + file + "\"}")) << record;
        }
    }
}

// Files 1001 to 1008: 1004 missing, 1006 without foreground, the card of 1007 on the border.
// Every line names frames by the file's number, with the composition frame beside it.
TEST(TrackNumbering, StderrNamesFramesByTheFilesNumber) {
    TempDir dir;
    for (int number : {1001, 1002, 1003, 1005, 1006, 1007, 1008}) {
        FrameBuffer frame = number == 1007 ? CardFrame(0) : CardFrame();
        if (number == 1006) frame = testing::BlankFrame(96, 72);
        if (number == 1006) testing::FillRect(frame, 10, 10, 39, 39, 8);
        SaveFrame(dir.path() / ("shot_" + std::to_string(number) + ".png"), frame);
    }
    const std::string keys = dir.File("keys.txt");
    RunResult run = RunTetrafix({"track", "--keyframes", keys, dir.path().string()});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(Contains(run.err,
                         "warning: frame 1004 is missing (composition frame 3); the composition "
                         "keeps its length and the gap gets no keys"))
        << run.err;
    EXPECT_TRUE(Contains(run.err,
                         "warning: the keyframe text has no rows for frames 1004, 1006 "
                         "(composition frames 3, 5)"))
        << run.err;
    EXPECT_TRUE(Contains(run.err, "is leaving the frame) in frame 1007 (composition frame 6)\n"))
        << run.err;

    run = RunTetrafix({"track", "--fill", "linear", "--keyframes", keys, dir.path().string()});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(Contains(run.err,
                         "warning: frame 1004 is missing (composition frame 3); the composition "
                         "keeps its length and --fill linear writes the gap's rows"))
        << run.err;
    EXPECT_TRUE(Contains(run.err,
                         "--fill linear: frames 1004, 1006 (composition frames 3, 5) have no "
                         "track; their rows take values between the tracked frames around them"))
        << run.err;
    EXPECT_FALSE(Contains(run.err, "gets no keys")) << run.err;
}

// Six frames, 0, 2, 3 and 5 too faint to track: --fill linear takes 2 and 3 from their own
// neighbours 1 and 4, a third and two thirds of the way, and holds the ends; --fill hold keeps
// the last values, the first ones before any.
TEST(TrackNumbering, FillTakesEachRowFromTheRightNeighbours) {
    TempDir dir;
    for (int i = 0; i < 6; ++i) {
        FrameBuffer frame = CardFrame(10 + 6 * i);
        if (i != 1 && i != 4) {
            frame = testing::BlankFrame(96, 72);
            testing::FillRect(frame, 10 + 6 * i, 10, 39 + 6 * i, 39, 8);
        }
        char name[32];
        std::snprintf(name, sizeof name, "f_%03d.png", i);
        SaveFrame(dir.path() / name, frame);
    }
    const std::string keys = dir.File("keys.txt");
    for (const char* mode : {"linear", "hold"}) {
        SCOPED_TRACE(mode);
        const RunResult run =
            RunTetrafix({"track", "--fill", mode, "--keyframes", keys, dir.path().string()});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const auto blocks = BlockRows(ReadText(keys));
        ASSERT_EQ(blocks.size(), 4u);
        for (const auto& block : blocks) {
            ASSERT_EQ(block.size(), 6u);
            const double v1 = block[1].second;
            const double d = block[4].second - v1;
            ASSERT_GT(std::abs(d), 10.0);
            const bool linear = std::string(mode) == "linear";
            const double expected[6] = {
                v1, v1, linear ? v1 + d / 3 : v1, linear ? v1 + 2 * d / 3 : v1, v1 + d, v1 + d};
            for (int i = 0; i < 6; ++i) {
                EXPECT_EQ(block[static_cast<size_t>(i)].first, i);
                EXPECT_NEAR(block[static_cast<size_t>(i)].second, expected[i], 1e-3)
                    << "frame " << i;
            }
        }
    }
}

// One cancel, one frame: the line of the tool and the plug-in's message name the frame the run
// stopped at, which the JSON marks as the first one canceled.
TEST(TrackNumbering, CancelNamesOneFrame) {
    TempDir dir;
    for (int number = 1001; number <= 1006; ++number) {
        SaveFrame(dir.path() / ("f_" + std::to_string(number) + ".png"), CardFrame());
    }
    const std::string json = dir.File("track.json");
    const RunResult run =
        RunTetrafix({"track", "--cancel-after", "2", "--json", json, dir.path().string()});
    EXPECT_EQ(run.exitStatus, 130) << run.err;
    EXPECT_TRUE(Contains(run.err,
                         "Ctrl-C: stopped at frame 1003 (composition frame 2, the plug-in's "
                         "frame 3 of 6);"))
        << run.err;
    EXPECT_TRUE(Contains(run.err, "Canceled at frame 3 of 6")) << run.err;
    const std::string record = ReadText(json);
    EXPECT_TRUE(Contains(record, "{\"frame\": 1, \"composition\"")) << record;
    EXPECT_TRUE(Contains(record, "{\"frame\": 2, \"skipped\": \"canceled\"")) << record;
}

// Two files with one number because the last digits are a version: the message says which
// pattern would take the frame numbers instead.
TEST(TrackNumbering, ClashingNumbersSuggestAPattern) {
    TempDir dir;
    SaveFrame(dir.path() / "comp_0001_v2.png", CardFrame());
    SaveFrame(dir.path() / "comp_0002_v2.png", CardFrame());
    const RunResult run = RunTetrafix({"track", dir.path().string()});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, "both carry frame number 2")) << run.err;
    EXPECT_TRUE(Contains(run.err, "give a pattern such as \"" + dir.File("comp_%04d_v2.png")))
        << run.err;
    const RunResult pattern = RunTetrafix({"track", dir.File("comp_%04d_v2.png")});
    EXPECT_EQ(pattern.exitStatus, 0) << pattern.err;
}

}  // namespace
}  // namespace tfx
