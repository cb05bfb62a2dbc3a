#include "tools/io/atomic_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>
#include <thread>

#include "tools/io/cli_options.h"
#include "tools/io/flat_png.h"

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

// "cannot write: No space left on device"; error 0 when the system gave no reason.
std::string WriteFailure(int error) {
    return error != 0 ? std::string("cannot write: ") + std::strerror(error) : "cannot write";
}

// Runs `produce` on the stream and flushes it: 0, or the system's error of the first failure
// that has one, or -1 for a failure without.
int Produce(std::FILE* stream, const std::function<bool(std::FILE*)>& produce) {
    errno = 0;
    int failure = produce(stream) ? 0 : (errno != 0 ? errno : -1);
    errno = 0;
    if (std::fflush(stream) != 0 && failure <= 0) failure = errno != 0 ? errno : -1;
    if (failure == 0 && std::ferror(stream)) failure = -1;
    return failure;
}

// A named pipe opens for writing only once a reader has it open: asked without waiting, and
// while nobody reads, asked again until someone does or the wait is given up.
int OpenInPlace(const std::string& path, OutputWait* wait, std::string& error) {
    constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
    struct stat info {};
    int fd = -1;
    if (stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
        fd = open(path.c_str(), kFlags | O_NONBLOCK);
        if (fd < 0 && errno == ENXIO) {
            if (wait != nullptr && wait->waiting) wait->waiting(path);
            while (fd < 0 && errno == ENXIO) {
                if (wait != nullptr && wait->giveUp && wait->giveUp()) {
                    wait->gaveUp = true;
                    error = "no reader came";
                    return -1;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                fd = open(path.c_str(), kFlags | O_NONBLOCK);
            }
        }
        // Writes wait for a slow reader, as on a pipe opened the usual way.
        if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    } else {
        fd = open(path.c_str(), kFlags);
    }
    if (fd < 0) error = std::string("cannot open for writing: ") + std::strerror(errno);
    return fd;
}

// Writes the new contents into the temporary file, on disk before anything is renamed, so that
// a crash of the machine cannot leave an empty file.
bool WriteTemporary(const std::string& path, const std::function<bool(std::FILE*)>& produce,
                    std::string& error) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = std::string("cannot create the file: ") + std::strerror(errno);
        return false;
    }
    int failure = Produce(file.get(), produce);
    errno = 0;
    if (failure == 0 && fsync(fileno(file.get())) != 0) failure = errno != 0 ? errno : -1;
    errno = 0;
    if (std::fclose(file.release()) != 0 && failure == 0) failure = errno != 0 ? errno : -1;
    if (failure != 0) {
        error = WriteFailure(failure > 0 ? failure : 0);
        return false;
    }
    return true;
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

bool WriteOutput(const OutputTarget& target, std::FILE* standardOutput,
                 const std::function<bool(std::FILE*)>& produce, std::string& error,
                 OutputWait* wait) {
    if (target.kind != OutputKind::kReplace) {
        std::FILE* stream = standardOutput;
        std::unique_ptr<std::FILE, FileCloser> opened;
        if (target.path != "-" || stream == nullptr) {
            // A descriptor is written through a copy of it, so that closing ours leaves it open.
            const int fd = target.kind == OutputKind::kDescriptor
                               ? fcntl(target.descriptor, F_DUPFD_CLOEXEC, 3)
                               : OpenInPlace(target.path, wait, error);
            if (fd < 0) {
                if (target.kind == OutputKind::kDescriptor) {
                    error = std::string("cannot open for writing: ") + std::strerror(errno);
                }
                return false;
            }
            opened.reset(fdopen(fd, "wb"));
            if (!opened) {
                error = std::string("cannot open for writing: ") + std::strerror(errno);
                close(fd);
                return false;
            }
            stream = opened.get();
        }
        int failure = Produce(stream, produce);
        errno = 0;
        if (opened && std::fclose(opened.release()) != 0 && failure == 0) {
            failure = errno != 0 ? errno : -1;
        }
        if (failure != 0) {
            error = WriteFailure(failure > 0 ? failure : 0);
            return false;
        }
        return true;
    }
    TemporaryFile temporary(TemporarySibling(target.path));
    if (!WriteTemporary(temporary.path(), produce, error)) return false;
    if (!Rename(temporary.path(), target.path, error)) return false;
    temporary.Release();
    return true;
}

void EndWaitingReader(const OutputTarget& target) {
    struct stat info {};
    if (target.kind != OutputKind::kInPlace || stat(target.path.c_str(), &info) != 0 ||
        !S_ISFIFO(info.st_mode)) {
        return;
    }
    const int fd = open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) close(fd);
}

struct FileSet::Staged {
    explicit Staged(const std::string& path) : temporary(TemporarySibling(path)), target(path) {}
    TemporaryFile temporary;
    std::string target;
};

bool FileSet::Stage(const std::string& path, const std::function<bool(std::FILE*)>& produce,
                    std::string& error) {
    auto staged = std::make_shared<Staged>(path);
    if (!WriteTemporary(staged->temporary.path(), produce, error)) return false;
    staged_.push_back(std::move(staged));
    return true;
}

bool FileSet::Commit(const std::vector<std::string>& remove, std::string& error) {
    // Held back, not lost: a Ctrl-C or a SIGTERM takes effect once the set is in place.
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&ending, signal);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &ending, &previous);
    std::string replaced;
    bool ok = true;
    std::set<std::string> folders;
    for (const std::shared_ptr<Staged>& staged : staged_) {
        if (!Rename(staged->temporary.path(), staged->target, error)) {
            error = QuotePath(staged->target) + ": " + error;
            if (!replaced.empty()) error += "; already replaced: " + replaced;
            ok = false;
            break;
        }
        staged->temporary.Release();
        replaced += (replaced.empty() ? "" : ", ") + QuotePath(staged->target);
        folders.insert(fs::path(staged->target).parent_path().string());
    }
    if (ok) {
        for (const std::string& path : remove) {
            std::error_code ignored;
            fs::remove(path, ignored);
            folders.insert(fs::path(path).parent_path().string());
        }
    }
    // The renames themselves on disk.
    for (const std::string& folder : folders) {
        const int fd =
            open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            fsync(fd);
            close(fd);
        }
    }
    staged_.clear();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return ok;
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
