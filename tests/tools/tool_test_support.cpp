/*
 * Support for the tool tests: temporary folders removed with their contents, runs of the tool
 * binary with stdin from /dev/null and stdout and stderr caught in files, and PNG files of any
 * colour type and depth, written through libpng or built by hand with only a header. It also has a
 * list of bad files, each paired with text its refusal must contain, plus frame and output
 * helpers. A run is StartTetrafix then WaitForExit, which RunTetrafix wraps, reading both outputs
 * once the child has exited. KillOnExit's destructor kills and reaps a child that is still
 * running.
 */
#include "tool_test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tools/io/png_io.h"

// The test's own environment, handed to the child by posix_spawn or execve.
extern char** environ;

namespace tfx::testing {
namespace {

namespace fs = std::filesystem;

// Most significant byte first, as PNG stores lengths and sizes: 8193 gives 00 00 20 01.
void AppendBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// Bitwise CRC-32 as PNG chunks carry it. 0u - (crc & 1u) is all ones when the low bit is set and
// zero otherwise, so the polynomial is XORed in only then, with no branch.
uint32_t Crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// libpng's error callback must not return; this jumps back to the setjmp in RunRawPngJob.
void JumpOnPngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// Raw pointers only; the caller frees the structs and closes the file on both paths.
struct RawPngJob {
    png_structp png;
    png_infop info;
    std::FILE* file;
};

// Holds only plain data, so libpng's longjmp skips no destructor.
bool RunRawPngJob(RawPngJob* job, uint32_t width, uint32_t height, int colorType, int bitDepth,
                  png_bytepp rows, bool interlaced, const std::vector<uint16_t>& transparency) {
    // setjmp returns nonzero when JumpOnPngError jumps back after a libpng error, and the job then
    // reports failure.
    if (setjmp(png_jmpbuf(job->png))) return false;
    png_init_io(job->png, job->file);
    png_set_IHDR(job->png, job->info, width, height, bitDepth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Index i maps to gray i, so a palette sample reads back as that same value in R, G and B;
    // only 1 << bitDepth entries are written, 256 for 8 bits.
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[256];
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<png_byte>(i);
            palette[i] = {v, v, v};
        }
        png_set_PLTE(job->png, job->info, palette, 1 << bitDepth);
    }
    // tRNS takes either alphas by palette index, with later entries opaque, or one fully
    // transparent colour: the gray level for gray files, else red, green and blue from the first
    // three values.
    if (!transparency.empty()) {
        std::vector<png_byte> alphas;
        png_color_16 colour{};
        if (colorType == PNG_COLOR_TYPE_PALETTE) {
            for (uint16_t a : transparency) alphas.push_back(static_cast<png_byte>(a));
        } else if (colorType == PNG_COLOR_TYPE_GRAY) {
            colour.gray = transparency[0];
        } else {
            colour.red = transparency[0];
            colour.green = transparency[1];
            colour.blue = transparency[2];
        }
        // Exactly one of the two forms is passed; the other is null.
        png_set_tRNS(job->png, job->info, alphas.empty() ? nullptr : alphas.data(),
                     static_cast<int>(alphas.size()), alphas.empty() ? &colour : nullptr);
    }
    // Header and added chunks first, then every row (libpng runs the interlace passes), then IEND.
    png_write_info(job->png, job->info);
    png_write_image(job->png, rows);
    png_write_end(job->png, nullptr);
    return true;
}

}  // namespace

TempDir::TempDir() {
    // mkdtemp fills in the trailing XXXXXX in place, so the string is written through its data
    // pointer and becomes the folder's path.
    std::string pattern = (fs::temp_directory_path() / "tetrafix-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form does not throw, so the destructor cannot; a failed removal is ignored.
    fs::remove_all(path_, ec);
}

// Splits on newlines; a final newline adds no empty line, but an empty line between two is kept:
// "a\n\nb" gives a, empty, b, and empty output gives no lines.
std::vector<std::string> RunResult::OutLines() const {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        lines.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

pid_t StartTetrafix(const std::vector<std::string>& args, const std::string& outPath,
                    const std::string& errPath, const ChildSetup& setup) {
    // words owns the strings argv points into, so it must outlive the spawn or exec; argv[0] must
    // be a full path, since neither posix_spawn nor execve searches PATH.
    std::vector<std::string> words = {TETRAFIX_BIN};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // An empty path sends the stream to /dev/null; otherwise the pointer points into the caller's
    // string.
    auto output = [](const std::string& path) { return path.empty() ? "/dev/null" : path.c_str(); };

    // With no setup, posix_spawn does the whole job; ignoring SIGINT or a file-size limit needs
    // code in the child, so those cases take the fork path below.
    if (!setup.ignoreInterrupt && setup.fileSizeLimit == 0) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // stdin from /dev/null; stdout and stderr truncated or created with mode 0600.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output(outPath), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, output(errPath), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        // The test runner may pass on an ignored signal; a user's shell gives the defaults.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigfillset(&defaults);
        // SETSIGDEF with a full set makes every signal's action the default in the child.
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        // The child's pid, or -1 when spawning failed.
        return spawned == 0 ? pid : -1;
    }

    // Everything the child needs is made before the fork: after it, only calls that are safe
    // in a copy of a threaded process.
    const std::string out = output(outPath);
    const std::string err = output(errPath);
    const pid_t pid = fork();
    // The parent gets the pid, or -1 when fork failed, which RunTetrafix turns into an exception;
    // only the child goes on.
    if (pid != 0) return pid;
    const int in = open("/dev/null", O_RDONLY);
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // 126 marks a failed redirection and 127 a failed exec, exit codes a test can tell apart.
    if (in < 0 || outFd < 0 || errFd < 0) _exit(126);
    dup2(in, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    // Every handler back to its default; sigaction fails for SIGKILL and SIGSTOP, and that result
    // is ignored.
    for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    // An empty mask, so no signal blocked in the test runner stays blocked in the tool.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Set after the reset, since an ignored signal stays ignored across execve.
    if (setup.ignoreInterrupt) std::signal(SIGINT, SIG_IGN);
    if (setup.fileSizeLimit > 0) {
        const rlimit limit{static_cast<rlim_t>(setup.fileSizeLimit),
                           static_cast<rlim_t>(setup.fileSizeLimit)};
        // Soft and hard limits alike, in bytes; with SIGXFSZ ignored, a write past the limit fails
        // with EFBIG instead of killing the tool, so its error handling runs.
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_IGN);
    }
    execve(argv[0], argv.data(), environ);
    _exit(127);
}

int WaitForExit(pid_t pid) {
    int status = 0;
    // Retries while waitpid fails, as when a signal interrupts it.
    while (waitpid(pid, &status, 0) < 0) {
    }
    // The exit code, or -1 when the child ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

KillOnExit::~KillOnExit() {
    int status = 0;
    // WNOHANG gives 0 only while the child runs; a child that has already exited is reaped by that
    // same call and not killed.
    if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
}

RunResult RunTetrafix(const std::vector<std::string>& args, const ChildSetup& setup) {
    // The capture folder and both files are removed when this returns, after they have been read.
    TempDir capture;
    const std::string outPath = capture.File("stdout");
    const std::string errPath = capture.File("stderr");
    const pid_t pid = StartTetrafix(args, outPath, errPath, setup);
    if (pid < 0) throw std::runtime_error("cannot start " TETRAFIX_BIN);
    RunResult result;
    // Outputs are read only after the child exits, so they are complete.
    result.exitStatus = WaitForExit(pid);
    result.out = ReadText(outPath);
    result.err = ReadText(errPath);
    return result;
}

void WriteRawPng(const std::string& path, uint32_t width, uint32_t height, int colorType,
                 int bitDepth, const std::vector<uint8_t>& samples, bool interlaced,
                 const std::vector<uint16_t>& transparency) {
    // Samples per pixel by colour type; any other type counts as four.
    const int channels = colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_PALETTE ? 1
                         : colorType == PNG_COLOR_TYPE_GRAY_ALPHA                                ? 2
                         : colorType == PNG_COLOR_TYPE_RGB                                       ? 3
                                                           : 4;
    // Bits rounded up to whole bytes: two 2-bit gray pixels need (2 × 1 × 2 + 7) / 8 = 1 byte, two
    // 16-bit RGB pixels 12.
    const size_t rowBytes = (size_t{width} * channels * bitDepth + 7) / 8;
    // The samples must fill the rows exactly, or invalid_argument is thrown before any file is
    // made.
    if (samples.size() != rowBytes * height) throw std::invalid_argument("sample count");
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) {
        // libpng's row type is non-const, hence the cast.
        rows[y] = const_cast<png_bytep>(samples.data() + rowBytes * y);
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot create " + path);
    RawPngJob job{png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnPngError, nullptr),
                  nullptr, file};
    job.info = png_create_info_struct(job.png);
    const bool written = RunRawPngJob(&job, width, height, colorType, bitDepth, rows.data(),
                                      interlaced, transparency);
    // Freed and closed whether writing succeeded or not, before any failure is thrown.
    png_destroy_write_struct(&job.png, &job.info);
    std::fclose(file);
    if (!written) throw std::runtime_error("libpng could not write " + path);
}

std::vector<uint8_t> PngWithoutImageData(uint32_t width, uint32_t height, int bitDepth,
                                         int colorType) {
    // The eight-byte PNG signature.
    std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Each chunk: its data length big-endian, the 4-byte type, the data, then the CRC over type
    // and data together.
    const auto appendChunk = [&bytes](const char* type, const std::vector<uint8_t>& data) {
        std::vector<uint8_t> chunk(type, type + 4);
        chunk.insert(chunk.end(), data.begin(), data.end());
        AppendBigEndian(bytes, static_cast<uint32_t>(data.size()));
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        AppendBigEndian(bytes, Crc32(chunk.data(), chunk.size()));
    };
    // 13 bytes of IHDR data: width, height, then five single bytes.
    std::vector<uint8_t> header;
    AppendBigEndian(header, width);
    AppendBigEndian(header, height);
    // Bit depth, colour type, then compression, filter and interlace methods 0.
    header.insert(header.end(),
                  {static_cast<uint8_t>(bitDepth), static_cast<uint8_t>(colorType), 0, 0, 0});
    appendChunk("IHDR", header);
    // An empty IDAT leaves the header well formed but nothing to decode, so any size can be
    // declared without building the image.
    appendChunk("IDAT", {});
    appendChunk("IEND", {});
    return bytes;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // A missing or unreadable file gives an empty vector, which the caller cannot tell from an
    // empty file.
    if (!file) return bytes;
    uint8_t chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    std::fclose(file);
    return bytes;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Creates or truncates; write errors are not reported.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Bounds are inclusive and unchecked, so every pixel from (x0, y0) to (x1, y1) must lie in the
// frame; each gets the given alpha and colour 200, 100, 50 in A, R, G, B order.
void FillRect(FrameBuffer& frame, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t alpha) {
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            uint8_t* pixel = frame.Row(y) + static_cast<size_t>(x) * 4;
            pixel[0] = alpha;
            pixel[1] = 200;
            pixel[2] = 100;
            pixel[3] = 50;
        }
    }
}

std::vector<uint8_t> PatternSamples(uint32_t width, uint32_t height, int channels) {
    std::vector<uint8_t> samples;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                // Neighbouring samples differ: pixel (0, 0) channel 0 is 3, the next pixel 14,
                // channel 1 64; values wrap at 256.
                samples.push_back(static_cast<uint8_t>(y * 37 + x * 11 + c * 61 + 3));
            }
        }
    }
    return samples;
}

namespace {

void ValidRgba(const std::string& path) {
    // Noisy enough that the image data spans most of the file.
    std::vector<uint8_t> samples(64 * 64 * 4);
    // A fixed seed, so every run writes the same file; each byte is the state's top 8 bits.
    uint32_t state = 12345;
    for (uint8_t& s : samples) {
        state = state * 1664525u + 1013904223u;
        s = static_cast<uint8_t>(state >> 24);
    }
    WriteRawPng(path, 64, 64, PNG_COLOR_TYPE_RGB_ALPHA, 8, samples);
}

std::function<void(const std::string&)> EditedValidRgba(
    std::function<void(std::vector<uint8_t>&)> edit) {
    // Writes a valid file, applies edit to its bytes and writes them back.
    return [edit](const std::string& path) {
        ValidRgba(path);
        std::vector<uint8_t> bytes = ReadBytes(path);
        edit(bytes);
        WriteBytes(path, bytes);
    };
}

std::function<void(const std::string&)> Raw(int colorType, int bitDepth, int samplesPerPixel) {
    return [=](const std::string& path) {
        // A 2 × 2 file; samplesPerPixel counts bytes, so 16-bit RGB passes 6.
        WriteRawPng(path, 2, 2, colorType, bitDepth, PatternSamples(2, 2, samplesPerPixel));
    };
}

}  // namespace

// Each case makes a file at the given path, and its reason must appear in the read error; Missing
// makes no file. TruncatedInHeader keeps 20 bytes: the signature, IHDR's length and type, and 4 of
// its 13 data bytes. 8193 × 8192 declares one column more than 8192 × 8192, with no image data to
// build.
std::vector<BadFile> BadFiles() {
    return {
        {"Missing", [](const std::string&) {}, "cannot open"},
        {"Empty", [](const std::string& p) { WriteBytes(p, {}); }, "not a PNG"},
        {"Text",
         [](const std::string& p) {
             // Bytes that do not start with the PNG signature.
             WriteBytes(p, {'h', 'e', 'l', 'l', 'o', '\n'});
         },
         "not a PNG"},
        {"TruncatedInImageData",
         EditedValidRgba([](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }),
         "corrupt or truncated"},
        {"TruncatedInHeader", EditedValidRgba([](std::vector<uint8_t>& b) { b.resize(20); }),
         "corrupt or truncated"},
        // The last 12 bytes are the IEND chunk.
        {"MissingEnd", EditedValidRgba([](std::vector<uint8_t>& b) { b.resize(b.size() - 12); }),
         "corrupt or truncated"},
        {"DamagedImageData",
         EditedValidRgba([](std::vector<uint8_t>& b) { b[b.size() / 2] ^= 0x5A; }),
         "corrupt or truncated"},
        {"ZeroWidthHeader",
         [](const std::string& p) { WriteBytes(p, PngWithoutImageData(0, 10, 8, 6)); },
         "corrupt or truncated"},
        {"NoImageData",
         [](const std::string& p) { WriteBytes(p, PngWithoutImageData(4, 4, 8, 6)); },
         "corrupt or truncated"},
        // No image data at all: only a check of the header can give this reason.
        {"OverPixelLimitWithoutImageData",
         [](const std::string& p) { WriteBytes(p, PngWithoutImageData(8193, 8192, 8, 6)); },
         "too large"},
        {"HugeWithoutImageData",
         [](const std::string& p) {
             // Each side fits in 32 bits, but the pixel count, 4 × 10^18, needs 64.
             WriteBytes(p, PngWithoutImageData(2000000000u, 2000000000u, 8, 6));
         },
         "too large"},
        // Without an alpha channel or a transparency chunk there is no outline to track.
        {"Rgb8", Raw(PNG_COLOR_TYPE_RGB, 8, 3), "8-bit RGB without alpha: the file has no alpha"},
        {"Rgb16", Raw(PNG_COLOR_TYPE_RGB, 16, 6), "16-bit RGB without alpha"},
        {"Gray8", Raw(PNG_COLOR_TYPE_GRAY, 8, 1), "8-bit gray without alpha"},
        {"Palette8", Raw(PNG_COLOR_TYPE_PALETTE, 8, 1), "8-bit palette: the file has no alpha"},
    };
}

std::string ReadText(const std::filesystem::path& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path.string());
    return std::string(bytes.begin(), bytes.end());
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

void SaveFrame(const std::filesystem::path& path, const FrameBuffer& frame) {
    std::string error;
    // ASSERT_TRUE returns only from this helper; the caller goes on after a failure.
    ASSERT_TRUE(WritePngFrame(path.string(), frame, error)) << error;
}

FrameBuffer CardFrame(int32_t x0) {
    // A blank 96 × 72 frame with an opaque 30 × 30 card at x0..x0 + 29, rows 10..39.
    FrameBuffer frame = BlankFrame(96, 72);
    FillRect(frame, x0, 10, x0 + 29, 39, 255);
    return frame;
}

void WriteCardSequence(const std::filesystem::path& folder, int frames, int step) {
    std::filesystem::create_directories(folder);
    for (int i = 0; i < frames; ++i) {
        char name[32];
        // Zero-padded names sort in frame order up to f_999.
        std::snprintf(name, sizeof name, "f_%03d.png", i);
        // Card i starts at x 10 + step × i: with step 4, frame 3 covers x 22..51; the card must
        // end by x 95.
        SaveFrame(folder / name, CardFrame(10 + step * i));
    }
}

std::vector<std::vector<std::pair<int, double>>> BlockRows(const std::string& text) {
    std::vector<std::vector<std::pair<int, double>>> blocks;
    std::istringstream lines(text);
    std::string line;
    bool inBlock = false;
    while (std::getline(lines, line)) {
        // A block starts at a line beginning with Transform or Effects and a tab, and ends at an
        // empty line; lines outside blocks are ignored.
        if (line.rfind("Transform\t", 0) == 0 || line.rfind("Effects\t", 0) == 0) {
            blocks.emplace_back();
            inBlock = true;
        } else if (line.empty()) {
            inBlock = false;
        } else if (inBlock && line.rfind("\tFrame", 0) != 0) {
            char* end = nullptr;
            // Skips the first character, then reads the frame number and the value after it:
            // "\t12\t3.5" gives (12, 3.5).
            const long frame = std::strtol(line.c_str() + 1, &end, 10);
            blocks.back().emplace_back(static_cast<int>(frame), std::strtod(end, nullptr));
        }
    }
    return blocks;
}

std::vector<std::vector<int>> BlockFrames(const std::string& text) {
    std::vector<std::vector<int>> frames;
    for (const auto& rows : BlockRows(text)) {
        frames.emplace_back();
        // Only the frame numbers, block by block.
        for (const auto& row : rows) frames.back().push_back(row.first);
    }
    return frames;
}

}  // namespace tfx::testing
