// What `tetrafix track` writes and where: suspect frames, outputs that would harm a file, links,
// standard output, keyframe folders, stale overlays and the second Ctrl-C.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "core/settings_table.h"
#include "tool_test_support.h"
#include "tools/io/png_io.h"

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

// Counts occurrences that may overlap, because each search resumes one byte after the last match:
// Count("aaa", "aa") is 2. It is used to prove that a line appears exactly once or exactly twice
// in a run's output.
size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Every entry under a folder: its kind and, for files, bytes and permissions; for links, their
// target. Links are not followed.
void SnapshotInto(const fs::path& root, const fs::path& folder,
                  std::map<std::string, std::string>& entries) {
    // Recurses depth-first and keys each entry by its path relative to root. Two snapshots of one
    // folder, taken before and after a run, then compare equal only if nothing was added, removed,
    // rewritten, relinked or re-permissioned.
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(root).string();
        // symlink_status describes the link itself, not its target. A dangling link or a loop of
        // links is therefore recorded without error, and a link to a folder is not descended into.
        const fs::file_status status = entry.symlink_status();
        if (fs::is_symlink(status)) {
            // The target is recorded as stored, e.g. "b.json" for a relative link, so retargeting
            // a link changes the snapshot.
            entries[name] = "link " + fs::read_symlink(entry.path()).string();
        } else if (fs::is_regular_file(status)) {
            // The permission bits are appended to the contents, so a mode change shows up even
            // when the bytes stay the same. For example, "{}" with owner_read alone becomes
            // "{}256" (octal 0400).
            entries[name] = ReadText(entry.path()) +
                            std::to_string(static_cast<unsigned>(status.permissions()));
        } else {
            // Anything that is neither a link nor a regular file is taken for a folder and walked.
            entries[name] = "folder";
            SnapshotInto(root, entry.path(), entries);
        }
    }
}

// This is the entry point: it starts the walk with the root as both the base for relative names
// and the first folder.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> entries;
    SnapshotInto(root, root, entries);
    return entries;
}

// Frame 2 has a second card a quarter of the tracked one's size or more; in frame 3 the card
// touches the left border, ten pixels from where it was: motion, no jump.
TEST(TrackSuspects, ReportedOnStderrInTheJsonAndOnTheOverlay) {
    // There are four frames of the card standing at x 10. Frame 2 then gets a second card, and
    // frame 3 gets the card moved to x 0.
    TempDir dir;
    WriteCardSequence(dir.path() / "frames", 4);
    FrameBuffer two = CardFrame();
    // The filled square is 20 x 20 = 400 pixels, while the card is 30 x 30 = 900. At 400 / 900 ≈
    // 0.444, it is past the quarter that makes it suspect.
    testing::FillRect(two, 60, 45, 79, 64, 255);  // 400 of the card's 900 pixels
    SaveFrame(dir.path() / "frames/f_002.png", two);
    SaveFrame(dir.path() / "frames/f_003.png", CardFrame(0));
    const std::string json = dir.File("track.json");
    const std::string overlay = dir.File("overlay");
    std::vector<std::string> args = {"track",     "--json", json,
                                     "--overlay", overlay,  dir.File("frames")};
    RunResult run = RunTetrafix(args);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(Contains(run.err,
                         "warning: a second foreground region at least a quarter of the "
                         "tracked one's size in frame 2\n"))
        << run.err;
    EXPECT_TRUE(Contains(run.err,
                         "warning: a corner on or outside the frame's border (the shape "
                         "is leaving the frame) in frame 3\n"))
        << run.err;
    // Exactly two warnings means frame 3's ten-pixel move did not also count as a jump.
    EXPECT_EQ(Count(run.err, "warning: "), 2u) << run.err;
    const std::string record = ReadText(json);
    // Every kind is listed, empty ones as [], and each lists composition frames.
    EXPECT_TRUE(Contains(record,
                         "\"suspect_frames\": {\"border\": [3], \"jump\": [], "
                         "\"degenerate\": [], \"second_region\": [2], \"empty\": [], "
                         "\"outline\": [], \"uncertain\": []}"))
        << record;
    // The figure is the size ratio 400 / 900, written with three decimals.
    EXPECT_TRUE(Contains(record,
                         "\"suspect\": [{\"kind\": \"second_region\", \"corners\": [], "
                         "\"figure\": 0.444"))
        << record;
    EXPECT_TRUE(Contains(record, "\"reason\": \"second foreground region of 400 px")) << record;

    // Amber border on the suspect frames only.
    auto bottomLeft = [&](int frame) {
        // This reads the bottom-left pixel of one overlay. Bytes 1 to 3 of the pixel are compared
        // as red, green and blue; byte 0 is left out.
        FrameBuffer picture;
        std::string error;
        char name[32];
        // Overlay names carry the composition frame padded to five digits: frame 2 is
        // overlay_00002.png.
        std::snprintf(name, sizeof name, "/overlay_%05d.png", frame);
        EXPECT_TRUE(ReadPngOpaqueOrAlpha(overlay + name, picture, error)) << error;
        const uint8_t* p = picture.Row(picture.height - 1);
        return std::array<int, 3>{p[1], p[2], p[3]};
    };
    EXPECT_EQ(bottomLeft(2), (std::array<int, 3>{255, 176, 0}));
    EXPECT_EQ(bottomLeft(3), (std::array<int, 3>{255, 176, 0}));
    // Frame 1 has no suspect, so its corner must not be amber.
    EXPECT_NE(bottomLeft(1), (std::array<int, 3>{255, 176, 0}));

    // --strict goes right after "track", before the source. The run is otherwise identical and
    // rewrites the same outputs; two suspects then give exit status 3 instead of 0.
    args.insert(args.begin() + 1, "--strict");
    run = RunTetrafix(args);
    EXPECT_EQ(run.exitStatus, 3) << run.err;
    EXPECT_TRUE(Contains(run.err, "2 suspect frames")) << run.err;
}

// Files 1, 2 and 4: composition frames 0, 1 and 3, frame 2 a gap. The gap is warned about but
// is no suspect frame; the card of file 4 touches the border, reported as frame 4 (composition
// frame 3) on stderr, as composition frame 3 in the JSON and on its overlay, drawn while the run
// goes on.
TEST(TrackSuspects, NumberedAsCompositionFramesAndGapsAreNotSuspect) {
    // Files 1, 2 and 4 make composition frames 0, 1 and 3. The first run has every card at x 10,
    // so the only thing to report is the gap.
    TempDir dir;
    fs::create_directories(dir.path() / "frames");
    SaveFrame(dir.path() / "frames/f_001.png", CardFrame());
    SaveFrame(dir.path() / "frames/f_002.png", CardFrame());
    const std::string json = dir.File("track.json");
    const std::string overlay = dir.File("overlay");
    std::vector<std::string> args = {"track",     "--strict", "--json",          json,
                                     "--overlay", overlay,    dir.File("frames")};
    // This is written after the arguments are assembled but before the run. The order does not
    // matter, because the arguments are only strings.
    SaveFrame(dir.path() / "frames/f_004.png", CardFrame());
    RunResult run = RunTetrafix(args);
    // Exit 0 under --strict proves the missing frame 3 is not counted as a suspect frame.
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(Contains(run.err, "warning: frame 3 is missing")) << run.err;
    EXPECT_TRUE(Contains(ReadText(json),
                         "\"border\": [], \"jump\": [], \"degenerate\": [], "
                         "\"second_region\": []"))
        << ReadText(json);

    // Replacing file 4 with a card touching the border makes exactly one suspect frame, and
    // --strict turns it into exit 3.
    SaveFrame(dir.path() / "frames/f_004.png", CardFrame(0));
    run = RunTetrafix(args);
    EXPECT_EQ(run.exitStatus, 3) << run.err;
    EXPECT_TRUE(Contains(run.err, "is leaving the frame) in frame 4 (composition frame 3)\n"))
        << run.err;
    // The JSON names the suspect by its composition frame 3, not by the file's number 4.
    EXPECT_TRUE(Contains(ReadText(json), "\"border\": [3], \"jump\": []")) << ReadText(json);
    FrameBuffer picture;
    std::string error;
    // The amber overlay is likewise numbered by composition frame: 00003, not 00004.
    ASSERT_TRUE(ReadPngOpaqueOrAlpha(overlay + "/overlay_00003.png", picture, error)) << error;
    const uint8_t* corner = picture.Row(picture.height - 1);
    EXPECT_EQ((std::array<int, 3>{corner[1], corner[2], corner[3]}),
              (std::array<int, 3>{255, 176, 0}));
}

// Three identical frames give no warning of any kind, so --strict has nothing to fail on.
TEST(TrackSuspects, StrictRunWithoutSuspectFramesExitsZero) {
    TempDir dir;
    WriteCardSequence(dir.path() / "frames", 3);
    const RunResult run = RunTetrafix({"track", "--strict", dir.File("frames")});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_FALSE(Contains(run.err, "warning")) << run.err;
}

// Each case's status is the expected exit status. In the cases below, 2 is for arguments that are
// malformed on their own, and 1 is for outputs that clash with files on disk.
struct RefusedOutput {
    const char* name;
    std::function<void(const TempDir&)> make;  // beside frames/ with three frames
    std::vector<std::string> args;             // "DIR/" is replaced by the temporary folder
    int status;
    const char* reason;
};

// Refused before the first frame, with the folder exactly as it was.
TEST(TrackOutputs, OutputsThatWouldHarmAFileAreRefused) {
    // This is the setup for cases whose clash lies in the arguments alone.
    auto nothing = [](const TempDir&) {};
    const RefusedOutput cases[] = {
        {"json onto a frame", nothing, {"--json", "DIR/frames/f_001.png"}, 1, "is an input file"},
        {"keyframes through a link to a frame",
         [](const TempDir& dir) {
             // keys.txt is a link to a frame, so writing it would overwrite f_000.png through the
             // link.
             fs::create_symlink(dir.path() / "frames/f_000.png", dir.path() / "keys.txt");
         },
         {"--keyframes", "DIR/keys.txt"},
         1,
         "is an input file"},
        {"json onto the pin layer",
         [](const TempDir& dir) { SaveFrame(dir.path() / "pin.png", CardFrame()); },
         {"--pin-layer", "DIR/pin.png", "--json", "DIR/pin.png"},
         1,
         "is an input file"},
        {"two outputs, one file",
         nothing,
         {"--json", "DIR/out.txt", "--keyframes", "DIR/./out.txt"},
         1,
         "is also the file of --keyframes"},
        {"keyframes folder file as json",
         nothing,
         {"--keyframes", "DIR/keys/", "--json", "DIR/keys/Corner_UL.txt"},
         1,
         "is also the file of --keyframes"},
        {"loop of links",
         [](const TempDir& dir) {
             // a.json and b.json point at each other, so neither resolves to a file.
             fs::create_symlink("b.json", dir.path() / "a.json");
             fs::create_symlink("a.json", dir.path() / "b.json");
         },
         {"--json", "DIR/a.json"},
         1,
         "loop of symbolic links"},
        {"json where the overlays go",
         nothing,
         {"--overlay", "DIR/out", "--json", "DIR/out/"},
         1,
         "is also the folder of --overlay"},
        {"read-only file",
         [](const TempDir& dir) {
             // The existing track.json holds "{}" and only its owner may read it. The run must
             // refuse rather than replace it.
             testing::WriteBytes(dir.File("track.json"), {'{', '}'});
             fs::permissions(dir.path() / "track.json", fs::perms::owner_read);
         },
         {"--json", "DIR/track.json"},
         1,
         "is read-only"},
        {"read-only overlay",
         [](const TempDir& dir) {
             fs::create_directories(dir.path() / "overlay");
             // overlay_00002.png is a name that the three-frame run (composition frames 0 to 2)
             // would write, and it is read-only.
             testing::WriteBytes(dir.File("overlay/overlay_00002.png"), {'x'});
             fs::permissions(dir.path() / "overlay/overlay_00002.png", fs::perms::owner_read);
         },
         {"--overlay", "DIR/overlay"},
         1,
         "is read-only"},
        {"overlay into the frames",
         nothing,
         {"--overlay", "DIR/frames/"},
         1,
         "folder of the frames"},
        {"overlay into a pattern's folder",
         nothing,
         {"--overlay", "DIR/frames", "DIR/frames/f_%03d.png"},
         1,
         "folder of the frames"},
        {"folder that cannot be written",
         nothing,
         {"--json", "/proc/track.json"},
         1,
         "cannot write"},
        {"keyframes folder without parent",
         nothing,
         {"--keyframes", "DIR/no/keys/"},
         1,
         "does not exist"},
        {"both on standard output", nothing, {"--json", "-", "--keyframes", "-"}, 2, "both"},
        {"overlay on standard output", nothing, {"--overlay", "-"}, 2, "--overlay takes a folder"},
        {"pin size zero", nothing, {"--pin-layer", "0x10"}, 2, "--pin-layer \"0x10\": not a size"},
        {"pin size half", nothing, {"--pin-layer", "1920x"}, 2, "not a size"},
        {"pin size too wide", nothing, {"--pin-layer", "40000x10"}, 2, "from 1 to 30000"},
        {"pin size too large",
         nothing,
         {"--pin-layer", "10000x10000"},
         2,
         "--pin-layer 10000x10000 is too large: 100,000,000 pixels, at most 67,108,864"},
        {"json onto a missing frame",
         [](const TempDir& dir) { fs::remove(dir.path() / "frames/f_001.png"); },
         {"--json", "DIR/frames/f_001.png"},
         1,
         "would be taken for a frame of the sequence"},
        {"keyframes onto a frame the pattern takes",
         nothing,
         {"--keyframes", "DIR/frames/f_007.png", "DIR/frames/f_%03d.png"},
         1,
         "would be taken for a frame of the sequence"},
    };
    // Each case gets a fresh folder with frames f_000 to f_002, then its own setup. The snapshot
    // is taken after the setup, so only the run's effects can make it differ.
    for (const RefusedOutput& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteCardSequence(dir.path() / "frames", 3);
        c.make(dir);
        const auto before = Snapshot(dir.path());
        std::vector<std::string> args = {"track"};
        bool source = false;
        for (std::string arg : c.args) {
            // An argument containing % is a pattern given as the source. In that case, the frames
            // folder is not appended as a second source.
            source = source || Contains(arg, "%");
            // rfind with position 0 is a starts-with test; substr(4) drops the "DIR/" prefix.
            if (arg.rfind("DIR/", 0) == 0) arg = dir.File(arg.substr(4));
            args.push_back(arg);
        }
        if (!source) args.push_back(dir.File("frames"));
        const RunResult run = RunTetrafix(args);
        EXPECT_EQ(run.exitStatus, c.status) << run.err;
        EXPECT_TRUE(Contains(run.err, c.reason)) << run.err;
        // The check of the frames may have run; the tracking did not start.
        EXPECT_FALSE(Contains(run.err, ": frame 1 of")) << run.err;
        // An equal snapshot proves that even a refused run after the frame check created, changed
        // and removed nothing.
        EXPECT_EQ(Snapshot(dir.path()), before);
    }
}

// track.json is a relative link into real/ whose target does not exist yet. The first run must
// create the file through the link rather than replace the link.
TEST(TrackOutputs, LinkIsWrittenThroughAndStaysALinkAndPermissionsStay) {
    TempDir dir;
    WriteCardSequence(dir.path() / "frames", 2);
    fs::create_directories(dir.path() / "real");
    fs::create_symlink("real/track.json", dir.path() / "track.json");  // dangling at first
    // This is mode 0640. It is set between the runs to see that a rewrite keeps it.
    constexpr fs::perms kMode =
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    for (int run = 0; run < 2; ++run) {
        // The second run replaces the file and keeps its permissions.
        if (run == 1) fs::permissions(dir.path() / "real/track.json", kMode);
        const RunResult result =
            RunTetrafix({"track", "--json", dir.File("track.json"), dir.File("frames")});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.path() / "track.json")));
        EXPECT_TRUE(Contains(ReadText(dir.path() / "real/track.json"), "\"tracked_frames\": 2"));
    }
    // If the replacement were written to a new file without carrying the old mode over, this check
    // would show the default mode instead.
    EXPECT_EQ(fs::status(dir.path() / "real/track.json").permissions(), kMode);
    // real/ holds a single entry, so no temporary or backup file is left beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "real"), fs::directory_iterator()),
              1);
}

TEST(TrackOutputs, DashWritesToStandardOutput) {
    TempDir dir;
    WriteCardSequence(dir.path() / "frames", 2);
    // These are the bytes each output must begin with when "-" sends it to standard output.
    const std::pair<const char*, const char*> cases[] = {
        {"--json", "{\n  \"frames\": 2"},
        {"--keyframes", "Adobe After Effects 8.0 Keyframe Data\n"},
    };
    for (const auto& [option, start] : cases) {
        SCOPED_TRACE(option);
        const RunResult run = RunTetrafix({"track", option, "-", dir.File("frames")});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        // rfind at position 0 is a prefix test, so the data must start at the very first byte of
        // standard output.
        EXPECT_EQ(run.out.rfind(start, 0), 0u) << run.out;
        // The summary keeps off the data.
        EXPECT_FALSE(Contains(run.out, "tracked 2 of 2"));
        EXPECT_TRUE(Contains(run.err, "tracked 2 of 2")) << run.err;
    }
}

// The trailing slash asks for a folder of files, one per target, rather than one text.
TEST(TrackOutputs, KeyframeFolderHoldsOnePasteReadyFilePerTarget) {
    TempDir dir;
    WriteCardSequence(dir.path() / "frames", 3);
    const fs::path keys = dir.path() / "keys";
    RunResult run = RunTetrafix(
        {"track", "--pin-layer", "40x30", "--keyframes", keys.string() + "/", dir.File("frames")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // The corner nulls take the frame size of 96 x 72, while the pin file below takes the 40 x 30
    // of --pin-layer.
    for (const char* null : {"Corner_UL", "Corner_UR", "Corner_LR", "Corner_LL"}) {
        SCOPED_TRACE(null);
        const std::string text = ReadText(keys / (std::string(null) + ".txt"));
        EXPECT_EQ(text.rfind("Adobe After Effects 8.0 Keyframe Data\n\n\tUnits Per Second\t30\n"
                             "\tSource Width\t96\n\tSource Height\t72\n",
                             0),
                  0u)
            << text;
        EXPECT_EQ(Count(text, "Transform\tPosition\n"), 1u);
        EXPECT_EQ(Count(text, "Effects\t"), 0u);
        // Both layouts are accepted: a blank line before the Frame header, or the header right
        // after the Position line.
        EXPECT_TRUE(Contains(text, "\n\n\tFrame\tX pixels\tY pixels\tZ pixels\n\t0\t") ||
                    Contains(text, "Position\n\tFrame\tX pixels\tY pixels\tZ pixels\n\t0\t"));
        // "\nEnd of Keyframe Data\n" is 1 + 20 + 1 = 22 characters, so the file must end with
        // exactly that line.
        EXPECT_EQ(text.substr(text.size() - 22), "\nEnd of Keyframe Data\n");
    }
    const std::string pin = ReadText(keys / "CC_Power_Pin.txt");
    EXPECT_TRUE(Contains(pin, "\tSource Width\t40\n\tSource Height\t30\n")) << pin;
    EXPECT_EQ(Count(pin, "Transform"), 0u);
    // at carries over from one search to the next, so the four pin blocks must appear in order
    // 0002 to 0005. Once one is missing, every later search also starts at npos and fails.
    size_t at = 0;
    for (const char* block : {"Effects\tCC Power Pin #1\tCC Power Pin-0002\n\tFrame\tX pixels\t"
                              "Y pixels\n\t0\t",
                              "Effects\tCC Power Pin #1\tCC Power Pin-0003\n",
                              "Effects\tCC Power Pin #1\tCC Power Pin-0004\n",
                              "Effects\tCC Power Pin #1\tCC Power Pin-0005\n"}) {
        at = pin.find(block, at);
        EXPECT_NE(at, std::string::npos) << block;
    }

    // Without nulls this time, their files of the earlier run go; other files stay.
    testing::WriteBytes((keys / "notes.txt").string(), {'n'});
    // --create-corner-nulls 0 writes only the pin. Given without its slash, keys names the
    // existing folder, so the files of the earlier run are pruned there.
    run = RunTetrafix({"track", "--pin-layer", "40x30", "--create-corner-nulls", "0", "--keyframes",
                       keys.string(), dir.File("frames")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(keys)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no defined order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"CC_Power_Pin.txt", "notes.txt"}));
}

// The four-frame run writes overlay_00000 to overlay_00003. The two-frame run must remove 00002
// and 00003 but leave every name that does not match its own numbering.
TEST(TrackOutputs, OverlaysOfALongerRunAreRemoved) {
    TempDir dir;
    WriteCardSequence(dir.path() / "long", 4);
    WriteCardSequence(dir.path() / "short", 2);
    const std::string overlay = dir.File("overlay");
    ASSERT_EQ(RunTetrafix({"track", "--overlay", overlay, dir.File("long")}).exitStatus, 0);
    // Names the program does not give stay, whatever they look like.
    for (const char* other : {"overlay_1.png", "overlay_00009.png.bak", "notes.txt"}) {
        testing::WriteBytes(overlay + "/" + other, {'x'});
    }
    ASSERT_EQ(RunTetrafix({"track", "--overlay", overlay, dir.File("short")}).exitStatus, 0);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(overlay)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"notes.txt", "overlay_00000.png", "overlay_00001.png",
                                        "overlay_00009.png.bak", "overlay_1.png"}));
}

// A signal that ends the program while overlays are being written leaves no temporary file:
// SIGTERM or a closed pipe during the run, or a second Ctrl-C after the first has stopped it and
// the last overlays are being finished.
class EndingSignal : public ::testing::TestWithParam<int> {};

// The parameter is the signal that ends the run. The loop tries up to five runs until one is
// caught by the signal mid-write.
TEST_P(EndingSignal, LeavesNoTemporaryFile) {
    const int ending = GetParam();
    bool caught = false;
    // After a first Ctrl-C only the overlays in work remain, a few tens of milliseconds; a busy
    // machine can let the program finish before the second, so that case is tried again.
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
        TempDir dir;
        fs::create_directories(dir.path() / "frames");
        // One 1920 x 1080 frame is encoded once and hard-linked 200 times. That keeps the setup
        // cheap while each overlay takes long enough to be interrupted.
        FrameBuffer big = testing::BlankFrame(1920, 1080);
        testing::FillRect(big, 300, 200, 1200, 800, 255);
        SaveFrame(dir.path() / "one.png", big);
        constexpr int kFrames = 200;
        for (int i = 0; i < kFrames; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "f_%04d.png", i);
            fs::create_hard_link(dir.path() / "one.png", dir.path() / "frames" / name);
        }
        const fs::path overlay = dir.path() / "overlay";
        // Standard error goes to a file so it can be polled while the program runs; standard
        // output goes to /dev/null.
        const std::string errPath = dir.File("stderr");
        const pid_t pid = testing::StartTetrafix({"track", "--overlay", overlay.string(), "--json",
                                                  dir.File("track.json"), dir.File("frames")},
                                                 "", errPath);
        ASSERT_GT(pid, 0);
        bool gone = false;
        // This polls every 200 µs for up to 60 s. It returns false on timeout, or when the program
        // has already exited; in that case, WNOHANG has reaped the process and gone is set.
        auto waitFor = [&](const std::function<bool()>& ready) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!ready()) {
                int status = 0;
                if (waitpid(pid, &status, WNOHANG) == pid) {
                    gone = true;
                    return false;
                }
                if (std::chrono::steady_clock::now() > until) return false;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            return true;
        };
        // A name starting with '.' in the overlay folder is taken for an overlay being written.
        // The error_code form yields false, rather than throwing, while the folder does not exist
        // yet.
        auto temporaryInOverlay = [&] {
            std::error_code ec;
            for (fs::directory_iterator it(overlay, ec), end; !ec && it != end; it.increment(ec)) {
                if (it->path().filename().string().front() == '.') return true;
            }
            return false;
        };
        // The tracking, not the check before it, has started: Ctrl-C is now the cancel.
        ASSERT_TRUE(waitFor([&] { return Contains(ReadText(errPath), ": frame 1 of"); }))
            << ReadText(errPath);
        // For SIGINT, a first Ctrl-C must stop the tracking before the second one is sent. If the
        // stop line never appears, the program must have exited, and the attempt is retried.
        if (ending == SIGINT) {
            kill(pid, SIGINT);
            if (!waitFor([&] { return Contains(ReadText(errPath), "Ctrl-C: stopped"); })) {
                ASSERT_TRUE(gone) << ReadText(errPath);
                continue;
            }
        }
        // The ending signal is sent only while an overlay is half-written, which is the moment a
        // leftover temporary could remain.
        if (!waitFor(temporaryInOverlay)) {
            ASSERT_TRUE(gone) << ReadText(errPath);
            continue;
        }
        kill(pid, ending);
        int status = 0;
        // This retries until the child is reaped, for instance when waitpid is interrupted.
        while (waitpid(pid, &status, 0) < 0) {
        }
        // A normal exit is accepted only for SIGINT, where the last overlays may finish before the
        // second signal arrives. The attempt is then repeated.
        if (!WIFSIGNALED(status)) {
            ASSERT_EQ(ending, SIGINT) << ReadText(errPath);  // it finished first
            continue;
        }
        caught = true;
        // The program must end by the very signal it received, not turn it into an ordinary exit
        // status.
        EXPECT_EQ(WTERMSIG(status), ending);
        // No dot-named entry may remain anywhere in the folder, not only in the overlay folder.
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
        }
        // What was renamed into place is whole.
        for (const auto& entry : fs::directory_iterator(overlay)) {
            FrameBuffer picture;
            std::string error;
            EXPECT_TRUE(ReadPngOpaqueOrAlpha(entry.path().string(), picture, error))
                << entry.path() << ": " << error;
        }
    }
    // This fails only when all five attempts ended before a signal could land mid-write.
    EXPECT_TRUE(caught) << "the program always finished before the signal";
}

// These name each instance after the case it tests.
INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::Values(SIGINT, SIGTERM, SIGPIPE),
                         [](const auto& param) {
                             return std::string(param.param == SIGINT    ? "SecondInterrupt"
                                                : param.param == SIGTERM ? "Terminate"
                                                                         : "BrokenPipe");
                         });

TEST(TrackCommandLine, HelpGivesEachSettingsRangeAndDefault) {
    const RunResult run = RunTetrafix({"track", "--help"});
    ASSERT_EQ(run.exitStatus, 0);
    // Each option is paired with its row in kSettingSpecs, so the help text is checked against the
    // same table that holds the ranges.
    const std::pair<const char*, size_t> settings[] = {
        {"--target-shape", kTargetShapeSetting},
        {"--alpha-threshold", kAlphaThresholdSetting},
        {"--analyze-range", kAnalyzeRangeSetting},
        {"--tracking-mode", kTrackingModeSetting},
        {"--create-corner-nulls", kCreateCornerNullsSetting},
        {"--power-pin-orientation", kPowerPinOrientationSetting},
        {"--swap-ab", kSwapABSetting},
        {"--subpixel-corners", kSubpixelCornersSetting},
    };
    for (const auto& [option, index] : settings) {
        SCOPED_TRACE(option);
        const SettingSpec& spec = kSettingSpecs[index];
        // The two leading spaces and the trailing space anchor the match to the start of that
        // option's own help line.
        const size_t at = run.out.find(std::string("  ") + option + " ");
        ASSERT_NE(at, std::string::npos) << run.out;
        // The line runs from the option up to the next newline. If there is none, the length is so
        // large that the rest of the text is taken.
        const std::string line = run.out.substr(at, run.out.find('\n', at) - at);
        // The range is written as minimum..maximum, e.g. 0..255, in the decimal form of
        // std::to_string.
        EXPECT_TRUE(
            Contains(line, std::to_string(spec.minimum) + ".." + std::to_string(spec.maximum)))
            << line;
        EXPECT_TRUE(Contains(line, "(default " + std::to_string(spec.defaultValue) + ")")) << line;
    }
}

TEST(TrackCommandLine, VersionAndARunWithoutOutputs) {
    RunResult run = RunTetrafix({"track", "--version"});
    EXPECT_EQ(run.exitStatus, 0);
    // The version must start with "tetrafix 1.", and "tetrafix --version" must print exactly the
    // same text.
    EXPECT_EQ(run.out.rfind("tetrafix 1.", 0), 0u) << run.out;
    EXPECT_EQ(RunTetrafix({"--version"}).out, run.out);

    TempDir dir;
    WriteCardSequence(dir.path() / "frames", 2);
    // With no output option the run only tracks. Its summary says nothing was written.
    run = RunTetrafix({"track", dir.File("frames")});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(Contains(run.err, "nothing was written")) << run.err;
    // The temporary folder still holds only frames/, so the run created nothing beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace tfx
