// Runs the built tetrafix program on files written into a temporary folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "tool_test_support.h"
#include "tools/drawing/sample_quad.h"
#include "tools/io/png_io.h"

namespace tfx {
namespace {

using testing::RunResult;
using testing::RunTetrafix;
using testing::SaveFrame;
using testing::TempDir;

// An opaque square of side 60 about (64, 64), turned by the given angle.
FrameBuffer TurnedSquare(double degrees) {
    FrameBuffer frame = testing::BlankFrame(128, 128);
    const double angle = degrees * 3.14159265358979323846 / 180.0;
    double x[4];
    double y[4];
    for (int i = 0; i < 4; ++i) {
        // Corners run (-30,-30), (30,-30), (30,30), (-30,30), once round the square, each turned
        // about the origin and moved to (64, 64); at 30 degrees the first lands at 64 - 25.98 + 15
        // = 53.02 across and 64 - 15 - 25.98 = 23.02 down.
        const double cornerX = (i == 0 || i == 3) ? -30.0 : 30.0;
        const double cornerY = i < 2 ? -30.0 : 30.0;
        x[i] = 64.0 + cornerX * std::cos(angle) - cornerY * std::sin(angle);
        y[i] = 64.0 + cornerX * std::sin(angle) + cornerY * std::cos(angle);
    }
    PaintQuad(frame.pixels.data(), frame.width, frame.height, frame.rowBytes, x, y, 255, 255, 255);
    return frame;
}

// The numbers of one array field of a JSON line written by the program.
std::vector<double> ArrayField(const std::string& line, const std::string& key) {
    // The quote before the key means a search for x cannot match inside "ordered_x"; the first
    // match in the line is taken.
    const std::string marker = "\"" + key + "\": [";
    const size_t start = line.find(marker);
    if (start == std::string::npos) {
        ADD_FAILURE() << "no " << key << " in " << line;
        return {};
    }
    std::vector<double> values;
    const char* p = line.c_str() + start + marker.size();
    // Reads numbers until the closing bracket, stepping over ", " after each one, so "[]" gives an
    // empty vector; a bad number stops with a failure and what was read so far.
    while (*p != ']') {
        char* end = nullptr;
        values.push_back(std::strtod(p, &end));
        if (end == p) {
            ADD_FAILURE() << "bad number in " << line;
            return values;
        }
        p = end;
        if (*p == ',') p += 2;
    }
    return values;
}

// A line cut off before its end fails here: it must start with the frame key, end with a closing
// brace and hold the ordered_y key.
bool IsCompleteJsonLine(const std::string& line) {
    return line.rfind("{\"frame\": \"", 0) == 0 && line.size() > 2 && line.back() == '}' &&
           line.find("\"ordered_y\": [") != std::string::npos;
}

TEST(DetectCommand, OpaqueRectangleWithRowExtentShape) {
    TempDir dir;
    FrameBuffer frame = testing::BlankFrame(128, 96);
    // The rectangle covers pixel columns 10 to 109 and rows 20 to 69; with target shape 1 the
    // corners come out at the centres of the corner pixels, and the raw and ordered lists agree
    // for a lone frame.
    testing::FillRect(frame, 10, 20, 109, 69, 255);
    const std::string path = dir.File("rect.png");
    SaveFrame(path, frame);

    const RunResult run = RunTetrafix({"detect", "--target-shape", "1", path});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "{\"frame\": \"" + path +
                           "\", \"ret\": 0, \"found\": 1, "
                           "\"x\": [10.5, 109.5, 109.5, 10.5], \"y\": [20.5, 20.5, 69.5, 69.5], "
                           "\"ordered_x\": [10.5, 109.5, 109.5, 10.5], "
                           "\"ordered_y\": [20.5, 20.5, 69.5, 69.5]}\n");
}

TEST(DetectCommand, FrameWithoutForegroundHasNoCorners) {
    TempDir dir;
    const std::string path = dir.File("empty.png");
    SaveFrame(path, testing::BlankFrame(32, 16));
    // A frame with no foreground still returns 0, with found 0, four zeros in each raw list and
    // empty ordered lists, for both shapes.
    for (const char* shape : {"0", "1"}) {
        SCOPED_TRACE(shape);
        const RunResult run = RunTetrafix({"detect", "--target-shape", shape, path});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.out, "{\"frame\": \"" + path +
                               "\", \"ret\": 0, \"found\": 0, \"x\": [0, 0, 0, 0], "
                               "\"y\": [0, 0, 0, 0], \"ordered_x\": [], \"ordered_y\": []}\n");
    }
}

TEST(DetectCommand, AlphaThresholdReachesTheDetector) {
    TempDir dir;
    FrameBuffer frame = testing::BlankFrame(40, 40);
    testing::FillRect(frame, 5, 5, 30, 30, 150);
    SaveFrame(dir.File("a150.png"), frame);
    // Alpha 150 counts as foreground at threshold 150 and not at 151, so the threshold is
    // inclusive; both the "--name=value" and "--name value" spellings are used.
    const RunResult at =
        RunTetrafix({"detect", "--target-shape=1", "--alpha-threshold=150", dir.File("a150.png")});
    const RunResult above = RunTetrafix(
        {"detect", "--target-shape", "1", "--alpha-threshold", "151", dir.File("a150.png")});
    EXPECT_NE(at.out.find("\"found\": 1"), std::string::npos) << at.out;
    EXPECT_NE(above.out.find("\"found\": 0"), std::string::npos) << above.out;
}

// A folder is read in name order, other files skipped; the corner order is kept across the whole
// call, through a frame without corners.
TEST(DetectCommand, FolderIsOneTrackingRunInNameOrder) {
    TempDir dir;
    // Saved out of name order, so the output order shows sorting by name; notes.txt and the folder
    // named sub.png must both be skipped, leaving three lines.
    SaveFrame(dir.File("f3.png"), TurnedSquare(60.0));
    SaveFrame(dir.File("f2.png"), testing::BlankFrame(128, 128));
    SaveFrame(dir.File("f1.png"), TurnedSquare(30.0));
    testing::WriteBytes(dir.File("notes.txt"), {'x'});
    std::filesystem::create_directory(dir.path() / "sub.png");

    const RunResult run = RunTetrafix({"detect", "--target-shape", "1", dir.path().string()});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::vector<std::string> lines = run.OutLines();
    ASSERT_EQ(lines.size(), size_t{3}) << run.out;
    EXPECT_NE(lines[0].find("f1.png"), std::string::npos);
    // The blank f2 still gives ret 0 and found 0, and the run goes on past it.
    EXPECT_NE(lines[1].find("f2.png\", \"ret\": 0, \"found\": 0"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("f3.png"), std::string::npos);

    // Between 30 and 60 degrees the position labels move on by one corner; the kept order must
    // undo that, which it can only do with the state of frame 1.
    const std::vector<double> x = ArrayField(lines[2], "x");
    const std::vector<double> y = ArrayField(lines[2], "y");
    const std::vector<double> ox = ArrayField(lines[2], "ordered_x");
    const std::vector<double> oy = ArrayField(lines[2], "ordered_y");
    ASSERT_EQ(x.size(), size_t{4});
    ASSERT_EQ(ox.size(), size_t{4});
    // Finds the shift r for which ordered corner k equals raw corner (r + k) % 4 for every k;
    // rotation stays -1 when the ordered list is no cyclic shift of the raw one, and 1 or 3 means
    // a shift of one corner either way.
    int rotation = -1;
    for (int r = 0; r < 4 && rotation < 0; ++r) {
        bool same = true;
        for (int k = 0; k < 4; ++k)
            same = same && ox[k] == x[(r + k) % 4] && oy[k] == y[(r + k) % 4];
        if (same) rotation = r;
    }
    EXPECT_TRUE(rotation == 1 || rotation == 3) << lines[2];

    // Run alone, with no earlier frame, f3's ordered corners equal its raw ones, so the shift
    // above came from the state carried from f1 across the cornerless f2.
    const RunResult alone = RunTetrafix({"detect", "--target-shape", "1", dir.File("f3.png")});
    EXPECT_EQ(ArrayField(alone.out, "ordered_x"), x);
}

TEST(DetectCommand, FileNameIsEscapedInJsonAndOnStderr) {
    TempDir dir;
    FrameBuffer frame = testing::BlankFrame(8, 8);
    testing::FillRect(frame, 2, 2, 5, 5, 255);
    const std::string good = dir.File("q\"uote\\back.png");
    SaveFrame(good, frame);
    const std::string bad = dir.File("line\nbreak\x1b[2J.png");
    testing::WriteBytes(bad, {'n', 'o'});

    const RunResult run = RunTetrafix({"detect", good, bad});
    // The unreadable second file makes the status 1, yet the first file's line is still printed,
    // with its quote and backslash escaped.
    EXPECT_EQ(run.exitStatus, 1);
    const std::string dirText = dir.path().string();
    EXPECT_EQ(run.out.rfind("{\"frame\": \"" + dirText + "/q\\\"uote\\\\back.png\", ", 0), 0u)
        << run.out;
    EXPECT_EQ(run.err,
              "tetrafix detect: \"" + dirText + "/line\\nbreak\\u001b[2J.png\": not a PNG file\n");
}

class DetectCommandBadInput : public ::testing::TestWithParam<testing::BadFile> {};

// A bad frame between two good ones: one stderr line for it, both good frames still reported.
TEST_P(DetectCommandBadInput, IsReportedAndSkipped) {
    TempDir dir;
    FrameBuffer frame = testing::BlankFrame(20, 20);
    testing::FillRect(frame, 4, 4, 15, 15, 255);
    SaveFrame(dir.File("a.png"), frame);
    SaveFrame(dir.File("c.png"), frame);
    const std::string bad = dir.File("b.png");
    GetParam().make(bad);

    const RunResult run =
        RunTetrafix({"detect", "--target-shape", "1", dir.File("a.png"), bad, dir.File("c.png")});
    // One bad file in three makes status 1, but the frames around it each still print one complete
    // line.
    EXPECT_EQ(run.exitStatus, 1);
    const std::vector<std::string> lines = run.OutLines();
    ASSERT_EQ(lines.size(), size_t{2}) << run.out;
    EXPECT_NE(lines[0].find("a.png\", \"ret\": 0, \"found\": 1"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("c.png\", \"ret\": 0, \"found\": 1"), std::string::npos) << lines[1];
    for (const std::string& line : lines) EXPECT_TRUE(IsCompleteJsonLine(line)) << line;
    // The only newline is the last byte, so stderr is one line; an empty stderr would also pass,
    // as find gives npos and size() - 1 wraps to the same value, which the next two checks rule
    // out.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_NE(run.err.find("\"" + bad + "\": "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(GetParam().reason), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, DetectCommandBadInput, ::testing::ValuesIn(testing::BadFiles()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(DetectCommand, FolderWithoutPngFilesIsBadInput) {
    TempDir dir;
    testing::WriteBytes(dir.File("readme.txt"), {'x'});
    const RunResult run = RunTetrafix({"detect", dir.path().string()});
    // A folder with no PNG file is an input error, status 1 with empty stdout, not the usage
    // status 2.
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("no PNG files"), std::string::npos) << run.err;
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

class TetrafixUsage : public ::testing::TestWithParam<UsageCase> {};

// Usage errors stop before any frame is read: status 2, nothing on stdout.
TEST_P(TetrafixUsage, IsRejectedWithStatus2) {
    TempDir dir;
    SaveFrame(dir.File("f.png"), testing::BlankFrame(4, 4));
    std::vector<std::string> args = GetParam().args;
    for (std::string& arg : args) {
        // Each "FRAME" argument becomes the path of the saved blank frame, so every case names a
        // readable PNG and fails on its options alone.
        if (arg == "FRAME") arg = dir.File("f.png");
    }
    const RunResult run = RunTetrafix(args);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
}

// Threshold 0, 256, empty and a value past any integer range all get the range message, while
// trailing text is quoted back; MissingValue puts the option last so no value follows it.
const UsageCase kUsageCases[] = {
    {"NoCommand", {}, "usage: tetrafix"},
    {"UnknownCommand", {"frobnicate"}, "unknown command \"frobnicate\""},
    {"NoFrames", {"detect", "--target-shape", "1"}, "no frames"},
    {"UnknownOption", {"detect", "--shape", "1", "FRAME"}, "unknown option \"--shape\""},
    {"MissingValue", {"detect", "FRAME", "--alpha-threshold"}, "--alpha-threshold needs a value"},
    {"TargetShape2", {"detect", "--target-shape", "2", "FRAME"}, "--target-shape takes"},
    {"TargetShapeNegative", {"detect", "--target-shape=-1", "FRAME"}, "--target-shape takes"},
    {"ThresholdZero", {"detect", "--alpha-threshold", "0", "FRAME"}, "from 1 to 255"},
    {"Threshold256", {"detect", "--alpha-threshold", "256", "FRAME"}, "from 1 to 255"},
    {"ThresholdText", {"detect", "--alpha-threshold", "16px", "FRAME"}, "not \"16px\""},
    {"ThresholdEmpty", {"detect", "--alpha-threshold=", "FRAME"}, "from 1 to 255"},
    {"ThresholdHuge",
     {"detect", "--alpha-threshold", "99999999999999999999", "FRAME"},
     "from 1 to 255"},
    {"TrackingMode2", {"detect", "--tracking-mode", "2", "FRAME"}, "--tracking-mode takes"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TetrafixUsage, ::testing::ValuesIn(kUsageCases),
                         [](const auto& param) { return std::string(param.param.name); });

// An opaque rectangle's edges lie on pixel borders: sub-pixel corners find them exactly, where
// the pixel-level fit lies about a pixel outside. A frame whose edges cannot be measured keeps its
// pixel-level corners and says why; without the option the line has no "subpixel" field.
TEST(DetectCommand, SubpixelCornersPutTheCornersOnTheEdge) {
    TempDir dir;
    FrameBuffer frame = testing::BlankFrame(128, 96);
    testing::FillRect(frame, 10, 20, 109, 69, 255);
    SaveFrame(dir.File("a_rect.png"), frame);
    FrameBuffer tiny = testing::BlankFrame(32, 32);
    // A 2 by 2 pixel square, too small for its edges to be measured: it keeps pixel-level corners,
    // and its subpixel field gives a reason other than "refined".
    testing::FillRect(tiny, 10, 10, 11, 11, 255);
    SaveFrame(dir.File("b_tiny.png"), tiny);

    // a_rect sorts before b_tiny, so lines[0] is the rectangle, whose refined corners land on its
    // pixel borders at 10, 110, 20 and 70.
    const RunResult sub = RunTetrafix({"detect", "--subpixel-corners", "1", dir.path().string()});
    ASSERT_EQ(sub.exitStatus, 0) << sub.err;
    const std::vector<std::string> lines = sub.OutLines();
    ASSERT_EQ(lines.size(), size_t{2}) << sub.out;
    EXPECT_EQ(ArrayField(lines[0], "ordered_x"), (std::vector<double>{10, 110, 110, 10}));
    EXPECT_EQ(ArrayField(lines[0], "ordered_y"), (std::vector<double>{20, 20, 70, 70}));
    EXPECT_EQ(ArrayField(lines[0], "x"), ArrayField(lines[0], "ordered_x"));
    EXPECT_TRUE(lines[0].find(", \"subpixel\": \"refined\"}") != std::string::npos) << lines[0];
    EXPECT_TRUE(lines[1].find("\"subpixel\": \"") != std::string::npos) << lines[1];
    EXPECT_TRUE(lines[1].find("refined") == std::string::npos) << lines[1];

    const RunResult pixel = RunTetrafix({"detect", dir.File("a_rect.png")});
    ASSERT_EQ(pixel.exitStatus, 0) << pixel.err;
    EXPECT_EQ(pixel.out.find("subpixel"), std::string::npos) << pixel.out;
    const std::vector<double> x = ArrayField(pixel.out, "ordered_x");
    ASSERT_EQ(x.size(), size_t{4});
    // Without the option the first corner lies left of column 10 and the second right of column
    // 110, outside the edges.
    EXPECT_LT(x[0], 10.0);
    EXPECT_GT(x[1], 110.0);

    const RunResult wrong =
        RunTetrafix({"detect", "--subpixel-corners", "2", dir.File("a_rect.png")});
    // An out-of-range value is a usage error, status 2, with a message giving the range 0 to 1.
    EXPECT_EQ(wrong.exitStatus, 2);
    EXPECT_NE(wrong.err.find("--subpixel-corners takes a whole number from 0 to 1"),
              std::string::npos)
        << wrong.err;
}

// detect and track run one loop: the corners detect keeps across frames are the nulls' values
// of track, number for number, in both corner modes and both target shapes.
TEST(DetectCommand, CornersAreThoseOfTrack) {
    TempDir dir;
    const std::string frames = dir.File("frames");
    // The sample command writes six frames, the same input for all four pairs of settings below.
    ASSERT_EQ(RunTetrafix({"sample", "--frames", "6", frames}).exitStatus, 0);
    for (const char* subpixel : {"0", "1"}) {
        for (const char* shape : {"0", "1"}) {
            SCOPED_TRACE(std::string(subpixel) + shape);
            const RunResult detect = RunTetrafix(
                {"detect", "--subpixel-corners", subpixel, "--target-shape", shape, frames});
            // The four runs share this path, each rewriting it, so every pass reads the record of
            // its own settings.
            const std::string json = dir.File("track.json");
            const RunResult track = RunTetrafix({"track", "--subpixel-corners", subpixel,
                                                 "--target-shape", shape, "--json", json, frames});
            ASSERT_EQ(track.exitStatus, 0) << track.err;
            const std::string record = testing::ReadText(json);
            const std::vector<std::string> lines = detect.OutLines();
            ASSERT_EQ(lines.size(), size_t{6}) << detect.out;
            for (size_t i = 0; i < lines.size(); ++i) {
                const std::vector<double> x = ArrayField(lines[i], "ordered_x");
                const std::vector<double> y = ArrayField(lines[i], "ordered_y");
                ASSERT_EQ(x.size(), size_t{4}) << lines[i];
                // The entry starts at frame i, so the UL to LL searches below find that frame's
                // points before any later frame's; ordered corner k pairs with labels[k].
                const std::string entry =
                    record.substr(record.find("{\"frame\": " + std::to_string(i) + ", "));
                const char* labels[4] = {"UL", "UR", "LR", "LL"};
                for (int k = 0; k < 4; ++k) {
                    const std::vector<double> point = ArrayField(entry, labels[k]);
                    ASSERT_EQ(point.size(), size_t{2}) << entry;
                    // The printed values must match exactly, not within a tolerance.
                    EXPECT_EQ(point[0], x[k]) << i << labels[k];
                    EXPECT_EQ(point[1], y[k]) << i << labels[k];
                }
            }
        }
    }
}

TEST(TetrafixSample, WritesASequenceTheDetectorFindsCornersIn) {
    TempDir dir;
    const std::string folder = dir.File("sample");
    // Three sample frames must each give found 1 with either target shape.
    const RunResult made = RunTetrafix({"sample", "--frames", "3", folder});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    for (const char* shape : {"0", "1"}) {
        SCOPED_TRACE(shape);
        const RunResult run = RunTetrafix({"detect", "--target-shape", shape, folder});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        const std::vector<std::string> lines = run.OutLines();
        ASSERT_EQ(lines.size(), size_t{3}) << run.out;
        for (const std::string& line : lines) {
            EXPECT_NE(line.find("\"ret\": 0, \"found\": 1"), std::string::npos) << line;
        }
    }
}

}  // namespace
}  // namespace tfx
