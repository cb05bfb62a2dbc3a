// Runs `tetrafix track` on small sequences: the keyframe text against a checked-in file, cancel,
// option clamping as the plug-in sees it, and input that must be refused before any output.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/text/message_table.h"
#include "tool_test_support.h"
#include "tools/drawing/sample_quad.h"
#include "tools/io/png_io.h"

namespace tfx {
namespace {

namespace fs = std::filesystem;
using testing::BlockFrames;
using testing::Contains;
using testing::ReadText;
using testing::RunResult;
using testing::RunTetrafix;
using testing::SaveFrame;
using testing::TempDir;

// Built from the compiler's __FILE__, so the checked-in golden folder is found next to this source
// file and not in the build folder.
const fs::path kGolden = fs::path(__FILE__).parent_path() / "golden";

// A quadrilateral turning a little further each frame, as a small sequence in a folder.
void WriteTurningSequence(const fs::path& folder, int frames, int32_t width = 96,
                          int32_t height = 72) {
    fs::create_directories(folder);
    for (int i = 0; i < frames; ++i) {
        FrameBuffer frame = testing::BlankFrame(width, height);
        QuadPose pose;
        // Only the angle and the shift change from frame to frame, 12 degrees and 2 pixels per
        // step. For example, frame 2 is turned 24 degrees and moved 4 pixels, while the area
        // setting stays the same on every frame.
        pose.angleDegrees = 12.0 * i;
        pose.areaFraction = 0.25;
        pose.shiftX = 2.0 * i;
        double x[4];
        double y[4];
        PoseQuad(width, height, pose, x, y);
        // The row stride is passed separately from the width, so PaintQuad addresses rows through
        // rowBytes rather than assuming they are packed.
        PaintQuad(frame.pixels.data(), width, height, frame.rowBytes, x, y, 200, 90, 30);
        char name[32];
        // The three-digit zero-padded names start at frame_000.png. Other tests depend on this,
        // because they reach the second frame as frame_001.png.
        std::snprintf(name, sizeof name, "frame_%03d.png", i);
        SaveFrame((folder / name).string(), frame);
    }
}

// The default is English because most tests compare against English stderr. Only runs given --lang
// need another language.
std::string Message(MessageId id, int language = kLanguageEnglish) {
    return GetMessageTextIn(language, id);
}

// The golden sequence and its keyframe text are checked in; TETRAFIX_UPDATE_GOLDEN=1 rewrites
// both after a deliberate change.
TEST(TrackCommand, KeyframeTextMatchesGoldenFile) {
    const fs::path frames = kGolden / "turning";
    // Only the presence of the variable matters: any value, even an empty one, switches the test
    // into rewriting the golden files.
    if (std::getenv("TETRAFIX_UPDATE_GOLDEN") != nullptr) {
        // The old folder is removed first, so frames left over from a longer earlier sequence
        // cannot stay in the golden input.
        fs::remove_all(frames);
        WriteTurningSequence(frames, 3);
    }
    TempDir dir;
    const std::string keyframes = dir.File("keys.txt");
    const RunResult run = RunTetrafix({"track", "--pin-layer", "80x60", "--keyframes", keyframes,
                                       "--power-pin-orientation", "90", frames.string()});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // The golden keyframe file is copied from this run's output after the run succeeds, so in
    // update mode the comparison below passes by construction.
    if (std::getenv("TETRAFIX_UPDATE_GOLDEN") != nullptr) {
        fs::copy_file(keyframes, kGolden / "turning_keyframes.txt",
                      fs::copy_options::overwrite_existing);
    }
    // This compares the whole text byte for byte, so any change in number formatting, ordering or
    // header lines fails here.
    EXPECT_EQ(ReadText(keyframes), ReadText(kGolden / "turning_keyframes.txt"));
}

TEST(TrackCommand, KeyframeTextHasOneBlockPerNullAndPinCornerWithEveryFrame) {
    TempDir dir;
    WriteTurningSequence(dir.path() / "frames", 4);
    const std::string keyframes = dir.File("keys.txt");
    const std::string json = dir.File("track.json");
    const RunResult run =
        RunTetrafix({"track", "--fps", "25", "--pin-layer", "64x48", "--keyframes", keyframes,
                     "--json", json, dir.File("frames")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string text = ReadText(keyframes);
    // Checks that the text starts with this header. The source size is 96x72, taken from the
    // frames, not the 64x48 pin layer, and the frame rate is the one passed with --fps.
    EXPECT_EQ(text.rfind("Adobe After Effects 8.0 Keyframe Data\n\n\tUnits Per Second\t25\n"
                         "\tSource Width\t96\n\tSource Height\t72\n",
                         0),
              0u)
        << text;
    // The trailer line is exactly 21 characters including its newline. The size test keeps substr
    // from being called on a shorter text.
    EXPECT_TRUE(text.size() > 21 && text.substr(text.size() - 21) == "End of Keyframe Data\n");
    // Eight blocks are expected, four corner nulls plus four pin corners, and each one lists every
    // frame 0 to 3. Runs without --pin-layer elsewhere expect only four blocks.
    EXPECT_EQ(BlockFrames(text), std::vector<std::vector<int>>(8, {0, 1, 2, 3}));
    // Pin corners in parameter order, named by match name: Top Left, Top Right, Bottom Left,
    // Bottom Right.
    size_t at = 0;
    for (const char* block : {"Effects\tCC Power Pin #1\tCC Power Pin-0002\n",
                              "Effects\tCC Power Pin #1\tCC Power Pin-0003\n",
                              "Effects\tCC Power Pin #1\tCC Power Pin-0004\n",
                              "Effects\tCC Power Pin #1\tCC Power Pin-0005\n"}) {
        // Each search starts where the previous block was found, so the four pin blocks must
        // appear in this order. Once one is missing, the position becomes npos and every later
        // search fails too.
        at = text.find(block, at);
        EXPECT_NE(at, std::string::npos) << block;
    }
    const std::string record = ReadText(json);
    EXPECT_TRUE(Contains(record, "\"tracked_frames\": 4")) << record;
    // A clean run records an empty message list, so any warning or plug-in message would fail
    // this.
    EXPECT_TRUE(Contains(record, "\"messages\": []")) << record;
}

// The layer B solid is centred in the composition with no other transform, so its space is
// composition space moved by half the difference in size.
TEST(TrackCommand, PinValuesAreNullValuesInLayerBSpace) {
    TempDir dir;
    WriteTurningSequence(dir.path() / "frames", 2);
    const std::string json = dir.File("track.json");
    ASSERT_EQ(RunTetrafix({"track", "--pin-layer", "40x30", "--json", json, dir.File("frames")})
                  .exitStatus,
              0);
    const std::string record = ReadText(json);
    // The lambda finds the first array written under the given name and parses its two numbers.
    // strtod skips the separator's whitespace after stepping over the comma.
    auto point = [&](const std::string& name) {
        const size_t at = record.find("\"" + name + "\": [");
        EXPECT_NE(at, std::string::npos) << name;
        const char* p = record.c_str() + record.find('[', at) + 1;
        char* end = nullptr;
        const double x = std::strtod(p, &end);
        const double y = std::strtod(end + 1, nullptr);
        return std::array<double, 2>{x, y};
    };
    const auto ul = point("UL");
    const auto topLeft = point("Top Left");
    // The pin layer is smaller than the frame, so the offset is half the size difference. Here (96
    // - 40) / 2 = 28 in x and (72 - 30) / 2 = 21 in y, which puts Top Left at UL minus (28, 21).
    EXPECT_NEAR(topLeft[0], ul[0] - (96 - 40) / 2.0, 1e-9);
    EXPECT_NEAR(topLeft[1], ul[1] - (72 - 30) / 2.0, 1e-9);
}

TEST(TrackCommand, PatternCountsFromOneAndReadsPercentSigns) {
    TempDir dir;
    WriteTurningSequence(dir.path() / "src", 3);
    for (int i = 0; i < 3; ++i) {
        char from[32];
        char to[32];
        std::snprintf(from, sizeof from, "frame_%03d.png", i);
        // In snprintf, "%%" writes a single percent sign, so the files on disk are named
        // 100%_01.png to 100%_03.png, numbered from one.
        std::snprintf(to, sizeof to, "100%%_%02d.png", i + 1);
        fs::copy_file(dir.path() / "src" / from, dir.path() / to);
    }
    const std::string keyframes = dir.File("keys.txt");
    // This pattern is passed literally, not through printf, so the tool itself must read "%%" as a
    // literal percent sign and "%02d" as the number field.
    const RunResult run =
        RunTetrafix({"track", "--keyframes", keyframes, dir.File("100%%_%02d.png")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // The files are numbered from 1, but the keys land on composition frames 0 to 2. Composition
    // frames count from the first file found, not from its number.
    EXPECT_EQ(BlockFrames(ReadText(keyframes)), std::vector<std::vector<int>>(4, {0, 1, 2}));
}

// Cancel after two frames, as Ctrl-C does it: the two frames' keys are exported, the rest is
// reported as canceled and the plug-in's cancel line is among the messages.
TEST(TrackCommand, CancelKeepsTheKeysWrittenSoFar) {
    TempDir dir;
    WriteTurningSequence(dir.path() / "frames", 6);
    const std::string keyframes = dir.File("keys.txt");
    const std::string json = dir.File("track.json");
    const RunResult run = RunTetrafix({"track", "--cancel-after", "2", "--keyframes", keyframes,
                                       "--json", json, dir.File("frames")});
    // Exit status 130 is the shell's convention for a run ended by SIGINT (128 + 2), which the
    // cancel reproduces.
    EXPECT_EQ(run.exitStatus, 130) << run.err;
    // Only frames 0 and 1 carry keys. The plug-in counts from one, so it reports the cancel at its
    // frame 3.
    EXPECT_EQ(BlockFrames(ReadText(keyframes)), std::vector<std::vector<int>>(4, {0, 1}));
    const std::string record = ReadText(json);
    EXPECT_TRUE(Contains(record,
                         "Canceled at frame 3 of 6; the remaining frames were not "
                         "written."))
        << record;
    EXPECT_TRUE(Contains(record, "\"canceled\": true"));
    // The last of the six frames, frame 5, is recorded as skipped because of the cancel, with its
    // source file still named.
    EXPECT_TRUE(Contains(record, "{\"frame\": 5, \"skipped\": \"canceled\", \"source\": \""))
        << record;
    // The progress reached the user on the way, and what the cancel still lets finish.
    EXPECT_TRUE(Contains(run.err, "checking frame 1 of 6")) << run.err;
    EXPECT_TRUE(Contains(run.err, "frame 1 of 6")) << run.err;
    EXPECT_TRUE(Contains(run.err,
                         "Ctrl-C: stopped at frame 2 (the plug-in's frame 3 of 6); writing "
                         "the keys tracked so far, the JSON; Ctrl-C again ends at once"))
        << run.err;
}

// Ctrl-C from outside, while the run is under way: the same cancel, the same exported keys.
TEST(TrackCommand, InterruptCancelsTheRunAndExportsWhatWasTracked) {
    TempDir dir;
    // Frames large enough that the run outlasts the test's reaction to its first progress line.
    WriteTurningSequence(dir.path() / "one", 1, 640, 480);
    fs::create_directories(dir.path() / "frames");
    constexpr int kFrames = 400;
    for (int i = 0; i < kFrames; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f_%04d.png", i);
        // Hard links need the same file system, which holds here because both folders are inside
        // the same temporary folder.
        fs::create_hard_link(dir.path() / "one" / "frame_000.png", dir.path() / "frames" / name);
    }
    const std::string keyframes = dir.File("keys.txt");
    const std::string json = dir.File("track.json");
    const std::string errPath = dir.File("stderr");
    const pid_t pid = testing::StartTetrafix(
        {"track", "--keyframes", keyframes, "--json", json, dir.File("frames")}, "", errPath);
    ASSERT_GT(pid, 0);
    // The first progress line comes once the handler is in place and the run has begun.
    while (!Contains(ReadText(errPath), "track: frame 1 of")) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) FAIL() << ReadText(errPath);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // SIGINT is sent from outside, unlike the --cancel-after test, so it exercises the real signal
    // handler.
    kill(pid, SIGINT);
    int status = 0;
    // Retries while waitpid fails, for example when it is interrupted, until the child's status
    // has been collected.
    while (waitpid(pid, &status, 0) < 0) {
    }
    ASSERT_TRUE(WIFEXITED(status)) << ReadText(errPath);
    EXPECT_EQ(WEXITSTATUS(status), 130) << ReadText(errPath);
    const std::vector<std::vector<int>> blocks = BlockFrames(ReadText(keyframes));
    // Even after an interrupt, all four null blocks are written. They are shorter than the full
    // sequence, which shows that the run stopped before the last frame.
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_LT(blocks[0].size(), static_cast<size_t>(kFrames));
    EXPECT_TRUE(Contains(ReadText(json), "Canceled at frame "));
}

struct ClampCase {
    std::vector<std::string> option;
    const char* report;  // empty: in range, nothing to report
};

TEST(TrackCommand, OutOfRangeSettingsAreClampedAsThePluginDoes) {
    // Each case gives the option, then the exact report. Out-of-range values are pulled to the
    // nearest limit: 300 becomes 255, 0 becomes 1, -200 becomes -90. The target shape falls back
    // to 0 from either side. The "=" form of an option is read the same way as the separate-value
    // form.
    const ClampCase cases[] = {
        {{"--alpha-threshold", "300"}, "--alpha-threshold 300 is out of range, using 255"},
        {{"--alpha-threshold", "0"}, "--alpha-threshold 0 is out of range, using 1"},
        {{"--target-shape", "2"}, "--target-shape 2 is out of range, using 0"},
        {{"--target-shape", "-1"}, "--target-shape -1 is out of range, using 0"},
        {{"--power-pin-orientation", "-200"},
         "--power-pin-orientation -200 is out of range, using -90"},
        {{"--create-corner-nulls=5"}, "--create-corner-nulls 5 is out of range, using 1"},
        {{"--analyze-range", "1"}, ""},
        {{"--power-pin-orientation", "45"}, ""},
    };
    TempDir dir;
    WriteTurningSequence(dir.path() / "frames", 1);
    for (const ClampCase& c : cases) {
        // The trace shows only the option name, so the two --alpha-threshold cases are told apart
        // by the stderr printed with each failure.
        SCOPED_TRACE(c.option[0]);
        std::vector<std::string> args = {"track"};
        args.insert(args.end(), c.option.begin(), c.option.end());
        args.push_back(dir.File("frames"));
        const RunResult run = RunTetrafix(args);
        // Clamping is not an error: every case, in range or not, must still exit with status 0.
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        // Compares two booleans, so an in-range value that still prints "out of range" fails, just
        // as a missing report does.
        EXPECT_EQ(Contains(run.err, "out of range"), *c.report != 0) << run.err;
        if (*c.report != 0) {
            EXPECT_TRUE(Contains(run.err, c.report)) << run.err;
        }
    }
}

// The settings reach the plug-in through the host's preferences: it is the plug-in that refuses.
TEST(TrackCommand, SettingsAndLanguageReachThePlugin) {
    TempDir dir;
    FrameBuffer frame = testing::BlankFrame(64, 48);
    // The fill value 200 lies between the two thresholds tried below. Clamped to 255, the
    // threshold leaves no foreground; at 200 the rectangle is kept.
    testing::FillRect(frame, 10, 10, 50, 40, 200);
    fs::create_directories(dir.path() / "frames");
    SaveFrame(dir.File("frames/a.png"), frame);

    // The value 300 is clamped to 255, not refused by the tool. The run fails only because the
    // plug-in finds no foreground with that threshold.
    RunResult run = RunTetrafix({"track", "--alpha-threshold", "300", dir.File("frames")});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(Contains(run.err, Message(kMsgNoForeground))) << run.err;

    run = RunTetrafix({"track", "--alpha-threshold", "200", dir.File("frames")});
    EXPECT_EQ(run.exitStatus, 0) << run.err;

    // With no corner nulls there is nothing to output. The message is checked in Japanese to prove
    // that --lang reaches the plug-in's message lookup.
    run = RunTetrafix({"track", "--create-corner-nulls", "0", "--lang", "ja", dir.File("frames")});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(Contains(run.err, Message(kMsgNothingToOutput, kLanguageJapanese))) << run.err;
}

// With the current frame as the range the plug-in sets values, not keys: one row at frame 0.
TEST(TrackCommand, CurrentFrameRangeExportsOneRowPerProperty) {
    TempDir dir;
    WriteTurningSequence(dir.path() / "frames", 3);
    const std::string keyframes = dir.File("keys.txt");
    const std::string json = dir.File("track.json");
    const RunResult run = RunTetrafix({"track", "--analyze-range", "2", "--keyframes", keyframes,
                                       "--json", json, dir.File("frames")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // Only one row per property is written, at frame 0, even though three frames were read.
    EXPECT_EQ(BlockFrames(ReadText(keyframes)), std::vector<std::vector<int>>(4, {0}));
    const std::string record = ReadText(json);
    // The record marks the output as static values, not keys. Frame 2 is recorded as outside the
    // analysis range rather than as failed.
    EXPECT_TRUE(Contains(record, "\"static_values\": true"));
    EXPECT_TRUE(Contains(
        record, "{\"frame\": 2, \"skipped\": \"outside the analysis range\", \"source\": \""))
        << record;
}

TEST(TrackCommand, FramesWithoutForegroundAreReportedAndMarked) {
    TempDir dir;
    WriteTurningSequence(dir.path() / "frames", 3);
    // The middle frame is replaced by a fully transparent frame of the same size, so it passes the
    // input checks but has nothing to track.
    SaveFrame(dir.File("frames/frame_001.png"), testing::BlankFrame(96, 72));
    const std::string json = dir.File("track.json");
    const std::string overlay = dir.File("overlay");
    const RunResult run =
        RunTetrafix({"track", "--json", json, "--overlay", overlay, dir.File("frames")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // Fully transparent between tracked frames: a dropped render, until shown otherwise.
    EXPECT_TRUE(Contains(ReadText(json),
                         "{\"frame\": 1, \"skipped\": \"no foreground\", \"suspect\": "
                         "[{\"kind\": \"empty\""))
        << ReadText(json);
    // The overlay is still written for every frame, the empty one included.
    EXPECT_TRUE(Contains(run.err, "writing overlay 3 of 3")) << run.err;

    // The overlay of the empty frame has a red border; the tracked one shows the checker there.
    FrameBuffer marked;
    FrameBuffer tracked;
    std::string error;
    ASSERT_TRUE(ReadPngOpaqueOrAlpha(overlay + "/overlay_00001.png", marked, error)) << error;
    ASSERT_TRUE(ReadPngOpaqueOrAlpha(overlay + "/overlay_00000.png", tracked, error)) << error;
    // Pixels are stored alpha first. The bottom-left pixel of the marked overlay must therefore be
    // opaque with strong red and little green, which is the red border.
    const uint8_t* corner = marked.Row(marked.height - 1);
    EXPECT_EQ(corner[0], 255);
    EXPECT_GT(corner[1], 200);
    EXPECT_LT(corner[2], 64);
    const uint8_t* plain = tracked.Row(tracked.height - 1);
    // On a tracked frame the same pixel belongs to the grey checker, where red equals green.
    EXPECT_EQ(plain[1], plain[2]);
    EXPECT_EQ(fs::directory_iterator(overlay) != fs::directory_iterator(), true);
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(overlay)) {
        // rfind with position 0 only matches at the start, so every entry in the overlay folder
        // must begin with "overlay_". The count below allows exactly one file per frame.
        EXPECT_EQ(entry.path().filename().string().rfind("overlay_", 0), 0u);
        ++count;
    }
    EXPECT_EQ(count, 3u);
}

// A card whose left edge sits at 10 + 2 x (number mod 20): which file a key came from shows in it.
void WriteNumberedFrame(const std::string& path, long number) {
    FrameBuffer frame = testing::BlankFrame(96, 72);
    // The left edge encodes the file's number. For example, shot_1005.png gives 1005 % 20 = 5, so
    // the card starts at x = 20 and is 40 pixels wide.
    const int32_t left = 10 + 2 * static_cast<int32_t>(number % 20);
    testing::FillRect(frame, left, 20, left + 40, 50, 255);
    SaveFrame(path, frame);
}

// A corner ("UL", ...) of a composition frame in the JSON record; NaN when it has none.
std::array<double, 2> CornerOf(const std::string& record, int frame, const std::string& label) {
    // The search anchors on the frame's entry with a composition object, then takes the first
    // label after it.
    const std::string key = "{\"frame\": " + std::to_string(frame) + ", \"composition\": {";
    const size_t at = record.find(key);
    const size_t corner = at == std::string::npos ? at : record.find("\"" + label + "\": [", at);
    if (corner == std::string::npos) return {std::nan(""), std::nan("")};
    // The five extra characters skipped are the label's two quotes, the colon, the space and the
    // opening bracket, which leaves x at the first number.
    const char* x = record.c_str() + corner + label.size() + 5;
    // The second number is read just after the first comma that follows the first number.
    return {std::atof(x), std::atof(std::strchr(x, ',') + 1)};
}

double UpperLeftX(const std::string& record, int frame) {
    return CornerOf(record, frame, "UL")[0];
}

struct NumberingCase {
    const char* name;
    std::vector<std::string> files;       // in the folder "frames"
    std::vector<std::string> args;        // "DIR/" is replaced by the temporary folder
    std::vector<std::string> compFrames;  // the file of each composition frame; "" for a gap
    const char* warning;                  // empty: none
    const char* missing;                  // the gaps in the JSON, composition frames
};

TEST(TrackCommand, FrameNumbersComeFromFileNamesAndGapsKeepTheirPlace) {
    // Composition frames follow the file numbers. Unpadded 8, 9, 10 sort numerically. Unnumbered
    // names sort by bytes, so "C" comes before lower case. A pattern keeps only names of its exact
    // form, which excludes other_1000.png and the five-digit shot_01006.png. Each gap, or a
    // --start before the first file, becomes an empty composition frame reported under
    // missing_frames.
    const NumberingCase cases[] = {
        {"unpadded numbers in numeric order",
         {"f_10.png", "f_8.png", "f_9.png"},
         {"DIR/frames"},
         {"f_8.png", "f_9.png", "f_10.png"},
         "",
         "[]"},
        {"a gap in a folder",
         {"f_0001.png", "f_0002.png", "f_0004.png"},
         {"DIR/frames"},
         {"f_0001.png", "f_0002.png", "", "f_0004.png"},
         "frame 3 is missing",
         "[[2, 2]]"},
        {"names without numbers in byte order",
         {"b.png", "a.png", "C.png"},
         {"DIR/frames"},
         {"C.png", "a.png", "b.png"},
         "",
         "[]"},
        {"a pattern from its first number",
         {"shot_1001.png", "shot_1002.png", "shot_1003.png", "other_1000.png"},
         {"DIR/frames/shot_%04d.png"},
         {"shot_1001.png", "shot_1002.png", "shot_1003.png"},
         "",
         "[]"},
        {"a pattern past a gap to its last number",
         {"shot_1001.png", "shot_1002.png", "shot_1005.png", "shot_01006.png"},
         {"DIR/frames/shot_%04d.png"},
         {"shot_1001.png", "shot_1002.png", "", "", "shot_1005.png"},
         "frames 1003 to 1004 are missing",
         "[[2, 3]]"},
        {"a pattern from --start",
         {"s_1001.png", "s_1002.png", "s_999.png"},
         {"--start", "1000", "DIR/frames/s_%d.png"},
         {"", "s_1001.png", "s_1002.png"},
         "frame 1000 is missing",
         "[[0, 0]]"},
    };
    for (const NumberingCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directories(dir.path() / "frames");
        for (const std::string& file : c.files) {
            // Each card is drawn at the position encoded from its file's number, so every key can
            // be traced back to the file it came from.
            WriteNumberedFrame((dir.path() / "frames" / file).string(),
                               std::atol(file.c_str() + file.find_first_of("0123456789")));
        }
        const std::string json = dir.File("track.json");
        const std::string keys = dir.File("keys.txt");
        std::vector<std::string> args = {"track", "--json", json, "--keyframes", keys};
        for (std::string arg : c.args) {
            // A leading "DIR/" is replaced with the path inside this case's own temporary folder.
            // Any other argument is passed through unchanged.
            if (arg.rfind("DIR/", 0) == 0) arg = dir.File(arg.substr(4));
            args.push_back(arg);
        }
        const RunResult run = RunTetrafix(args);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const std::string record = ReadText(json);
        // The frame count includes the gaps, so it equals the number of composition frames, not
        // the number of files.
        EXPECT_TRUE(Contains(record, "\"frames\": " + std::to_string(c.compFrames.size())));
        std::vector<int> keyed;
        for (size_t i = 0; i < c.compFrames.size(); ++i) {
            const std::string& file = c.compFrames[i];
            const int frame = static_cast<int>(i);
            if (file.empty()) {
                // A gap must have no entry at all in the record, neither keyed nor skipped.
                EXPECT_FALSE(Contains(record, "{\"frame\": " + std::to_string(frame) + ","))
                    << record;
                continue;
            }
            keyed.push_back(frame);
            // The source path ends the entry, which ties this composition frame to the expected
            // file.
            EXPECT_TRUE(Contains(record, "/frames/" + file + "\"}")) << record;
            const double left =
                10 + 2 * (std::atol(file.c_str() + file.find_first_of("0123456789")) % 20);
            // A tolerance of 1.5 pixels is allowed. Two neighbouring numbers move the card by 2
            // pixels, so a key taken from the wrong file would still fail.
            EXPECT_NEAR(UpperLeftX(record, frame), left, 1.5) << "frame " << frame;
        }
        // The key blocks list only the frames that have a file. For example, the gap case expects
        // frames 0, 1 and 3.
        EXPECT_EQ(BlockFrames(ReadText(keys)), std::vector<std::vector<int>>(4, keyed));
        EXPECT_TRUE(Contains(record, std::string("\"missing_frames\": ") + c.missing)) << record;
        if (*c.warning != '\0') {
            EXPECT_TRUE(Contains(run.err, std::string("warning: ") + c.warning)) << run.err;
        } else {
            // Without an expected warning, the word "missing" must not appear anywhere on stderr.
            EXPECT_FALSE(Contains(run.err, "missing")) << run.err;
        }
    }
}

// A frame whose image data is damaged passes the header check and fails when it is decoded: it
// gets no keys (not the frame before's), the frames after it are tracked, and the run says so.
// Between tracked frames it is a render that came back empty: suspect as such.
TEST(TrackCommand, FrameUnreadableDuringTheRunIsThatFramesFailureOnly) {
    TempDir dir;
    WriteTurningSequence(dir.path() / "frames", 4);
    std::vector<uint8_t> bytes = testing::ReadBytes(dir.File("frames/frame_001.png"));
    // Cutting the last 40 bytes keeps the header readable, so the damage is found only when the
    // frame is decoded during the run.
    bytes.resize(bytes.size() - 40);
    testing::WriteBytes(dir.File("frames/frame_001.png"), bytes);
    const std::string json = dir.File("track.json");
    const std::string keys = dir.File("keys.txt");
    const std::string overlay = dir.File("overlay");
    const RunResult run = RunTetrafix(
        {"track", "--json", json, "--keyframes", keys, "--overlay", overlay, dir.File("frames")});
    // The run exits with 1 because one frame failed, yet the frames after it are still tracked and
    // exported.
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, "frame_001.png\": corrupt or truncated PNG")) << run.err;
    EXPECT_TRUE(Contains(run.err, "the frame was not tracked")) << run.err;
    // Frame 1 gets no keys and is not filled with frame 0's values. The block lists frames 0, 2
    // and 3.
    EXPECT_EQ(BlockFrames(ReadText(keys)), std::vector<std::vector<int>>(4, {0, 2, 3}));
    const std::string record = ReadText(json);
    EXPECT_TRUE(Contains(record,
                         "{\"frame\": 1, \"skipped\": \"unreadable\", \"suspect\": "
                         "[{\"kind\": \"empty\""))
        << record;
    // A decode failure is not a cancel, so the record must not claim one.
    EXPECT_TRUE(Contains(record, "\"canceled\": false"));
    EXPECT_FALSE(Contains(record, Message(MessageId{24}).substr(0, 12))) << record;
    // The overlay of the last frame exists, which shows that the failure did not stop the overlay
    // output.
    EXPECT_TRUE(fs::exists(overlay + "/overlay_00003.png"));
}

// Overlays are drawn while the run goes on, from the keys the plug-in has added so far: each
// one must show its own frame's corners, not a neighbour's.
TEST(TrackCommand, OverlaysDrawnDuringTheRunShowTheirOwnFramesCorners) {
    TempDir dir;
    WriteTurningSequence(dir.path() / "frames", 6);
    const std::string json = dir.File("track.json");
    const std::string overlay = dir.File("overlay");
    const RunResult run =
        RunTetrafix({"track", "--json", json, "--overlay", overlay, dir.File("frames")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string record = ReadText(json);
    for (int frame = 0; frame < 6; ++frame) {
        SCOPED_TRACE(frame);
        char name[32];
        std::snprintf(name, sizeof name, "/overlay_%05d.png", frame);
        FrameBuffer picture;
        std::string error;
        ASSERT_TRUE(ReadPngOpaqueOrAlpha(overlay + name, picture, error)) << error;
        // The lower-right corner's yellow dot (alpha first); the caption is at the top left.
        const std::array<double, 2> corner = CornerOf(record, frame, "LR");
        ASSERT_FALSE(std::isnan(corner[0])) << record;
        // The corner is floored to the pixel that contains it. Each pixel is four bytes, hence the
        // factor 4 on x.
        const uint8_t* pixel = picture.Row(static_cast<int32_t>(std::floor(corner[1]))) +
                               4 * static_cast<int32_t>(std::floor(corner[0]));
        // Alpha is not checked. Full red and green with no blue is the yellow dot.
        EXPECT_EQ(pixel[1], 255);
        EXPECT_EQ(pixel[2], 255);
        EXPECT_EQ(pixel[3], 0);
    }
}

struct BadInput {
    const char* name;
    std::function<void(const TempDir&)> make;
    std::vector<std::string> args;  // "DIR/" is replaced by the temporary folder
    // The expected exit status: 2 where an option or pattern is itself unusable, 1 where the files
    // or folders it names are.
    int status;
    const char* reason;
};

TEST(TrackCommand, BadInputIsRefusedBeforeAnyOutput) {
    // frames(count) returns a maker that writes that many turning frames. The case lambdas capture
    // it by reference and then damage or add files.
    auto frames = [](int count) {
        return [count](const TempDir& dir) { WriteTurningSequence(dir.path() / "frames", count); };
    };
    // Each case is checked for its exit status and for a stderr fragment naming the cause, often
    // the file at fault.
    const BadInput cases[] = {
        {"empty folder",
         [](const TempDir& dir) { fs::create_directories(dir.path() / "frames"); },
         {"DIR/frames"},
         1,
         "no PNG files"},
        {"no such folder", [](const TempDir&) {}, {"DIR/missing"}, 1, "no such folder"},
        {"not a PNG",
         [&](const TempDir& dir) {
             frames(2)(dir);
             testing::WriteBytes(dir.File("frames/frame_001.png"), {'G', 'I', 'F', '8'});
         },
         {"DIR/frames"},
         1,
         "frame_001.png"},
        {"truncated header",
         [&](const TempDir& dir) {
             frames(2)(dir);
             std::vector<uint8_t> bytes = testing::ReadBytes(dir.File("frames/frame_001.png"));
             // Twenty bytes keep the PNG signature but not the whole IHDR chunk, so reading the
             // header fails.
             bytes.resize(20);
             testing::WriteBytes(dir.File("frames/frame_001.png"), bytes);
         },
         {"DIR/frames"},
         1,
         "frame_001.png"},
        {"no alpha",
         [&](const TempDir& dir) {
             frames(2)(dir);
             testing::WriteRawPng(dir.File("frames/frame_001.png"), 96, 72, PNG_COLOR_TYPE_RGB, 8,
                                  std::vector<uint8_t>(96 * 72 * 3, 200));
         },
         {"DIR/frames"},
         1,
         "frame_001.png\": 8-bit RGB without alpha: the file has no alpha channel"},
        {"two files, one number",
         [&](const TempDir& dir) {
             frames(2)(dir);
             // frame_001.png and frame_1.png both parse to number 1, so two files claim the same
             // frame.
             fs::copy_file(dir.path() / "frames" / "frame_001.png",
                           dir.path() / "frames" / "frame_1.png");
         },
         {"DIR/frames"},
         1,
         "both carry frame number 1"},
        {"numbered and unnumbered names",
         [&](const TempDir& dir) {
             frames(2)(dir);
             fs::copy_file(dir.path() / "frames" / "frame_001.png",
                           dir.path() / "frames" / "cover.png");
         },
         {"DIR/frames"},
         1,
         "cover.png\" has no frame number while other files do"},
        {"start past the last frame",
         frames(2),
         {"--start", "2", "DIR/frames/frame_%03d.png"},
         1,
         "no frame numbered 2 or later"},
        {"start not a number", frames(2), {"--start", "first", "DIR/frames"}, 2, "--start"},
        {"sizes differ",
         [&](const TempDir& dir) {
             frames(3)(dir);
             SaveFrame(dir.File("frames/frame_002.png"), testing::BlankFrame(90, 72));
         },
         {"DIR/frames"},
         1,
         "frame_002.png\" is 90x72"},
        {"pin file missing",
         frames(2),
         {"--pin-layer", "DIR/pin.png", "DIR/frames"},
         1,
         "--pin-layer"},
        {"pin size zero", frames(2), {"--pin-layer", "0x10", "DIR/frames"}, 2, "--pin-layer"},
        {"string conversion", frames(1), {"DIR/f_%s.png"}, 2, "one integer field"},
        {"two fields", frames(1), {"DIR/f_%d_%d.png"}, 2, "more than one"},
        {"write conversion", frames(1), {"DIR/f_%n.png"}, 2, "one integer field"},
        {"pattern without match", frames(1), {"DIR/frames/f_%04d.png"}, 1, "no frame matches"},
        {"fps zero", frames(1), {"--fps", "0", "DIR/frames"}, 2, "--fps"},
        {"fps text", frames(1), {"--fps", "fast", "DIR/frames"}, 2, "--fps"},
        {"tolerance zero",
         frames(1),
         {"--suspect-tolerance", "0", "DIR/frames"},
         2,
         "--suspect-tolerance takes a number of pixels above 0 and up to 1000"},
        {"tolerance too large",
         frames(1),
         {"--suspect-tolerance", "1000.5", "DIR/frames"},
         2,
         "--suspect-tolerance"},
        {"tolerance text",
         frames(1),
         {"--suspect-tolerance", "1px", "DIR/frames"},
         2,
         "--suspect-tolerance"},
        {"tolerance not a number",
         frames(1),
         {"--suspect-tolerance", "nan", "DIR/frames"},
         2,
         "--suspect-tolerance"},
        {"setting not a number",
         frames(1),
         {"--alpha-threshold", "40px", "DIR/frames"},
         2,
         "whole number"},
        {"language", frames(1), {"--lang", "fr", "DIR/frames"}, 2, "--lang"},
        {"unknown option", frames(1), {"--threshold", "4", "DIR/frames"}, 2, "unknown option"},
        {"output folder missing",
         frames(1),
         {"--json", "DIR/no/track.json", "DIR/frames"},
         1,
         "does not exist"},
        {"overlay is a file",
         [&](const TempDir& dir) {
             frames(1)(dir);
             testing::WriteBytes(dir.File("taken"), {'x'});
         },
         {"--overlay", "DIR/taken", "DIR/frames"},
         1,
         "not a folder"},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.make(dir);
        // Keyframe output is always requested, so any file the run wrongly created before refusing
        // would appear in the folder check below.
        std::vector<std::string> args = {"track", "--keyframes", dir.File("keys.txt")};
        for (std::string arg : c.args) {
            if (arg.rfind("DIR/", 0) == 0) arg = dir.File(arg.substr(4));
            args.push_back(arg);
        }
        const RunResult run = RunTetrafix(args);
        EXPECT_EQ(run.exitStatus, c.status) << run.err;
        EXPECT_TRUE(Contains(run.err, c.reason)) << run.err;
        // Nothing written, not even a temporary file.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "frames" || name == "taken") << name;
        }
    }
}

}  // namespace
}  // namespace tfx
