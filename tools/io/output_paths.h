#pragma once
// Where `tetrafix track` may write: every output is checked before the first frame, so a run
// never harms an input, a read-only file or another output, and never finds out at the end that
// it cannot write.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace tfx {

// "-" stands for standard output.
inline bool IsStandardOutput(const std::string& path) {
    return path == "-";
}

// The file a write through `path` lands on: symbolic links followed, so that the link stays a
// link and its target gets the new contents. The path itself when it is no link.
std::string WriteTarget(const std::string& path);

// How an output file is written.
enum class OutputKind {
    kReplace,     // a regular file or a new name: written beside it, then renamed into place
    kInPlace,     // a named pipe, a device or a socket: opened and written, never replaced
    kDescriptor,  // an open descriptor: -, /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N
};

struct OutputTarget {
    OutputKind kind = OutputKind::kReplace;
    std::string path;  // kReplace: where the links lead; otherwise as given
    int descriptor = -1;
};

OutputTarget ResolveOutput(const std::string& path);

// A folder output: the path ends in a slash or names an existing folder.
bool IsFolderPath(const std::string& path);

struct OutputCheck {
    // Files read by the run; none of them may be written.
    std::vector<std::string> inputs;
    // Folders holding the frames; no output folder may be one of them.
    std::vector<std::string> inputFolders;
    struct Folder {
        std::string option;            // "--overlay"
        std::string path;              // created when missing; its parent must exist
        bool apartFromInputs = false;  // may not be a folder of the frames
    };
    std::vector<Folder> folders;
    struct File {
        std::string option;
        std::string path;  // as given; standard output is not listed
    };
    std::vector<File> files;
};

// False with a one-line reason naming the option and the path. Writes nothing that stays: each
// folder a file is to be renamed into is probed with a temporary file.
bool CheckOutputs(const OutputCheck& check, std::string& error);

// Creates `folder` (its parent exists, see CheckOutputs).
bool MakeOutputFolder(const std::string& folder, std::string& error);

// The files in `folder` whose names `isOurs` accepts and that are not in `keep`: outputs of an
// earlier run that this one did not write. Only regular files; read-only ones stay.
std::vector<std::string> StaleOutputs(const std::string& folder,
                                      bool (*isOurs)(const std::string& name),
                                      const std::set<std::string>& keep);
// Removes them.
void RemoveStaleOutputs(const std::string& folder, bool (*isOurs)(const std::string& name),
                        const std::set<std::string>& keep);

// The names in `folder` that `isOurs` accepts, whatever kind of entry they are.
std::vector<std::string> OutputsIn(const std::string& folder,
                                   bool (*isOurs)(const std::string& name));

// An output folder one run writes at a time: an advisory lock (flock) on the folder itself, so
// that nothing is left in it, held until the object ends.
class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    // False when the folder cannot be locked; `busy` when that is because another process holds
    // it. A file system without locks counts as unlocked.
    bool Acquire(const std::string& folder, bool& busy);

private:
    int fd_ = -1;
};

// overlay_00012.png: "overlay_", at least five digits, ".png".
std::string OverlayFileName(int64_t frame);
bool IsOverlayFileName(const std::string& name);

}  // namespace tfx
