/*
 * Checks a planned set of output folders and files before anything is written, then creates
 * folders, clears old outputs and names overlay frames. CheckOutputs compares paths by Identity
 * (resolved path) and existing files by device and inode, so a second name, symbolic link or hard
 * link for an input or another output is caught. Writability is tested by creating a probe file,
 * and the result is cached per folder. MakeOutputFolder creates a single level, which is why
 * CheckOutputs requires a missing folder's parent to exist. RemoveStaleOutputs deletes only names
 * the caller's predicate recognises.
 */
#include "output_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "atomic_file.h"
#include "cli_options.h"

namespace tfx {
namespace {

namespace fs = std::filesystem;

// The path as the file system sees it, for comparing outputs with each other and with inputs.
fs::path Identity(const std::string& path) {
    std::error_code ec;
    // weakly_canonical resolves symbolic links in the part of the path that exists; if that fails
    // the path is only normalised lexically.
    fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) resolved = fs::path(path).lexically_normal();
    // "dir/" and "dir" are one folder.
    return resolved.has_filename() ? resolved : resolved.parent_path();
}

// Device and inode: the same file under any name, hard links included.
using FileKey = std::pair<dev_t, ino_t>;

bool KeyOf(const std::string& path, FileKey& key) {
    struct stat info {};
    // stat follows symbolic links, so a link to an input yields the input's key; false when
    // nothing is at the path.
    if (stat(path.c_str(), &info) != 0) return false;
    key = {info.st_dev, info.st_ino};
    return true;
}

// The folder holding `path`; "dir/" is the folder dir, so its parent is the one holding dir.
fs::path ParentOf(const std::string& path) {
    // For example "a/b/" normalises to a path with no file name, so it becomes "a/b" and its
    // parent is "a"; a bare "out.txt" has an empty parent, read as ".".
    fs::path normal = fs::path(path).lexically_normal();
    if (!normal.has_filename()) normal = normal.parent_path();
    fs::path parent = normal.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Creating a file is the only test that holds for every case: permissions, a read-only mount,
// access control lists, a full inode table.
bool CanCreateIn(const fs::path& folder) {
    TemporaryFile probe(TemporarySibling((folder / "probe").string()));
    // O_EXCL makes the open fail rather than reuse a file already at the probe's name, so success
    // means a new file was created.
    const int fd = open(probe.path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool ReadOnly(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    // The mode counts even for the superuser, whom access() lets write anything.
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path.c_str(), W_OK) != 0;
}

}  // namespace

// Follows a chain of symbolic links to the path a write would reach; a relative link is resolved
// against the folder of the link that holds it. A dangling link yields the missing file it points
// to, and after 40 hops the result may still be a link, which CheckOutputs reports as a loop.
std::string WriteTarget(const std::string& path) {
    fs::path current(path);
    std::error_code ec;
    // As many hops as the system allows before it reports a loop.
    for (int hop = 0; hop < 40; ++hop) {
        if (!fs::is_symlink(fs::symlink_status(current, ec))) break;
        const fs::path link = fs::read_symlink(current, ec);
        if (ec) break;
        current = link.is_absolute() ? link : current.parent_path() / link;
    }
    return current.string();
}

bool IsFolderPath(const std::string& path) {
    std::error_code ec;
    // A trailing slash marks a folder even when nothing exists at the path yet.
    return (!path.empty() && path.back() == '/') || fs::is_directory(path, ec);
}

bool CheckOutputs(const OutputCheck& check, std::string& error) {
    std::map<fs::path, bool> writable;
    // Keyed by Identity, so "out", "out/" and "./out" are probed once between them.
    auto canWrite = [&](const fs::path& folder) {
        const fs::path key = Identity(folder.string());
        auto it = writable.find(key);
        if (it == writable.end()) it = writable.emplace(key, CanCreateIn(folder)).first;
        return it->second;
    };
    std::error_code ec;
    for (const OutputCheck::Folder& folder : check.folders) {
        const std::string named = folder.option + " " + QuotePath(folder.path);
        const fs::file_status status = fs::status(folder.path, ec);
        fs::path existing = folder.path;
        // An existing output folder must really be a folder; a missing one needs an existing
        // parent, since only one level is created.
        if (fs::exists(status)) {
            if (!fs::is_directory(status)) {
                error = named + ": exists and is not a folder";
                return false;
            }
        } else {
            existing = ParentOf(folder.path);
            if (!fs::is_directory(existing, ec)) {
                error = named + ": the folder " + QuotePath(existing.string()) + " does not exist";
                return false;
            }
        }
        if (!canWrite(existing)) {
            error = named + ": cannot write in " + QuotePath(existing.string());
            return false;
        }
        for (const std::string& input : check.inputFolders) {
            // Only folders marked apartFromInputs are refused when they resolve to a folder the
            // frames come from.
            if (folder.apartFromInputs && Identity(folder.path) == Identity(input)) {
                error = named + ": is the folder of the frames; give another folder";
                return false;
            }
        }
    }
    // Looked up once per output, however many frames there are.
    std::set<FileKey> inputs;
    for (const std::string& input : check.inputs) {
        FileKey key;
        if (KeyOf(input, key)) inputs.insert(key);
    }
    std::map<fs::path, std::string> taken;
    std::map<fs::path, std::string> folders;
    for (const OutputCheck::Folder& folder : check.folders) {
        folders.emplace(Identity(folder.path), folder.option);
    }
    for (const OutputCheck::File& file : check.files) {
        const std::string named = file.option + " " + QuotePath(file.path);
        // Every later test looks at the file the write would reach, not at a link in front of it.
        const std::string target = WriteTarget(file.path);
        if (fs::is_symlink(fs::symlink_status(target, ec))) {
            error = named + ": is a loop of symbolic links";
            return false;
        }
        const fs::file_status status = fs::status(target, ec);
        if (fs::is_directory(status)) {
            error = named + ": is a folder";
            return false;
        }
        const fs::path parent = ParentOf(target);
        // A parent that does not exist yet is accepted only when it is one of the planned output
        // folders; its writability was then tested on its own parent in the folder loop.
        if (!fs::is_directory(parent, ec)) {
            // A missing output folder is created later; its own check covers it.
            const bool planned = std::any_of(
                check.folders.begin(), check.folders.end(), [&](const OutputCheck::Folder& f) {
                    return Identity(f.path) == Identity(parent.string());
                });
            if (!planned) {
                error = named + ": the folder " + QuotePath(parent.string()) + " does not exist";
                return false;
            }
        } else if (!canWrite(parent)) {
            error = named + ": cannot write in " + QuotePath(parent.string());
            return false;
        }
        FileKey key;
        // Only a file that already exists can be an input or read-only; a new file skips both
        // tests.
        if (fs::exists(status) && KeyOf(target, key)) {
            if (inputs.count(key) != 0) {
                error = named + ": is an input file; it is not written over";
                return false;
            }
            if (ReadOnly(target)) {
                error = named + ": is read-only; it is not written over";
                return false;
            }
        }
        // A file output resolving to a planned output folder would clash with the folder's own
        // contents.
        const auto folder = folders.find(Identity(target));
        if (folder != folders.end()) {
            error = named + ": is also the folder of " + folder->second;
            return false;
        }
        // The first option to claim a resolved path keeps it, so the message names the earlier
        // one.
        const auto [it, fresh] = taken.emplace(Identity(target), file.option);
        if (!fresh) {
            error = named + ": is also the file of " + it->second + "; give each output its own";
            return false;
        }
    }
    return true;
}

bool MakeOutputFolder(const std::string& folder, std::string& error) {
    std::error_code ec;
    // An error is accepted when a folder is there anyway, for example one that already existed.
    fs::create_directory(folder, ec);
    if (ec && !fs::is_directory(folder)) {
        error = QuotePath(folder) + ": cannot create the folder: " + ec.message();
        return false;
    }
    return true;
}

void RemoveStaleOutputs(const std::string& folder, bool (*isOurs)(const std::string& name),
                        const std::set<std::string>& keep) {
    std::error_code ec;
    // Iteration stops at the first error, leaving the remaining entries in place.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!isOurs(name) || keep.count(name) != 0) continue;
        // symlink_status does not follow links, so links are never removed or followed; read-only
        // files are kept too.
        if (!fs::is_regular_file(it->symlink_status(ec)) || ReadOnly(it->path().string())) continue;
        std::error_code ignored;
        // A failed removal is ignored and the loop goes on.
        fs::remove(it->path(), ignored);
    }
}

std::string OverlayFileName(int frame) {
    char name[32];
    // For example frame 7 gives "overlay_00007.png"; frames of six or more digits get a longer
    // name.
    std::snprintf(name, sizeof name, "overlay_%05d.png", frame);
    return name;
}

bool IsOverlayFileName(const std::string& name) {
    constexpr std::string_view kPrefix = "overlay_";
    constexpr std::string_view kSuffix = ".png";
    // At least five digits must sit between the prefix and ".png", matching what OverlayFileName
    // writes for frames from 0 to 99999 as well as longer numbers.
    if (name.size() < kPrefix.size() + 5 + kSuffix.size()) return false;
    if (name.compare(0, kPrefix.size(), kPrefix) != 0) return false;
    if (name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) return false;
    for (size_t i = kPrefix.size(); i < name.size() - kSuffix.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
    }
    return true;
}

}  // namespace tfx
