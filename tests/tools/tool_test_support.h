#pragma once
// Temporary folders, hand-made PNG files and a runner for the built program.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tools/io/frame_buffer.h"

namespace tfx::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

struct RunResult {
    int exitStatus = -1;  // -1 when the program did not exit normally
    std::string out;
    std::string err;
    std::vector<std::string> OutLines() const;
};

// How the program's process starts, beyond a shell's defaults.
struct ChildSetup {
    // SIGINT ignored, as a script's background job (`tetrafix track ... &`) has it.
    bool ignoreInterrupt = false;
    // Each file the program writes may hold at most this many bytes (0: no limit); past it a
    // write fails with "File too large", as a disk that fills fails it, SIGXFSZ being ignored.
    long fileSizeLimit = 0;
};

RunResult RunTetrafix(const std::vector<std::string>& args, const ChildSetup& setup = {});

// Starts the program in the background, as a user's shell would: standard input from /dev/null,
// standard output and error into the given files (empty: /dev/null), every signal at its
// default but for what `setup` asks. The process id, or -1.
pid_t StartTetrafix(const std::vector<std::string>& args, const std::string& outPath,
                    const std::string& errPath, const ChildSetup& setup = {});

// Waits for the process; its exit status, or -1 when a signal ended it.
int WaitForExit(pid_t pid);

// Ends a started program that the test did not wait for (it failed on the way), so that none is
// left behind waiting for ever.
class KillOnExit {
public:
    explicit KillOnExit(pid_t pid) : pid_(pid) {}
    ~KillOnExit();
    KillOnExit(const KillOnExit&) = delete;
    KillOnExit& operator=(const KillOnExit&) = delete;

private:
    pid_t pid_;
};

// A PNG of any colour type and depth, written with libpng; samples are given in file order
// (16-bit samples big-endian, as PNG stores them). Palette files get a grey ramp palette.
// transparency, when given, becomes a tRNS chunk: the alpha of each palette entry, or the one
// transparent gray value, or the transparent red, green and blue.
void WriteRawPng(const std::string& path, uint32_t width, uint32_t height, int colorType,
                 int bitDepth, const std::vector<uint8_t>& samples, bool interlaced = false,
                 const std::vector<uint16_t>& transparency = {});

// Signature, IHDR, an empty IDAT and IEND, with correct CRCs: valid up to the image data,
// which any attempt to decode finds missing.
std::vector<uint8_t> PngWithoutImageData(uint32_t width, uint32_t height, int bitDepth,
                                         int colorType);

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

using tfx::BlankFrame;
void FillRect(FrameBuffer& frame, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t alpha);

// Samples where every byte of every pixel differs, so swapped channels or rows show.
std::vector<uint8_t> PatternSamples(uint32_t width, uint32_t height, int channels);

// Files that must be refused, each with a word of the reason it must be refused for.
struct BadFile {
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* reason;
};
std::vector<BadFile> BadFiles();

std::string ReadText(const std::filesystem::path& path);
bool Contains(const std::string& text, const std::string& part);

// Writes a frame as a PNG file; fails the test when it cannot.
void SaveFrame(const std::filesystem::path& path, const FrameBuffer& frame);

// A card of 30 x 30 pixels with its left edge at x0, in a frame of 96 x 72.
FrameBuffer CardFrame(int32_t x0 = 10);

// Frames f_000.png ... of that card, its left edge moving `step` pixels a frame from x 10.
void WriteCardSequence(const std::filesystem::path& folder, int frames, int step = 0);

// The data rows of each block of a keyframe text: each row's frame and first value.
std::vector<std::vector<std::pair<int, double>>> BlockRows(const std::string& text);

// The frames of each block's rows.
std::vector<std::vector<int>> BlockFrames(const std::string& text);

}  // namespace tfx::testing
