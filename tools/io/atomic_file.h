#pragma once
// Outputs appear whole or not at all: written beside their destination, then renamed over it.
// A temporary file is known to the process until it is renamed or removed, so that however the
// program ends (error, exception, a signal) it leaves none behind.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/io/output_paths.h"

namespace tfx {

// A name in the destination's folder that no other run of this process uses.
std::string TemporarySibling(const std::string& path);

// An opaque, mostly flat picture of packed R, G, B rows (see flat_png.h). `path` is the file
// itself: callers resolve symbolic links first (see output_paths.h).
bool WriteFlatPngAtomically(const std::string& path, int32_t width, int32_t height,
                            const uint8_t* pixels, std::string& error);

// A named pipe that nobody reads yet: opening it would wait in silence, so the wait is said and
// can be given up.
struct OutputWait {
    std::function<void(const std::string& path)> waiting;  // once, when the wait begins
    std::function<bool()> giveUp;                          // asked while it lasts
    bool gaveUp = false;                                   // giveUp said so: nothing was written
};

// Puts what `produce` writes into the stream where the target says: a file to replace is written
// beside it, flushed to disk and renamed into place; a pipe, a device or a descriptor is written
// in place; "-" is `standardOutput`. `produce` returns false to give up (nothing is renamed).
// False with the reason, the system's own when it gave one ("No space left on device").
bool WriteOutput(const OutputTarget& target, std::FILE* standardOutput,
                 const std::function<bool(std::FILE*)>& produce, std::string& error,
                 OutputWait* wait = nullptr);

// For an output with nothing to write: a reader already waiting on a named pipe gets the end of
// the data instead of waiting for ever. Anything else is left alone.
void EndWaitingReader(const OutputTarget& target);

// Files replaced together or not at all. Each is written beside its destination first; only when
// every one is whole are they renamed into place, one after another with the signals that end the
// program held back, so that neither a failed write nor a signal leaves some of each set. (Only
// SIGKILL or a crash of the machine between two renames can.)
class FileSet {
public:
    // One file of the set; `path` is the file itself (links resolved). False with the reason:
    // the set is then not to be committed, and its staged files go when it ends.
    bool Stage(const std::string& path, const std::function<bool(std::FILE*)>& produce,
               std::string& error);
    // Renames every staged file into place, then removes `remove` (earlier files that are no
    // longer part of the set). False with the reason when a rename fails; `error` then names
    // the files already replaced.
    bool Commit(const std::vector<std::string>& remove, std::string& error);

private:
    struct Staged;
    std::vector<std::shared_ptr<Staged>> staged_;
};

// Keeps `path` in the list of temporary files until the scope ends; the destructor removes the
// file unless Release() was called (it was renamed into place).
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::string& path() const { return path_; }
    void Release();

private:
    std::string path_;
    int slot_;
    bool released_ = false;
};

// Removes every temporary file still listed. Only async-signal-safe calls: for signal handlers.
void RemoveTemporaryFilesFromSignal();

// Signals that end the program (SIGTERM, SIGHUP, SIGPIPE, SIGABRT, SIGSEGV, ...; not SIGINT,
// which the track command handles) remove the temporary files first, then end it as they would
// have. Signals the caller ignores stay ignored. Idempotent.
void InstallTemporaryFileCleanup();

}  // namespace tfx
