/*
 * Expands command-line paths into frame inputs. A folder is listed for its PNG files, which are
 * sorted by name; any other path, existing or not, is passed on as a file to read. A folder that
 * cannot be listed, or holds no PNG files, becomes one entry that carries the error instead of
 * frames.
 */
#include "frame_inputs.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tfx {
namespace {

namespace fs = std::filesystem;

bool HasPngExtension(const fs::path& path) {
    std::string ext = path.extension().string();
    // Lowers ASCII letters only, so ".PNG" and ".Png" match while every other byte is left as it
    // is.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return ext == ".png";
}

void ExpandFolder(const std::string& folder, std::vector<FrameInput>& out) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    std::vector<std::string> names;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError) || !HasPngExtension(it->path())) continue;
        const std::string name = it->path().filename().string();
        // A Mac leaves "._name" beside files it copies to other file systems: not a frame.
        if (name.rfind("._", 0) == 0) continue;
        names.push_back(name);
    }
    // A listing that fails partway discards the names already gathered, so the folder gives a
    // single error entry rather than some of its frames.
    if (ec) {
        out.push_back({folder, "cannot list folder: " + ec.message()});
        return;
    }
    if (names.empty()) {
        out.push_back({folder, "folder holds no PNG files"});
        return;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) out.push_back({(fs::path(folder) / name).string(), {}});
}

}  // namespace

std::vector<FrameInput> ExpandFrameInputs(const std::vector<std::string>& paths) {
    std::vector<FrameInput> out;
    for (const std::string& path : paths) {
        std::error_code ec;
        // When status fails, the result is not a directory, so the path falls through to the file
        // branch.
        const fs::file_status status = fs::status(path, ec);
        if (fs::is_directory(status)) {
            ExpandFolder(path, out);
        } else {
            // Missing and unreadable files are reported by the reader, in their place in the
            // sequence.
            out.push_back({path, {}});
        }
    }
    return out;
}

}  // namespace tfx
