#include "atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "flat_png.h"

namespace tfx {
namespace {

namespace fs = std::filesystem;

// Fixed storage, so a signal handler can read it: 0 free, 1 being filled or emptied, 2 listed.
constexpr int kSlots = 64;
struct Slot {
    std::atomic<int> state{0};
    char path[PATH_MAX];
};
Slot gSlots[kSlots];
static_assert(std::atomic<int>::is_always_lock_free);

int ListTemporary(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (!gSlots[i].state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(gSlots[i].path, path.c_str(), path.size() + 1);
        gSlots[i].state.store(2);
        return i;
    }
    return -1;
}

void Unlist(int slot) {
    if (slot >= 0) gSlots[slot].state.store(0);
}

extern "C" void OnFatalSignal(int signal) {
    RemoveTemporaryFilesFromSignal();
    // The handler was installed with SA_RESETHAND: the default action ends the program once the
    // handler returns (or, for a fault, when the faulting instruction runs again).
    raise(signal);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The new file replaces the old one with the old one's permissions, as writing in place would.
bool Rename(const std::string& from, const std::string& to, std::string& error) {
    std::error_code ec;
    const fs::file_status existing = fs::status(to, ec);
    if (fs::is_regular_file(existing)) fs::permissions(from, existing.permissions(), ec);
    fs::rename(from, to, ec);
    if (!ec) return true;
    error = "cannot replace the file: " + ec.message();
    return false;
}

}  // namespace

TemporaryFile::TemporaryFile(std::string path)
    : path_(std::move(path)), slot_(ListTemporary(path_)) {}

TemporaryFile::~TemporaryFile() {
    if (!released_) {
        std::error_code ec;
        fs::remove(path_, ec);
    }
    Unlist(slot_);
}

void TemporaryFile::Release() {
    released_ = true;
}

void RemoveTemporaryFilesFromSignal() {
    for (Slot& slot : gSlots) {
        if (slot.state.load() == 2) unlink(slot.path);
    }
}

void InstallTemporaryFileCleanup() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    // Every signal whose default action ends the program and that a run may meet: asked to stop,
    // a closed pipe, a file over the size limit, or a fault of the program itself.
    for (int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGXCPU, SIGABRT, SIGSEGV,
                       SIGBUS, SIGFPE, SIGILL}) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = &OnFatalSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(signal, &action, nullptr);
    }
}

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
    return WriteOutput(
        OutputTarget{OutputKind::kReplace, path, -1}, nullptr,
        [&](std::FILE* file) {
            return std::fwrite(text.data(), 1, text.size(), file) == text.size();
        },
        error);
}

bool WriteOutput(const OutputTarget& target, std::FILE* standardOutput,
                 const std::function<bool(std::FILE*)>& produce, std::string& error) {
    if (target.kind != OutputKind::kReplace) {
        std::FILE* stream = standardOutput;
        std::unique_ptr<std::FILE, FileCloser> opened;
        if (target.path != "-" || stream == nullptr) {
            // A descriptor is written through a copy of it, so that closing ours leaves it open.
            const int fd = target.kind == OutputKind::kDescriptor
                               ? fcntl(target.descriptor, F_DUPFD_CLOEXEC, 3)
                               : open(target.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (fd >= 0) opened.reset(fdopen(fd, "wb"));
            if (!opened) {
                if (fd >= 0) close(fd);
                error = std::string("cannot open for writing: ") + std::strerror(errno);
                return false;
            }
            stream = opened.get();
        }
        const bool written = produce(stream);
        const bool flushed = std::fflush(stream) == 0 && !std::ferror(stream);
        const bool closed = !opened || std::fclose(opened.release()) == 0;
        if (!written || !flushed || !closed) {
            error = "cannot write";
            return false;
        }
        return true;
    }
    TemporaryFile temporary(TemporarySibling(target.path));
    {
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(temporary.path().c_str(), "wb"));
        if (!file) {
            error = std::string("cannot create the file: ") + std::strerror(errno);
            return false;
        }
        const bool written = produce(file.get());
        const bool flushed = std::fflush(file.get()) == 0 && !std::ferror(file.get());
        // On disk before the rename, so a crash of the machine cannot leave an empty file.
        const bool synced = fsync(fileno(file.get())) == 0;
        const bool closed = std::fclose(file.release()) == 0;
        if (!written || !flushed || !synced || !closed) {
            error = "cannot write the file (disk full?)";
            return false;
        }
    }
    if (!Rename(temporary.path(), target.path, error)) return false;
    temporary.Release();
    return true;
}

bool WriteFlatPngAtomically(const std::string& path, int32_t width, int32_t height,
                            const uint8_t* pixels, std::string& error) {
    TemporaryFile temporary(TemporarySibling(path));
    if (!WriteFlatPng(temporary.path(), width, height, pixels, error)) return false;
    if (!Rename(temporary.path(), path, error)) return false;
    temporary.Release();
    return true;
}

}  // namespace tfx
