// The tools' PNG reader on any file contents, with a small pixel limit so that a header cannot ask
// for much memory.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_check.h"
#include "tools/io/frame_buffer.h"
#include "tools/io/png_io.h"

namespace {

// 65536 pixels, such as 256 by 256. ReadPngFrame gets it as the limit, and a success is checked
// against it.
constexpr int64_t kMaxPixels = 1 << 16;

// Creates one scratch file per process with mkstemp on the first call and returns the same path
// afterwards. Each input overwrites it, and failing to create it aborts.
const std::string& ScratchPath() {
    static const std::string path = [] {
        char name[] = "/tmp/tetrafix-fuzz-png-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) std::abort();
        close(fd);
        return std::string(name);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = ScratchPath();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    // Empty input writes nothing, which leaves an empty file for the reader.
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);

    tfx::FrameBuffer frame;
    std::string error;
    const bool ok = tfx::ReadPngFrame(path, frame, error, kMaxPixels);
    if (ok) {
        FUZZ_CHECK(frame.width >= 1 && frame.height >= 1);
        FUZZ_CHECK(static_cast<int64_t>(frame.width) * frame.height <= kMaxPixels);
        FUZZ_CHECK(frame.rowBytes == 4 * frame.width);
        FUZZ_CHECK(frame.pixels.size() == static_cast<size_t>(frame.rowBytes) * frame.height);
    } else {
        // On failure the frame must stay empty, and the error must be one non-empty line.
        FUZZ_CHECK(frame.width == 0 && frame.height == 0 && frame.pixels.empty());
        FUZZ_CHECK(!error.empty() && error.find('\n') == std::string::npos);
    }
    return 0;
}
