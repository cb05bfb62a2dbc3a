// The tool's own threads: frames decoded ahead in order and within their window, overlays written
// beside the run, and runs on several threads giving what a run on one thread gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tool_test_support.h"
#include "tools/drawing/overlay_writer.h"
#include "tools/track/frame_reader.h"

namespace tfx {
namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::RunResult;
using testing::RunTetrafix;
using testing::SaveFrame;
using testing::TempDir;

// Sets an environment variable for the programs a test starts, and puts it back after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Frames f_00.png ...: frame i has a card whose left edge is at 4 + i.
std::vector<std::string> WriteFrames(const TempDir& dir, int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        FrameBuffer frame = testing::BlankFrame(24, 16);
        testing::FillRect(frame, 4 + i % 10, 3, 14 + i % 10, 12, 255);
        char name[32];
        std::snprintf(name, sizeof name, "f_%02d.png", i);
        paths.push_back(dir.File(name));
        SaveFrame(paths.back(), frame);
    }
    return paths;
}

// Every file under a folder, by its path inside it.
std::map<std::string, std::vector<uint8_t>> FilesUnder(const fs::path& folder) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), folder).string()] =
                testing::ReadBytes(entry.path().string());
        }
    }
    return files;
}

// However many threads decode, frames come in order, each with its own pixels, and a frame that
// cannot be read is an error in its own place.
TEST(FrameReader, HandsFramesOutInOrderWithErrorsInPlace) {
    TempDir dir;
    std::vector<std::string> paths = WriteFrames(dir, 12);
    paths[3] = dir.File("missing.png");
    SaveFrame(paths[7], testing::BlankFrame(20, 16));
    for (int threads : {0, 1, 2, 4}) {
        SCOPED_TRACE(threads);
        FrameReader reader(paths, 24, 16, threads);
        for (int i = 0; i < 12; ++i) {
            SCOPED_TRACE(i);
            const DecodedFrame decoded = reader.Next();
            ASSERT_EQ(decoded.index, i);
            if (i == 3 || i == 7) {
                EXPECT_TRUE(Contains(decoded.error, i == 3 ? "missing.png\": cannot open"
                                                           : "is now 20x16, not 24x16"))
                    << decoded.error;
                EXPECT_TRUE(decoded.frame.pixels.empty());
                continue;
            }
            ASSERT_EQ(decoded.error, "");
            ASSERT_EQ(decoded.frame.width, 24);
            // The card's left edge says which file this is.
            EXPECT_EQ(decoded.frame.Row(5)[4 * (4 + i % 10)], 255);
            EXPECT_EQ(decoded.frame.Row(5)[4 * (3 + i % 10)], 0);
        }
        EXPECT_EQ(reader.Next().index, -1);
    }
}

// Only frames within `ahead` of the one asked for next are read: files removed past that window
// are missed, however long the reader has had.
TEST(FrameReader, ReadsNoFurtherAheadThanItsWindow) {
    TempDir dir;
    const std::vector<std::string> paths = WriteFrames(dir, 10);
    FrameReader reader(paths, 24, 16, 2, 3);
    ASSERT_EQ(reader.Next().error, "");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (size_t i = 4; i < paths.size(); ++i) fs::remove(paths[i]);
    for (int i = 1; i < 10; ++i) {
        const DecodedFrame decoded = reader.Next();
        ASSERT_EQ(decoded.index, i);
        if (i >= 4) {
            EXPECT_TRUE(Contains(decoded.error, "cannot open")) << i;
        }
    }
}

// A stop hands out what is in work, then nothing; the threads end.
TEST(FrameReader, StopEndsTheDecoding) {
    TempDir dir;
    const std::vector<std::string> paths = WriteFrames(dir, 20);
    FrameReader reader(paths, 24, 16, 2);
    ASSERT_EQ(reader.Next().index, 0);
    reader.Stop();
    int handed = 0;
    for (int expected = 1;; ++expected) {
        const DecodedFrame decoded = reader.Next();
        if (decoded.index < 0) break;
        EXPECT_EQ(decoded.index, expected);
        ++handed;
    }
    EXPECT_LE(handed, 3);
}

// A picture that cannot be written (here its folder is gone; a full disk is the same failure)
// stops the writing: the error names it, the pictures after it are dropped, the ones before it
// stay written. The same on the writer's thread and on the caller's.
TEST(OverlayWriter, FirstFailureIsReportedAndLaterPicturesDropped) {
    for (bool threaded : {true, false}) {
        SCOPED_TRACE(threaded);
        TempDir dir;
        const auto draw = [] { return DrawOverlay(nullptr, 8, 6, std::nullopt, "X"); };
        OverlayWriter writer(2, threaded);
        writer.Add(dir.File("a.png"), draw);
        writer.Add(dir.File("gone/b.png"), draw);
        writer.Add(dir.File("c.png"), draw);
        std::string error;
        std::vector<size_t> told;
        EXPECT_FALSE(writer.Finish(error, [&](size_t written) { told.push_back(written); }));
        EXPECT_TRUE(Contains(error, "gone/b.png")) << error;
        EXPECT_EQ(writer.Written(), size_t{1});
        EXPECT_EQ(told.back(), size_t{1});
        EXPECT_TRUE(fs::exists(dir.File("a.png")));
        EXPECT_FALSE(fs::exists(dir.File("c.png")));
    }
}

// Keys, JSON and overlays of a run on several threads are byte for byte those of a run on one,
// with an unreadable frame, an empty one and sub-pixel corners in the sequence; so are detect's
// lines.
TEST(WorkerThreads, RunsGiveWhatOneThreadGives) {
    TempDir dir;
    const std::string frames = dir.File("frames");
    ASSERT_EQ(RunTetrafix({"sample", "--frames", "12", frames}).exitStatus, 0);
    std::vector<uint8_t> damaged = testing::ReadBytes(frames + "/frame_004.png");
    damaged.resize(damaged.size() - 40);
    testing::WriteBytes(frames + "/frame_004.png", damaged);
    SaveFrame(frames + "/frame_007.png", testing::BlankFrame(640, 360));

    std::map<std::string, std::vector<uint8_t>> outputs[2];
    std::string detected[2];
    const char* threads[2] = {"1", "4"};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(threads[run]);
        ScopedEnv env("TETRAFIX_THREADS", threads[run]);
        const fs::path out = dir.path() / (std::string("out") + threads[run]);
        fs::create_directories(out / "keys");
        const RunResult track = RunTetrafix({"track", "--subpixel-corners", "1", "--json",
                                             (out / "track.json").string(), "--keyframes",
                                             (out / "keys").string() + "/", "--overlay",
                                             (out / "overlay").string(), frames});
        EXPECT_EQ(track.exitStatus, 1) << track.err;
        EXPECT_TRUE(Contains(track.err, "frame_004.png\": corrupt or truncated PNG")) << track.err;
        outputs[run] = FilesUnder(out);
        const RunResult detect = RunTetrafix({"detect", "--subpixel-corners", "1", frames});
        EXPECT_EQ(detect.exitStatus, 1);
        detected[run] = detect.out;
    }
    EXPECT_EQ(outputs[0].size(), size_t{1 + 4 + 12});
    EXPECT_EQ(outputs[0].count("overlay/overlay_00011.png"), size_t{1});
    for (const auto& [name, bytes] : outputs[0]) {
        SCOPED_TRACE(name);
        ASSERT_EQ(outputs[1].count(name), size_t{1});
        EXPECT_TRUE(bytes == outputs[1].at(name));
    }
    EXPECT_EQ(outputs[1].size(), outputs[0].size());
    EXPECT_EQ(detected[0], detected[1]);
    EXPECT_EQ(std::count(detected[0].begin(), detected[0].end(), '\n'), 11);
}

// A Ctrl-C while frames are decoded ahead: the keys, the JSON and the overlays of the frames
// tracked are those of one thread, and no overlay of a frame not tracked is written.
TEST(WorkerThreads, CancelGivesWhatOneThreadGives) {
    TempDir dir;
    const std::string frames = dir.File("frames");
    ASSERT_EQ(RunTetrafix({"sample", "--frames", "12", frames}).exitStatus, 0);
    std::map<std::string, std::vector<uint8_t>> outputs[2];
    const char* threads[2] = {"1", "4"};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(threads[run]);
        ScopedEnv env("TETRAFIX_THREADS", threads[run]);
        const fs::path out = dir.path() / (std::string("out") + threads[run]);
        fs::create_directories(out);
        const RunResult track = RunTetrafix(
            {"track", "--cancel-after", "6", "--json", (out / "track.json").string(), "--keyframes",
             (out / "keys.txt").string(), "--overlay", (out / "overlay").string(), frames});
        EXPECT_EQ(track.exitStatus, 130) << track.err;
        outputs[run] = FilesUnder(out);
    }
    EXPECT_EQ(outputs[0].size(), size_t{2 + 6});
    EXPECT_EQ(outputs[0].count("overlay/overlay_00005.png"), size_t{1});
    EXPECT_TRUE(outputs[0] == outputs[1]);
}

}  // namespace
}  // namespace tfx
