// Ctrl-C and the other ways a run meets the terminal and the shell: a named pipe nobody reads,
// a socket as an output, an ignored SIGINT, a Ctrl-C before the tracking has begun.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "tool_test_support.h"

namespace tfx {
namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::ReadText;
using testing::RunResult;
using testing::RunTetrafix;
using testing::TempDir;
using testing::WriteCardSequence;

// Waits until the file holds `text`; false when the process ended first or a minute passed.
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

// A named pipe nobody reads yet: the run says it waits for a reader, and writes once one comes.
TEST(TrackFifo, WaitsForAReaderAndSaysSo) {
    TempDir dir;
    WriteCardSequence(dir.path() / "frames", 2, 2);
    const std::string fifo = dir.File("keys.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string errPath = dir.File("stderr");
    const pid_t pid = testing::StartTetrafix(
        {"track", "--keyframes", fifo, "--json", dir.File("track.json"), dir.File("frames")}, "",
        errPath);
    ASSERT_GT(pid, 0);
    const testing::KillOnExit reaper(pid);
    ASSERT_TRUE(WaitForText(pid, errPath, "waiting for a reader on \"" + fifo + "\""))
        << ReadText(errPath);
    const int reader = open(fifo.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(reader, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(got));
    }
    close(reader);
    EXPECT_EQ(testing::WaitForExit(pid), 0) << ReadText(errPath);
    EXPECT_EQ(text.rfind("Adobe After Effects 8.0 Keyframe Data", 0), 0u) << text;
    EXPECT_TRUE(fs::exists(dir.path() / "track.json"));
}

// Ctrl-C while waiting for a reader gives that output up: a cancel, the other outputs written.
TEST(TrackFifo, CtrlCWhileWaitingIsACancelThatKeepsTheOtherOutputs) {
    TempDir dir;
    WriteCardSequence(dir.path() / "frames", 2, 2);
    const std::string fifo = dir.File("keys.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string json = dir.File("track.json");
    const std::string errPath = dir.File("stderr");
    const pid_t pid = testing::StartTetrafix({"track", "--keyframes", fifo, "--json", json,
                                              "--overlay", dir.File("overlay"), dir.File("frames")},
                                             "", errPath);
    ASSERT_GT(pid, 0);
    const testing::KillOnExit reaper(pid);
    ASSERT_TRUE(WaitForText(pid, errPath, "waiting for a reader on")) << ReadText(errPath);
    kill(pid, SIGINT);
    EXPECT_EQ(testing::WaitForExit(pid), 130) << ReadText(errPath);
    const std::string err = ReadText(errPath);
    EXPECT_TRUE(Contains(err, "no reader came")) << err;
    EXPECT_FALSE(Contains(err, "Interrupted system call")) << err;
    EXPECT_TRUE(Contains(ReadText(json), "\"tracked_frames\": 2")) << err;
    EXPECT_TRUE(fs::exists(dir.path() / "overlay/overlay_00001.png")) << err;
}

// A socket cannot be opened as a file: refused before the run.
TEST(TrackFifo, SocketAsAnOutputIsRefusedUpFront) {
    TempDir dir;
    WriteCardSequence(dir.path() / "frames", 2, 2);
    const std::string path = dir.File("out.sock");
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    for (const char* option : {"--json", "--keyframes"}) {
        SCOPED_TRACE(option);
        const RunResult run = RunTetrafix({"track", option, path, dir.File("frames")});
        EXPECT_EQ(run.exitStatus, 1) << run.err;
        EXPECT_TRUE(Contains(run.err, "is a socket")) << run.err;
        EXPECT_FALSE(Contains(run.err, ": frame 1 of")) << run.err;
    }
    close(fd);
}

// A script's background job has SIGINT ignored, so that a Ctrl-C at the terminal is not for it:
// the run goes on to the end.
TEST(TrackInterrupt, IgnoredOnEntryStaysIgnored) {
    TempDir dir;
    FrameBuffer frame = testing::BlankFrame(640, 480);
    testing::FillRect(frame, 100, 100, 400, 300, 255);
    testing::SaveFrame(dir.path() / "one.png", frame);
    fs::create_directories(dir.path() / "frames");
    constexpr int kFrames = 200;
    for (int i = 0; i < kFrames; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f_%04d.png", i);
        fs::create_hard_link(dir.path() / "one.png", dir.path() / "frames" / name);
    }
    const std::string errPath = dir.File("stderr");
    testing::ChildSetup background;
    background.ignoreInterrupt = true;
    const pid_t pid = testing::StartTetrafix(
        {"track", "--json", dir.File("track.json"), dir.File("frames")}, "", errPath, background);
    ASSERT_GT(pid, 0);
    const testing::KillOnExit reaper(pid);
    ASSERT_TRUE(WaitForText(pid, errPath, ": frame 1 of")) << ReadText(errPath);
    kill(pid, SIGINT);
    EXPECT_EQ(testing::WaitForExit(pid), 0) << ReadText(errPath);
    EXPECT_FALSE(Contains(ReadText(errPath), "Ctrl-C")) << ReadText(errPath);
    EXPECT_TRUE(Contains(ReadText(dir.path() / "track.json"), "\"tracked_frames\": 200"));
}

// Ctrl-C while the frames are checked, before the tracking: said, exit 130, nothing written.
TEST(TrackInterrupt, CtrlCDuringTheCheckSaysSo) {
    TempDir dir;
    WriteCardSequence(dir.path() / "frames", 5, 2);
    const RunResult run = RunTetrafix({"track", "--cancel-check-after", "3", "--json",
                                       dir.File("track.json"), dir.File("frames")});
    EXPECT_EQ(run.exitStatus, 130) << run.err;
    EXPECT_TRUE(Contains(run.err,
                         "Ctrl-C: stopped while checking frame 3 of 5, before the tracking; "
                         "nothing was written"))
        << run.err;
    EXPECT_FALSE(fs::exists(dir.path() / "track.json"));
}

}  // namespace
}  // namespace tfx
