#pragma once
// Outputs appear whole or not at all: written beside their destination, then renamed over it.
// A temporary file is known to the process until it is renamed or removed, so that however the
// program ends (error, exception, a signal) it leaves none behind.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "output_paths.h"

namespace tfx {

// A name in the destination's folder that no other run of this process uses.
std::string TemporarySibling(const std::string& path);

// `path` is the file itself: callers resolve symbolic links first (see output_paths.h).
bool WriteTextAtomically(const std::string& path, const std::string& text, std::string& error);
// An opaque, mostly flat picture of packed R, G, B rows (see flat_png.h).
bool WriteFlatPngAtomically(const std::string& path, int32_t width, int32_t height,
                            const uint8_t* pixels, std::string& error);

// Puts what `produce` writes into the stream where the target says: a file to replace is written
// beside it, flushed to disk and renamed into place; a pipe, a device or a descriptor is written
// in place; "-" is `standardOutput`. `produce` returns false to give up (nothing is renamed).
bool WriteOutput(const OutputTarget& target, std::FILE* standardOutput,
                 const std::function<bool(std::FILE*)>& produce, std::string& error);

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
