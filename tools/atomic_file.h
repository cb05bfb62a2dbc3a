#pragma once
// Outputs appear whole or not at all: written beside their destination, then renamed over it.
// A temporary file is known to the process until it is renamed or removed, so that however the
// program ends (error, exception, a signal) it leaves none behind.
#include <string>

#include "frame_buffer.h"
#include "png_io.h"

namespace tfx {

// A name in the destination's folder that no other run of this process uses.
std::string TemporarySibling(const std::string& path);

// `path` is the file itself: callers resolve symbolic links first (see output_paths.h).
bool WriteTextAtomically(const std::string& path, const std::string& text, std::string& error);
bool WritePngAtomically(const std::string& path, const FrameBuffer& frame, std::string& error,
                        int compression = kDefaultPngCompression);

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
