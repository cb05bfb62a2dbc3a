// A run into the outputs of an earlier one: keys that are not lost to a run that tracked
// nothing, a keyframe folder replaced as one set, an overlay folder that holds one run's set.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "core/track/matrix.h"
#include "tool_test_support.h"
#include "tools/io/png_io.h"
#include "tools/track/track_outputs.h"
#include "tools/track/track_run.h"

namespace tfx {
namespace {

namespace fs = std::filesystem;
using testing::CardFrame;
using testing::Contains;
using testing::ReadText;
using testing::RunResult;
using testing::RunTetrafix;
using testing::SaveFrame;
using testing::TempDir;
using testing::WriteCardSequence;

// Every file under a folder with its bytes.
std::map<std::string, std::string> Files(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[entry.path().lexically_relative(folder).string()] = ReadText(entry.path());
        }
    }
    return files;
}

// `count` frames that are one picture, hard-linked: as many frames as wanted, cheaply.
void LinkFrames(const fs::path& folder, const FrameBuffer& frame, int count) {
    fs::create_directories(folder);
    const fs::path one = folder.parent_path() / (folder.filename().string() + ".png");
    SaveFrame(one, frame);
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f_%04d.png", i);
        fs::create_hard_link(one, folder / name);
    }
}

FrameBuffer BigCard() {
    FrameBuffer big = testing::BlankFrame(1920, 1080);
    testing::FillRect(big, 300, 200, 1200, 800, 255);
    return big;
}

// Waits until the file holds `text`; false when the process ended first.
bool WaitForText(pid_t pid, const std::string& path, const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Contains(ReadText(path), text)) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return false;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A card of alpha 200: tracked at the default threshold, never at 255.
void WriteFaintCards(const fs::path& folder, int frames) {
    fs::create_directories(folder);
    for (int i = 0; i < frames; ++i) {
        FrameBuffer frame = testing::BlankFrame(96, 72);
        testing::FillRect(frame, 10 + 2 * i, 10, 39 + 2 * i, 39, 200);
        char name[32];
        std::snprintf(name, sizeof name, "f_%03d.png", i);
        SaveFrame(folder / name, frame);
    }
}

// The second run tracks nothing: the first run's keyframe outputs stay as they were, and the
// run says so.
TEST(TrackRerun, RunWithoutKeysLeavesTheEarlierKeyframesAsTheyWere) {
    struct Case {
        const char* keyframes;
        const char* said;
    };
    for (const Case& c :
         {Case{"good/", "were left as they were"}, Case{"good.txt", "was left as it was"}}) {
        SCOPED_TRACE(c.keyframes);
        TempDir dir;
        WriteFaintCards(dir.path() / "plain", 3);
        const std::string keys = dir.File(c.keyframes);
        const std::vector<std::string> args = {"track",       "--pin-layer", "640x480",
                                               "--keyframes", keys,          dir.File("plain")};
        RunResult run = RunTetrafix(args);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const auto before = Files(dir.path());

        std::vector<std::string> nothing = args;
        nothing.insert(nothing.begin() + 1, {"--alpha-threshold", "255"});
        run = RunTetrafix(nothing);
        EXPECT_EQ(run.exitStatus, 1) << run.err;
        EXPECT_TRUE(Contains(run.err, "no frame was tracked")) << run.err;
        EXPECT_TRUE(Contains(run.err, c.said)) << run.err;
        EXPECT_EQ(Files(dir.path()), before);
    }
}

// The disk fills while the folder's files are written (each file may hold only so many bytes
// here): the earlier run's five files stay together, and the message says so.
TEST(TrackRerun, KeyframeFolderIsReplacedAsOneSetOrNotAtAll) {
    TempDir dir;
    LinkFrames(dir.path() / "short", CardFrame(), 60);
    LinkFrames(dir.path() / "long", CardFrame(), 200);
    // The long run's files as they come out whole, to set the limit between a corner's file
    // and the pin's, which holds four blocks.
    const std::string reference = dir.File("reference") + "/";
    ASSERT_EQ(
        RunTetrafix({"track", "--pin-layer", "40x30", "--keyframes", reference, dir.File("long")})
            .exitStatus,
        0);
    const uintmax_t corner = fs::file_size(reference + "Corner_UL.txt");
    const uintmax_t pin = fs::file_size(reference + "CC_Power_Pin.txt");
    ASSERT_GT(pin, 2 * corner);

    const std::string keys = dir.File("keys") + "/";
    RunResult run =
        RunTetrafix({"track", "--pin-layer", "40x30", "--keyframes", keys, dir.File("short")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const auto before = Files(keys);
    ASSERT_EQ(before.size(), 5u);

    testing::ChildSetup full;
    full.fileSizeLimit = static_cast<long>((corner + pin) / 2);
    run =
        RunTetrafix({"track", "--pin-layer", "40x30", "--keyframes", keys, dir.File("long")}, full);
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, "CC_Power_Pin.txt")) << run.err;
    EXPECT_TRUE(Contains(run.err, "File too large")) << run.err;
    EXPECT_TRUE(Contains(run.err, "the files of an earlier run there were left as they were"))
        << run.err;
    EXPECT_EQ(Files(keys), before);
    for (const auto& entry : fs::directory_iterator(keys)) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
}

// Overlays of an earlier run are gone before this run writes its first: a run ended by a
// signal mid-way leaves its own overlays only, never some of each run.
TEST(TrackRerun, OverlayFolderEndedMidwayHoldsOneRunsOverlays) {
    TempDir dir;
    WriteCardSequence(dir.path() / "small", 30);
    LinkFrames(dir.path() / "big", BigCard(), 200);
    const std::string overlay = dir.File("overlay");
    ASSERT_EQ(RunTetrafix({"track", "--overlay", overlay, dir.File("small")}).exitStatus, 0);

    const std::string errPath = dir.File("stderr");
    const pid_t pid =
        testing::StartTetrafix({"track", "--overlay", overlay, dir.File("big")}, "", errPath);
    ASSERT_GT(pid, 0);
    const testing::KillOnExit reaper(pid);
    ASSERT_TRUE(WaitForText(pid, errPath, ": frame 1 of")) << ReadText(errPath);
    kill(pid, SIGTERM);
    EXPECT_EQ(testing::WaitForExit(pid), -1);
    for (const auto& entry : fs::directory_iterator(overlay)) {
        FrameBuffer picture;
        std::string error;
        ASSERT_TRUE(ReadPngOpaqueOrAlpha(entry.path().string(), picture, error))
            << entry.path() << ": " << error;
        EXPECT_EQ(picture.width, 1920) << entry.path() << " is the earlier run's";
    }
}

// Two runs into one folder at once: the second is refused before it writes anything.
TEST(TrackRerun, SecondRunIntoAnOverlayFolderInUseIsRefused) {
    TempDir dir;
    LinkFrames(dir.path() / "big", BigCard(), 200);
    WriteCardSequence(dir.path() / "small", 3);
    const std::string overlay = dir.File("overlay");
    const std::string errPath = dir.File("stderr");
    const pid_t pid =
        testing::StartTetrafix({"track", "--overlay", overlay, dir.File("big")}, "", errPath);
    ASSERT_GT(pid, 0);
    const testing::KillOnExit reaper(pid);
    ASSERT_TRUE(WaitForText(pid, errPath, ": frame 1 of")) << ReadText(errPath);
    const RunResult second = RunTetrafix(
        {"track", "--overlay", overlay, "--json", dir.File("second.json"), dir.File("small")});
    kill(pid, SIGTERM);
    testing::WaitForExit(pid);
    EXPECT_EQ(second.exitStatus, 1) << second.err;
    EXPECT_TRUE(Contains(second.err, "another run is writing overlays there")) << second.err;
    EXPECT_FALSE(Contains(second.err, ": frame 1 of")) << second.err;
    EXPECT_FALSE(fs::exists(dir.path() / "second.json"));
}

// An earlier run's overlay that cannot be removed (read-only) is named, on stderr and in the
// JSON, as not this run's.
TEST(TrackRerun, OverlayLeftByAnotherRunIsNamed) {
    TempDir dir;
    WriteCardSequence(dir.path() / "frames", 3);
    const std::string overlay = dir.File("overlay");
    fs::create_directories(overlay);
    testing::WriteBytes(overlay + "/overlay_00099.png", {'x'});
    fs::permissions(overlay + "/overlay_00099.png", fs::perms::owner_read);
    const std::string json = dir.File("track.json");
    const RunResult run =
        RunTetrafix({"track", "--overlay", overlay, "--json", json, dir.File("frames")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(Contains(run.err, "overlay_00099.png\" is not this run's")) << run.err;
    EXPECT_TRUE(Contains(ReadText(json), "\"stray_overlays\": [\"overlay_00099.png\"]"))
        << ReadText(json);
}

// A canceled run into the folder of a longer one: the frames it did not track keep no overlay
// of the earlier run.
TEST(TrackRerun, CanceledRunKeepsNoOverlayOfTheEarlierRun) {
    TempDir dir;
    WriteCardSequence(dir.path() / "frames", 6, 2);
    const std::string overlay = dir.File("overlay");
    ASSERT_EQ(RunTetrafix({"track", "--overlay", overlay, dir.File("frames")}).exitStatus, 0);
    const RunResult run =
        RunTetrafix({"track", "--cancel-after", "2", "--overlay", overlay, dir.File("frames")});
    EXPECT_EQ(run.exitStatus, 130) << run.err;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(overlay)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"overlay_00000.png", "overlay_00001.png"}));
}

// The keys and the JSON are on disk before the overlays still in work are finished: the last
// overlay here waits to see them.
TEST(TrackRerun, KeysAndJsonAreWrittenBeforeTheOverlaysFinish) {
    TempDir dir;
    TrackPlan plan;
    plan.width = 100;
    plan.height = 60;
    plan.compFrames = 1;
    plan.rangeCount = 1;
    SetIdentity(&plan.aToComp);
    SetIdentity(&plan.compToB);
    plan.sequence.frames.push_back({0, dir.File("f_0.png")});
    plan.analysed.push_back({0, 0});
    plan.options.json = dir.File("track.json");
    plan.options.keyframes = dir.File("keys.txt");
    plan.options.overlay = dir.File("overlay");
    fs::create_directories(plan.options.overlay);
    TrackRun run;
    run.started = true;
    run.records.resize(1);
    run.records[0].planned = plan.analysed[0];
    run.records[0].outcome = FrameOutcome::kTracked;
    run.records[0].composition = {{{20, 10}, {60, 10}, {60, 40}, {20, 40}}};
    run.loop.tracked = 1;
    run.loop.stopIndex = 1;
    run.overlays = std::make_unique<OverlayWriter>();
    std::atomic<bool> sawThem{false};
    run.overlays->Add(plan.options.overlay + "/overlay_00000.png", [&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until && !sawThem) {
            sawThem = fs::exists(plan.options.json) && fs::exists(plan.options.keyframes);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return DrawOverlay(nullptr, 100, 60, std::nullopt, "FRAME 0");
    });
    run.overlaysQueued = 1;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ProgressDisplay progress(err, "t");
    EXPECT_EQ(WriteTrackOutputs(plan, run, progress, out, err, "t"), 0);
    std::fclose(out);
    std::fclose(err);
    EXPECT_TRUE(sawThem);
}

}  // namespace
}  // namespace tfx
