/*
 * Resolves and vets output paths before a run writes anything. ResolveOutput sorts each path into
 * one of three kinds: a descriptor name, an existing non-regular file written where it is, or a
 * file to be replaced after its symbolic links are followed. CheckOutputs runs one OutputChecker
 * over all folders first and then all files, and stops at the first failure with a one-line
 * reason. Across those calls the checker keeps the device/inode keys of the inputs, a per-folder
 * writability cache, and maps of the paths and descriptors already claimed, so two options aiming
 * at one place are caught. The remaining functions serve a run's output folder: creating it,
 * locking it with flock, and listing or removing earlier outputs chosen by a name predicate such
 * as IsOverlayFileName.
 */
#include "tools/io/output_paths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "tools/io/atomic_file.h"
#include "tools/io/cli_options.h"

namespace tfx {
namespace {

namespace fs = std::filesystem;

// The path as the file system sees it, for comparing outputs with each other and with inputs.
fs::path Identity(const std::string& path) {
    std::error_code ec;
    // weakly_canonical resolves the existing prefix through links and keeps the rest as written,
    // so a file not yet created still gets a comparable identity; on failure the lexical form is
    // compared instead.
    fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) resolved = fs::path(path).lexically_normal();
    // "dir/" and "dir" are one folder.
    return resolved.has_filename() ? resolved : resolved.parent_path();
}

// Device and inode: the same file under any name, hard links included.
using FileKey = std::pair<dev_t, ino_t>;

bool KeyOf(const std::string& path, FileKey& key) {
    struct stat info {};
    // stat follows links, so a link to an input gets the input's key.
    if (stat(path.c_str(), &info) != 0) return false;
    key = {info.st_dev, info.st_ino};
    return true;
}

// The folder holding `path`; "dir/" is the folder dir, so its parent is the one holding dir.
fs::path ParentOf(const std::string& path) {
    fs::path normal = fs::path(path).lexically_normal();
    // e.g. "out/frames/" normalizes with an empty filename; dropping it gives "out/frames", whose
    // parent is "out".
    if (!normal.has_filename()) normal = normal.parent_path();
    fs::path parent = normal.parent_path();
    // A bare name such as "frames" has an empty parent, which stands for the current folder.
    return parent.empty() ? fs::path(".") : parent;
}

// Creating a file is the only test that holds for every case: permissions, a read-only mount,
// access control lists, a full inode table.
bool CanCreateIn(const fs::path& folder) {
    TemporaryFile probe(TemporarySibling((folder / "probe").string()));
    // O_EXCL turns a name clash into a failure instead of opening an existing file; only the
    // success of creating the file counts, so the descriptor is closed at once.
    const int fd = open(probe.path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool ReadOnly(const std::string& path) {
    struct stat info {};
    // A path that cannot be stat'ed is reported as not read-only.
    if (stat(path.c_str(), &info) != 0) return false;
    // The mode counts even for the superuser, whom access() lets write anything.
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path.c_str(), W_OK) != 0;
}

// The path cannot be resolved because its links go round in a circle.
bool Loops(const std::string& path) {
    std::error_code ec;
    // Only the error matters: fs::status reports a circle of links as ELOOP, while a missing file
    // gives another code.
    static_cast<void>(fs::status(path, ec));
    return ec.value() == ELOOP;
}

// The descriptor a name stands for, or -1.
int DescriptorOf(const std::string& path) {
    // e.g. "/dev/fd/3" gives 3, but "/dev/fd/" alone or "/dev/fd/3x" gives -1, since the digits
    // must run to the end of the path.
    if (path == "-" || path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    for (const std::string_view prefix :
         {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
        if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
        int fd = -1;
        const char* digits = path.data() + prefix.size();
        const auto [end, ec] = std::from_chars(digits, path.data() + path.size(), fd);
        if (ec == std::errc{} && end == path.data() + path.size()) return fd;
    }
    return -1;
}

bool OpenForWriting(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    // O_ACCMODE isolates the access mode, so a descriptor opened read-only fails whatever other
    // flags it has; on a closed descriptor fcntl returns -1.
    return flags >= 0 && ((flags & O_ACCMODE) == O_WRONLY || (flags & O_ACCMODE) == O_RDWR);
}

}  // namespace

OutputTarget ResolveOutput(const std::string& path) {
    OutputTarget target;
    target.descriptor = DescriptorOf(path);
    // Descriptor names are recognized before stat, so "/dev/stdout" is never handled as a device
    // file to open.
    if (target.descriptor >= 0) {
        target.kind = OutputKind::kDescriptor;
        target.path = path;
        return target;
    }
    struct stat info {};
    // stat follows links, so a pipe, device or socket reached through a link is also written in
    // place; a missing path, a regular file or a folder falls through to replacement, and Replaced
    // refuses the folder.
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        target.kind = OutputKind::kInPlace;
        target.path = path;
        return target;
    }
    // Replacement renames a new file over the target, and renaming over the link itself would
    // replace the link, so the chain is followed first.
    target.path = WriteTarget(path);
    return target;
}

std::string WriteTarget(const std::string& path) {
    fs::path current(path);
    std::error_code ec;
    // As many hops as the system allows before it reports a loop.
    for (int hop = 0; hop < 40; ++hop) {
        // symlink_status does not follow, so it shows whether current itself is a link; a missing
        // path ends the loop with that path.
        if (!fs::is_symlink(fs::symlink_status(current, ec))) break;
        const fs::path link = fs::read_symlink(current, ec);
        if (ec) break;
        // A relative link target is relative to the link's own folder, e.g. out/a -> b leads to
        // out/b.
        current = link.is_absolute() ? link : current.parent_path() / link;
    }
    return current.string();
}

bool IsFolderPath(const std::string& path) {
    std::error_code ec;
    // The trailing slash counts even when nothing exists yet, so "new/" is a folder output before
    // it is created.
    return (!path.empty() && path.back() == '/') || fs::is_directory(path, ec);
}

namespace {

// What the checks of one run have learnt: each folder's writability, the inputs, and the names
// and descriptors the outputs already take.
class OutputChecker {
public:
    explicit OutputChecker(const OutputCheck& check) : check_(check) {
        // Looked up once per output, however many frames there are.
        for (const std::string& input : check.inputs) {
            FileKey key;
            // An input that cannot be stat'ed gets no key and so matches no output.
            if (KeyOf(input, key)) inputs_.insert(key);
        }
        for (const OutputCheck::Folder& folder : check.folders) {
            // Keyed by identity, so a file output can be matched against a folder output however
            // either is spelled.
            folders_.emplace(Identity(folder.path), folder.option);
        }
    }

    bool Folder(const OutputCheck::Folder& folder, std::string& error) {
        const std::string named = folder.option + " " + QuotePath(folder.path);
        // Tested first because fs::status on a circular path only reports an error, which the
        // existence test below would read as a missing folder.
        if (Loops(folder.path)) {
            error = named + ": the path runs into a loop of symbolic links";
            return false;
        }
        std::error_code ec;
        const fs::file_status status = fs::status(folder.path, ec);
        fs::path existing = folder.path;
        if (fs::exists(status)) {
            if (!fs::is_directory(status)) {
                error = named + ": exists and is not a folder";
                return false;
            }
        } else {
            // A folder still to be created is judged by its parent, which must already exist.
            existing = ParentOf(folder.path);
            if (!fs::is_directory(existing, ec)) {
                error = named + ": the folder " + QuotePath(existing.string()) + " does not exist";
                return false;
            }
        }
        // Writability is tested by creating a file, and the result is cached per folder identity
        // for all later checks.
        if (!CanWrite(existing)) {
            error = named + ": cannot write in " + QuotePath(existing.string());
            return false;
        }
        for (const std::string& input : check_.inputFolders) {
            // Compared by identity, so "frames/" and "./frames" match.
            if (folder.apartFromInputs && Identity(folder.path) == Identity(input)) {
                error = named + ": is the folder of the frames; give another folder";
                return false;
            }
        }
        return true;
    }

    bool File(const OutputCheck::File& file, std::string& error) {
        const std::string named = file.option + " " + QuotePath(file.path);
        const OutputTarget output = ResolveOutput(file.path);
        if (output.kind == OutputKind::kDescriptor) {
            if (!OpenForWriting(output.descriptor)) {
                error = named + ": no descriptor " + std::to_string(output.descriptor) +
                        " is open for writing";
                return false;
            }
            // e.g. "-" and "/dev/stdout" both give descriptor 1; the later option is refused and
            // the earlier one is named.
            const auto [it, fresh] = descriptors_.emplace(output.descriptor, file.option);
            if (!fresh) {
                error = named + ": goes where " + it->second + " goes; give each output its own";
                return false;
            }
        }
        // Descriptor outputs also go to WrittenInPlace, where the socket and access tests apply
        // only to kInPlace and the input test runs on the path as given.
        return output.kind == OutputKind::kReplace ? Replaced(named, file, output.path, error)
                                                   : WrittenInPlace(named, output, error);
    }

private:
    bool CanWrite(const fs::path& folder) {
        const fs::path key = Identity(folder.string());
        auto it = writable_.find(key);
        // Each folder is probed once; later outputs in it reuse the result.
        if (it == writable_.end()) it = writable_.emplace(key, CanCreateIn(folder)).first;
        return it->second;
    }

    // Written where it is: only its being an input or closed to writing matters, and that it can
    // be opened at all.
    bool WrittenInPlace(const std::string& named, const OutputTarget& output, std::string& error) {
        struct stat info {};
        // stat follows links here too, so a link to a socket is refused the same way.
        if (output.kind == OutputKind::kInPlace && stat(output.path.c_str(), &info) == 0 &&
            S_ISSOCK(info.st_mode)) {
            error = named +
                    ": is a socket, which cannot be written as a file; give a file, a "
                    "named pipe or -";
            return false;
        }
        FileKey key;
        if (KeyOf(output.path, key) && inputs_.count(key) != 0) {
            error = named + ": is an input file; it is not written over";
            return false;
        }
        // access checks the real user's permission to write; descriptors skip this test because
        // their open mode was checked in File.
        if (output.kind == OutputKind::kInPlace && access(output.path.c_str(), W_OK) != 0) {
            error = named + ": cannot be written";
            return false;
        }
        return true;
    }

    // Replaced whole: a file of its own in a folder that exists or will.
    bool Replaced(const std::string& named, const OutputCheck::File& file,
                  const std::string& target, std::string& error) {
        std::error_code ec;
        // target is already the end of the link chain, so if it is still a link, the chain could
        // not be followed to its end.
        if (Loops(target) || fs::is_symlink(fs::symlink_status(target, ec))) {
            error = named + ": the path runs into a loop of symbolic links";
            return false;
        }
        const fs::file_status status = fs::status(target, ec);
        // A folder at the target is refused, since a file cannot be renamed over it.
        if (fs::is_directory(status)) {
            error = named + ": is a folder";
            return false;
        }
        const fs::path parent = ParentOf(target);
        if (!fs::is_directory(parent, ec)) {
            // A missing output folder is created later; its own check covers it.
            if (folders_.count(Identity(parent.string())) == 0) {
                error = named + ": the folder " + QuotePath(parent.string()) + " does not exist";
                return false;
            }
        } else if (!CanWrite(parent)) {
            error = named + ": cannot write in " + QuotePath(parent.string());
            return false;
        }
        FileKey key;
        // The input and read-only tests apply only to a file that exists.
        if (fs::exists(status) && KeyOf(target, key)) {
            if (inputs_.count(key) != 0) {
                error = named + ": is an input file; it is not written over";
                return false;
            }
            if (ReadOnly(target)) {
                error = named + ": is read-only; it is not written over";
                return false;
            }
        }
        // A file output on a folder output's path is refused even before that folder exists.
        const auto folder = folders_.find(Identity(target));
        if (folder != folders_.end()) {
            error = named + ": is also the folder of " + folder->second;
            return false;
        }
        // taken_ holds path identities, so "a.json" and "./a.json" collide; the first option keeps
        // the name and the later one is reported against it.
        const auto [it, fresh] = taken_.emplace(Identity(target), file.option);
        if (!fresh) {
            error = named + ": is also the file of " + it->second + "; give each output its own";
            return false;
        }
        return true;
    }

    const OutputCheck& check_;
    std::map<fs::path, bool> writable_;
    std::set<FileKey> inputs_;
    std::map<fs::path, std::string> taken_;
    std::map<fs::path, std::string> folders_;
    std::map<int, std::string> descriptors_;
};

}  // namespace

bool CheckOutputs(const OutputCheck& check, std::string& error) {
    OutputChecker checker(check);
    // Folders are checked before files, so a folder's writability probed here is reused for the
    // files inside it.
    for (const OutputCheck::Folder& folder : check.folders) {
        if (!checker.Folder(folder, error)) return false;
    }
    for (const OutputCheck::File& file : check.files) {
        if (!checker.File(file, error)) return false;
    }
    return true;
}

bool MakeOutputFolder(const std::string& folder, std::string& error) {
    std::error_code ec;
    // create_directory makes one level only; an error is forgiven only when a folder is found at
    // the path afterwards.
    fs::create_directory(folder, ec);
    std::error_code statusError;
    if (ec && !fs::is_directory(folder, statusError)) {
        error = QuotePath(folder) + ": cannot create the folder: " + ec.message();
        return false;
    }
    return true;
}

std::vector<std::string> StaleOutputs(const std::string& folder,
                                      bool (*isOurs)(const std::string& name),
                                      const std::set<std::string>& keep) {
    std::vector<std::string> stale;
    std::error_code ec;
    // An error opening or advancing the listing ends the loop quietly with what was found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!isOurs(name) || keep.count(name) != 0) continue;
        std::error_code statusError;
        // symlink_status does not follow links, so a link named like an output is kept and its
        // target never removed.
        if (!fs::is_regular_file(it->symlink_status(statusError)) ||
            ReadOnly(it->path().string())) {
            continue;
        }
        stale.push_back(it->path().string());
    }
    return stale;
}

void RemoveStaleOutputs(const std::string& folder, bool (*isOurs)(const std::string& name),
                        const std::set<std::string>& keep) {
    for (const std::string& path : StaleOutputs(folder, isOurs, keep)) {
        std::error_code ignored;
        // A file that cannot be removed is left, with no error reported.
        fs::remove(path, ignored);
    }
}

std::vector<std::string> OutputsIn(const std::string& folder,
                                   bool (*isOurs)(const std::string& name)) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (isOurs(name)) names.push_back(name);
    }
    // Sorted as text: five-digit names fall in frame order, but a wider number sorts by its
    // leading digits, e.g. overlay_100000.png before overlay_20000.png.
    std::sort(names.begin(), names.end());
    return names;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) close(fd_);
}

bool FolderLock::Acquire(const std::string& folder, bool& busy) {
    busy = false;
    // The lock is taken on a descriptor of the folder itself, so no lock file is created in it.
    fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return false;
    // LOCK_NB makes a held lock fail at once instead of waiting.
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
    // busy is set only for EWOULDBLOCK; any other flock failure closes the descriptor and returns
    // true with no lock held.
    busy = errno == EWOULDBLOCK;
    close(fd_);
    fd_ = -1;
    return !busy;
}

std::string OverlayFileName(int64_t frame) {
    char name[48];
    // %05lld pads to five digits and widens beyond them, e.g. 12 gives overlay_00012.png and
    // 123456 gives overlay_123456.png; 48 bytes hold any long long.
    std::snprintf(name, sizeof name, "overlay_%05lld.png", static_cast<long long>(frame));
    return name;
}

bool IsOverlayFileName(const std::string& name) {
    constexpr std::string_view kPrefix = "overlay_";
    constexpr std::string_view kSuffix = ".png";
    // The shortest accepted name has 17 chars: 8 for the prefix, 5 digits, 4 for the suffix.
    if (name.size() < kPrefix.size() + 5 + kSuffix.size()) return false;
    if (name.compare(0, kPrefix.size(), kPrefix) != 0) return false;
    if (name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) return false;
    // Every char between prefix and suffix must be a digit, so overlay_0001a.png and
    // overlay_00012.png.bak are rejected.
    for (size_t i = kPrefix.size(); i < name.size() - kSuffix.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
    }
    return true;
}

}  // namespace tfx
