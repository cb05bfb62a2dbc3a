#include "atomic_file.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "png_io.h"

namespace tfx {
namespace {

namespace fs = std::filesystem;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

bool Rename(const std::string& from, const std::string& to, std::string& error) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return true;
    error = "cannot replace the file: " + ec.message();
    fs::remove(from, ec);
    return false;
}

}  // namespace

std::string TemporarySibling(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    const fs::path target(path);
    // A leading dot keeps a half-written file out of folder listings such as `track FOLDER`.
    const std::string name = "." + target.filename().string() + ".tmp" +
                             std::to_string(static_cast<long>(getpid())) + "-" +
                             std::to_string(counter.fetch_add(1));
    return (target.parent_path() / name).string();
}

bool WriteTextAtomically(const std::string& path, const std::string& text, std::string& error) {
    const std::string temporary = TemporarySibling(path);
    {
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(temporary.c_str(), "wb"));
        if (!file) {
            error = std::string("cannot create the file: ") + std::strerror(errno);
            return false;
        }
        const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
        const bool flushed = std::fflush(file.get()) == 0;
        const bool closed = std::fclose(file.release()) == 0;
        if (!written || !flushed || !closed) {
            error = "cannot write the file (disk full?)";
            std::error_code ec;
            fs::remove(temporary, ec);
            return false;
        }
    }
    return Rename(temporary, path, error);
}

bool WritePngAtomically(const std::string& path, const FrameBuffer& frame, std::string& error,
                        int compression) {
    const std::string temporary = TemporarySibling(path);
    if (!WritePngFrame(temporary, frame, error, compression)) return false;
    return Rename(temporary, path, error);
}

}  // namespace tfx
