// `tetrafix track` as a new user meets it: outputs that are not regular files, what a cancel
// still writes, rows for every frame, dropped renders, sparse frame numbers, the command line,
// the settings recorded, and the smaller surprises of input and output paths.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "core/text/message_table.h"
#include "tool_test_support.h"
#include "tools/io/png_io.h"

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
using testing::WriteCardSequence;

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A FIFO or a device named as an output is written in place, never replaced by a file.
TEST(TrackOutputTargets, FifoAndDeviceAreWrittenInPlace) {
    TempDir dir;
    WriteCardSequence(dir.path() / "frames", 2, 2);
    const std::string fifo = dir.File("track.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Held open for reading and writing, so the program's open never waits and the data stays in
    // the pipe's buffer for the test to read.
    const int held = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(held, 0);
    RunResult run = RunTetrafix({"track", "--json", fifo, dir.File("frames")});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    struct stat info {};
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    char buffer[65536];
    const ssize_t got = read(held, buffer, sizeof buffer);
    close(held);
    ASSERT_GT(got, 0);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(got)).rfind("{\n  \"frames\": 2", 0), 0u);

    // A character device, as a null device is; only the superuser can make one.
    if (geteuid() != 0) return;
    const std::string device = dir.File("null");
    ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    run = RunTetrafix({"track", "--keyframes", device, dir.File("frames")});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    ASSERT_EQ(lstat(device.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    for (const std::string& name : Names(dir.path())) EXPECT_NE(name.front(), '.') << name;
}

TEST(TrackOutputTargets, LoopOfLinksInAnOutputPathIsOnePlainSentence) {
    TempDir dir;
    WriteCardSequence(dir.path() / "frames", 2, 2);
    fs::create_symlink("b", dir.path() / "a");
    fs::create_symlink("a", dir.path() / "b");
    for (const std::string option : {"--json", "--keyframes", "--overlay"}) {
        for (const std::string& path :
             std::vector<std::string>{dir.File("a/out"), dir.File("a") + "/"}) {
            SCOPED_TRACE(option + " " + path);
            const RunResult run = RunTetrafix({"track", option, path, dir.File("frames")});
            EXPECT_EQ(run.exitStatus, 1) << run.err;
            EXPECT_TRUE(Contains(run.err, "loop of symbolic links")) << run.err;
            EXPECT_FALSE(Contains(run.err, "filesystem error")) << run.err;
            EXPECT_FALSE(Contains(run.err, ": frame 1 of")) << run.err;
        }
    }
}

// After a cancel only the frames that were tracked get overlays: nothing is decoded to be
// painted "NO TRACK".
TEST(TrackCancel, OverlaysOnlyForTheFramesTracked) {
    TempDir dir;
    WriteCardSequence(dir.path() / "frames", 6, 2);
    const std::string overlay = dir.File("overlay");
    const RunResult run = RunTetrafix({"track", "--cancel-after", "2", "--overlay", overlay,
                                       "--json", dir.File("track.json"), dir.File("frames")});
    EXPECT_EQ(run.exitStatus, 130) << run.err;
    EXPECT_EQ(Names(overlay), (std::vector<std::string>{"overlay_00000.png", "overlay_00001.png"}));
}

// The Ctrl-C line names the frame that the JSON shows as the first one canceled.
TEST(TrackCancel, CtrlCLineAndJsonAgreeOnTheLastFrame) {
    TempDir dir;
    WriteCardSequence(dir.path() / "frames", 6, 2);
    const std::string json = dir.File("track.json");
    const RunResult run =
        RunTetrafix({"track", "--cancel-after", "2", "--json", json, dir.File("frames")});
    EXPECT_EQ(run.exitStatus, 130) << run.err;
    EXPECT_TRUE(Contains(run.err, "Ctrl-C: stopped at frame 2 (the plug-in's frame 3 of 6);"))
        << run.err;
    const std::string record = ReadText(json);
    EXPECT_TRUE(Contains(record, "{\"frame\": 1, \"composition\": {")) << record;
    EXPECT_TRUE(Contains(record, "{\"frame\": 2, \"skipped\": \"canceled\"")) << record;
}

// Keys and JSON are written as soon as the tracking stops: a second Ctrl-C while the last
// overlays are written no longer loses them.
TEST(TrackCancel, SecondCtrlCDuringTheOverlaysKeepsKeysAndJson) {
    bool caught = false;
    // The overlays still to write after a cancel take a few tens of milliseconds; a busy machine
    // can let the program finish before the second signal, so the scenario is tried again.
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
        TempDir dir;
        fs::create_directories(dir.path() / "frames");
        FrameBuffer big = testing::BlankFrame(1920, 1080);
        testing::FillRect(big, 300, 200, 1200, 800, 255);
        SaveFrame(dir.path() / "one.png", big);
        for (int i = 0; i < 200; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "f_%04d.png", i);
            fs::create_hard_link(dir.path() / "one.png", dir.path() / "frames" / name);
        }
        const std::string keys = dir.File("keys.txt");
        const std::string json = dir.File("track.json");
        const std::string errPath = dir.File("stderr");
        const pid_t pid =
            testing::StartTetrafix({"track", "--overlay", dir.File("overlay"), "--keyframes", keys,
                                    "--json", json, dir.File("frames")},
                                   "", errPath);
        ASSERT_GT(pid, 0);
        auto exited = [&] {
            int status = 0;
            return waitpid(pid, &status, WNOHANG) == pid;
        };
        bool gone = false;
        while (!Contains(ReadText(errPath), ": frame 1 of") && !(gone = exited())) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(gone) << ReadText(errPath);
        kill(pid, SIGINT);
        while (!fs::exists(json) && !(gone = exited())) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (gone) continue;
        kill(pid, SIGINT);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
        }
        if (!WIFSIGNALED(status)) continue;  // it finished first
        caught = true;
        EXPECT_EQ(WTERMSIG(status), SIGINT);
        EXPECT_EQ(BlockRows(ReadText(keys)).size(), 4u) << ReadText(errPath);
        EXPECT_TRUE(Contains(ReadText(json), "\"canceled\": true")) << ReadText(errPath);
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
        }
    }
    EXPECT_TRUE(caught) << "the program always finished before the second Ctrl-C";
}

// Frame 2 has no foreground: a hole in the rows, said on stderr; --fill writes every row.
TEST(TrackKeyframeRows, HolesAreSaidAndFillWritesEveryFrame) {
    TempDir dir;
    WriteCardSequence(dir.path() / "frames", 5, 2);
    FrameBuffer faint = testing::BlankFrame(96, 72);
    testing::FillRect(faint, 14, 10, 43, 39, 8);  // under the threshold, not transparent
    SaveFrame(dir.path() / "frames/f_002.png", faint);
    const std::string keys = dir.File("keys.txt");
    RunResult run = RunTetrafix({"track", "--keyframes", keys, dir.File("frames")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(Contains(run.err, "warning: the keyframe text has no row for frame 2")) << run.err;
    EXPECT_TRUE(Contains(run.err, "--fill")) << run.err;
    const auto holes = BlockRows(ReadText(keys));
    ASSERT_EQ(holes.size(), 4u);
    ASSERT_EQ(holes[0].size(), 4u);

    struct FillCase {
        const char* mode;
        double frame2;  // UL's x in the filled row, from frames 1 (12) and 3 (16)
    };
    for (const FillCase& c : {FillCase{"hold", holes[0][1].second},
                              FillCase{"linear", (holes[0][1].second + holes[0][2].second) / 2}}) {
        SCOPED_TRACE(c.mode);
        run = RunTetrafix({"track", "--fill", c.mode, "--keyframes", keys, dir.File("frames")});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_FALSE(Contains(run.err, "no row for")) << run.err;
        const auto filled = BlockRows(ReadText(keys));
        ASSERT_EQ(filled.size(), 4u);
        for (const auto& block : filled) {
            ASSERT_EQ(block.size(), 5u);
            for (int i = 0; i < 5; ++i) EXPECT_EQ(block[static_cast<size_t>(i)].first, i);
        }
        EXPECT_NEAR(filled[0][2].second, c.frame2, 1e-3);
        EXPECT_EQ(filled[0][3].second, holes[0][2].second);
    }
    run = RunTetrafix({"track", "--fill", "spline", "--keyframes", keys, dir.File("frames")});
    EXPECT_EQ(run.exitStatus, 2) << run.err;
    EXPECT_TRUE(Contains(run.err, "--fill takes hold or linear")) << run.err;
}

// A frame without foreground between tracked ones is a dropped render until shown otherwise,
// whether fully transparent or faint under the threshold.
TEST(TrackSuspectEmpty, TransparentFrameBetweenTrackedOnesIsSuspect) {
    TempDir dir;
    WriteCardSequence(dir.path() / "frames", 4, 2);
    SaveFrame(dir.path() / "frames/f_002.png", testing::BlankFrame(96, 72));
    const std::string json = dir.File("track.json");
    RunResult run = RunTetrafix({"track", "--json", json, dir.File("frames")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(Contains(run.err, "warning: a frame without foreground between tracked frames"))
        << run.err;
    EXPECT_TRUE(Contains(run.err, "in frame 2\n")) << run.err;
    EXPECT_TRUE(Contains(ReadText(json), "\"empty\": [2]")) << ReadText(json);
    run = RunTetrafix({"track", "--strict", dir.File("frames")});
    EXPECT_EQ(run.exitStatus, 3) << run.err;

    // Alpha 3 everywhere, under the threshold of 16: as empty.
    FrameBuffer faint = testing::BlankFrame(96, 72);
    testing::FillRect(faint, 0, 0, 95, 71, 3);
    SaveFrame(dir.path() / "frames/f_002.png", faint);
    run = RunTetrafix({"track", "--json", json, dir.File("frames")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(Contains(ReadText(json), "\"empty\": [2]")) << ReadText(json);

    // At the end of the sequence the shape has gone, which is no dropped render.
    SaveFrame(dir.path() / "frames/f_002.png", CardFrame(14));
    SaveFrame(dir.path() / "frames/f_003.png", testing::BlankFrame(96, 72));
    run = RunTetrafix({"track", "--strict", dir.File("frames")});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
}

// The program's own demo moves and turns its card steadily: no frame of it is a jump.
TEST(TrackSuspectJump, DemoCardIsNotFlagged) {
    TempDir dir;
    const RunResult run = RunTetrafix(
        {"demo", "--width", "480", "--height", "270", "--frames", "12", dir.path().string()});
    ASSERT_EQ(run.exitStatus, 0) << run.err << run.out;
    EXPECT_FALSE(Contains(run.err, "warning:")) << run.err;
}

// Frames 1 and 100000: the run costs what two frames cost, and the gap is one range.
TEST(TrackSpan, SparseNumbersCostWhatTheFramesCost) {
    TempDir dir;
    fs::create_directories(dir.path() / "frames");
    SaveFrame(dir.path() / "frames/f_1.png", CardFrame());
    SaveFrame(dir.path() / "frames/f_100000.png", CardFrame());
    const std::string json = dir.File("track.json");
    const RunResult run = RunTetrafix({"track", "--json", json, dir.File("frames")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string record = ReadText(json);
    EXPECT_LT(record.size(), 8000u);
    EXPECT_TRUE(Contains(record, "\"missing_frames\": [[1, 99998]]")) << record.substr(0, 2000);
    EXPECT_TRUE(Contains(record, "\"frames\": 100000")) << record.substr(0, 2000);
    EXPECT_TRUE(Contains(run.err, "warning: frames 2 to 99999 are missing")) << run.err;
}

// At 29.97 frames per second a composition holds at most 2147483 frames (its duration is a
// 32-bit count of thousandths of a frame's length): a longer span is refused before any frame.
TEST(TrackSpan, SpanTheCompositionCannotHoldIsRefused) {
    TempDir dir;
    fs::create_directories(dir.path() / "frames");
    SaveFrame(dir.path() / "frames/f_1.png", CardFrame());
    SaveFrame(dir.path() / "frames/f_3000000.png", CardFrame());
    const RunResult run =
        RunTetrafix({"track", "--fps", "29.97", "--json", dir.File("t.json"), dir.File("frames")});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, "at most 2147483 frames")) << run.err;
    EXPECT_FALSE(Contains(run.err, "checking frame")) << run.err;
    EXPECT_FALSE(fs::exists(dir.path() / "t.json"));
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;  // "FRAMES" is replaced by the folder of frames
    const char* reason;
};

TEST(TrackCommandLineErrors, AreUsageErrors) {
    const UsageCase cases[] = {
        {"empty value", {"--json", "", "FRAMES"}, "--json needs a value"},
        {"empty value with =", {"--keyframes=", "FRAMES"}, "--keyframes needs a value"},
        {"option twice",
         {"--json", "FRAMES/../a.json", "--json", "FRAMES/../b.json", "FRAMES"},
         "--json is given twice"},
        {"setting twice",
         {"--alpha-threshold", "20", "--alpha-threshold=30", "FRAMES"},
         "--alpha-threshold is given twice"},
        {"short option", {"-j", "x", "FRAMES"}, "unknown option \"-j\""},
        {"switch with a value", {"--strict=1", "FRAMES"}, "--strict takes no value"},
        {"pattern with a string field", {"FRAMES/f_%s.png"}, "one integer field"},
        {"pattern with two fields", {"FRAMES/f_%d_%d.png"}, "more than one"},
        {"pattern field too wide", {"FRAMES/f_%012d.png"}, "is too large (at most 9)"},
        {"fps in hex", {"--fps", "0x10", "FRAMES"}, "--fps takes a number"},
        {"fps with an exponent", {"--fps", "3e1", "FRAMES"}, "--fps takes a number"},
    };
    TempDir dir;
    WriteCardSequence(dir.path() / "frames", 1, 2);
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"track"};
        for (std::string arg : c.args) {
            const size_t at = arg.find("FRAMES");
            if (at != std::string::npos) arg.replace(at, 6, dir.File("frames"));
            args.push_back(arg);
        }
        const RunResult run = RunTetrafix(args);
        EXPECT_EQ(run.exitStatus, 2) << run.err;
        EXPECT_TRUE(Contains(run.err, c.reason)) << run.err;
    }
}

// The plug-in takes the language by its first two letters in either case.
TEST(TrackCommandLineErrors, LanguageInEitherCase) {
    TempDir dir;
    WriteCardSequence(dir.path() / "frames", 1, 2);
    const RunResult run =
        RunTetrafix({"track", "--create-corner-nulls", "0", "--lang", "JA", dir.File("frames")});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, GetMessageTextIn(kLanguageJapanese, kMsgNothingToOutput)))
        << run.err;
}

TEST(TrackCommandLineErrors, HelpStatesTheLimits) {
    const RunResult run = RunTetrafix({"track", "--help"});
    ASSERT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(Contains(run.out, "67,108,864 pixels")) << run.out;
    EXPECT_TRUE(Contains(run.out, "0 to 999,999,999")) << run.out;
    EXPECT_TRUE(Contains(run.out, "quarter turns")) << run.out;
    EXPECT_TRUE(Contains(run.out, "--fill hold|linear")) << run.out;
}

// The JSON records the settings the run used, defaults included, as numbers.
TEST(TrackJsonSettings, RecordTheValuesUsed) {
    TempDir dir;
    WriteCardSequence(dir.path() / "frames", 1, 2);
    const std::string json = dir.File("track.json");
    const RunResult run =
        RunTetrafix({"track", "--alpha-threshold", "300", "--json", json, dir.File("frames")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(Contains(ReadText(json),
                         "\"settings\": {\"TargetShape\": 0, \"AlphaThreshold\": 255, "
                         "\"AnalyzeRange\": 0, \"TrackingMode\": 0, \"CreateCornerNulls\": 1, "
                         "\"PowerPinOrientation\": 0, \"SwapAB\": 0, \"SubpixelCorners\": 0, "
                         "\"MarkSuspectFrames\": 1}"))
        << ReadText(json);
}

TEST(TrackInput, FileGivenAsTheSequenceSaysSo) {
    TempDir dir;
    WriteCardSequence(dir.path() / "frames", 2, 2);
    const RunResult run = RunTetrafix({"track", dir.File("frames/f_000.png")});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, "is a file; give the folder of the frames or a pattern"))
        << run.err;
}

// Layer B is pinned, not tracked: a plate without alpha is a fine layer B.
TEST(TrackInput, OpaquePlateAsLayerB) {
    TempDir dir;
    WriteCardSequence(dir.path() / "frames", 2, 2);
    testing::WriteRawPng(dir.File("plate.png"), 40, 30, PNG_COLOR_TYPE_RGB, 8,
                         std::vector<uint8_t>(40 * 30 * 3, 90));
    const std::string keys = dir.File("keys.txt");
    const RunResult run = RunTetrafix(
        {"track", "--pin-layer", dir.File("plate.png"), "--keyframes", keys, dir.File("frames")});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(Contains(run.err, "layer B is not tracked")) << run.err;
    EXPECT_TRUE(Contains(ReadText(keys), "CC Power Pin-0002")) << ReadText(keys);
}

// Files a Mac leaves beside copied frames ("._f_001.png") are not frames.
TEST(TrackInput, AppleDoubleFilesAreIgnored) {
    TempDir dir;
    WriteCardSequence(dir.path() / "frames", 2, 2);
    testing::WriteBytes(dir.File("frames/._f_001.png"), {0, 5, 22, 7, 0, 2, 0, 0});
    const std::string json = dir.File("track.json");
    const RunResult run = RunTetrafix({"track", "--json", json, dir.File("frames")});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(Contains(ReadText(json), "\"frames\": 2")) << ReadText(json);
    EXPECT_FALSE(Contains(ReadText(json), "._f_001")) << ReadText(json);
}

// A device that is full says so, not only that it cannot write.
TEST(TrackOutputTargets, FullDeviceSaysWhy) {
    TempDir dir;
    WriteCardSequence(dir.path() / "frames", 2, 2);
    const RunResult run = RunTetrafix({"track", "--json", "/dev/full", dir.File("frames")});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, "\"/dev/full\": cannot write: No space left on device"))
        << run.err;
}

TEST(SampleCommandLine, HelpAndTheTopLevelUsage) {
    RunResult run = RunTetrafix({"sample", "--help"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out.rfind("usage: tetrafix sample", 0), 0u) << run.out;
    run = RunTetrafix({"--help"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(Contains(run.out, "\n  sample ")) << run.out;
}

}  // namespace
}  // namespace tfx
