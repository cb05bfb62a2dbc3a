// The same frames through `tetrafix track` and through the plug-in's Track command in the simulated
// host: both doubt the same frames for the same reasons, the tool in its JSON, the plug-in with
// markers on the nulls.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "doubtful_shot.h"
#include "scenario_fixture.h"
#include "tools/cli/track_command.h"
#include "tools/io/frame_buffer.h"
#include "tools/io/png_io.h"

namespace tfx::test {
namespace {

namespace fs = std::filesystem;

// Owns a fresh temporary folder for one test and removes it with everything in it when the test
// ends; if mkdtemp fails the path stays empty, which the test checks before writing anything.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "tfx-agreement-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place inside pattern's buffer, so on success pattern
        // names the folder it just created.
        path_ = mkdtemp(pattern.data()) != nullptr ? fs::path(pattern) : fs::path();
    }
    ~TempFolder() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    // Copying is deleted because each copy would remove the same folder, and the first to be
    // destroyed would pull it away from the others.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The shot as PNG files, f_000.png ...
void WriteShot(const DoubtfulShot& shot, const fs::path& folder) {
    fs::create_directories(folder);
    for (size_t i = 0; i < shot.frames.size(); ++i) {
        const sim::RgbaImage& image = shot.frames[i];
        FrameBuffer frame = BlankFrame(image.width, image.height);
        // Each pixel's last byte moves to the front and the other three shift one place later, so
        // the source order 0,1,2,3 becomes 3,0,1,2 in the frame buffer.
        for (size_t p = 0; p < image.rgba.size() / 4; ++p) {
            frame.pixels[4 * p] = image.rgba[4 * p + 3];
            frame.pixels[4 * p + 1] = image.rgba[4 * p];
            frame.pixels[4 * p + 2] = image.rgba[4 * p + 1];
            frame.pixels[4 * p + 3] = image.rgba[4 * p + 2];
        }
        char name[32];
        // The index is zero-padded to three digits, so frame 7 becomes f_007.png.
        std::snprintf(name, sizeof name, "f_%03zu.png", i);
        std::string error;
        // A fatal assertion here returns only from WriteShot, not from the test, so the caller
        // goes on after a failed write.
        ASSERT_TRUE(WritePngFrame((folder / name).string(), frame, error)) << error;
    }
}

// Reads in binary mode in 4096-byte chunks until fread returns 0; a file that cannot be opened
// yields an empty string.
std::string ReadFile(const std::string& path) {
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
        std::fclose(file);
    }
    return text;
}

// The JSON's "suspect_frames": {"border": [3, 4], ...}, by kind.
std::map<SuspectKind, std::set<int>> SuspectFramesOfJson(const std::string& json) {
    std::map<SuspectKind, std::set<int>> kinds;
    // The search needs exactly one space after the colon, so it depends on how the tool lays out
    // its JSON.
    const size_t at = json.find("\"suspect_frames\": {");
    EXPECT_NE(at, std::string::npos) << json;
    if (at == std::string::npos) return kinds;
    // The slice runs from the key up to, but not including, the first closing brace, which works
    // because the lists inside hold no braces.
    const std::string index = json.substr(at, json.find('}', at) - at);
    for (SuspectKind kind : kSuspectKinds) {
        // For a key of border and the text "border": [3, 4], the group captures "3, 4"; an empty
        // list [] captures nothing and adds no frames.
        const std::regex list("\"" + std::string(SuspectKindKey(kind)) + "\": \\[([0-9, ]*)\\]");
        std::smatch match;
        if (!std::regex_search(index, match, list)) {
            // A missing kind records a failure but the remaining kinds are still read, and that
            // kind is left out of the map.
            ADD_FAILURE() << "no list of " << SuspectKindKey(kind) << " in " << index;
            continue;
        }
        std::istringstream numbers(match[1].str());
        std::string number;
        while (std::getline(numbers, number, ',')) kinds[kind].insert(std::stoi(number));
    }
    return kinds;
}

// An empty subclass, so this test gets the scenario fixture's simulated host and helpers under its
// own suite name.
class ToolAgreementTest : public TrackScenarioTest {};

TEST_F(ToolAgreementTest, TheToolAndThePlugInDoubtTheSameFramesForTheSameReasons) {
    TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    WriteShot(MakeDoubtfulShot(), folder.path() / "frames");
    const std::string json = (folder.path() / "track.json").string();
    // The tool's console output goes to temporary files that are closed unread; only the JSON file
    // is compared.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_EQ(tfx::RunTrackCommand({"--json", json, (folder.path() / "frames").string()}, out, err),
              0);
    std::fclose(out);
    std::fclose(err);
    const std::map<SuspectKind, std::set<int>> tool = SuspectFramesOfJson(ReadFile(json));

    const Scene scene = BuildShotScene();
    // This is the fixture's RunTrackCommand, which runs the plug-in's command in the simulated
    // host, not the command-line tool called above.
    RunTrackCommand();
    std::vector<AEGP_LayerH> nulls;
    for (const char* name : kNullNames) nulls.push_back(host().FindLayer(scene.comp, name));
    const std::map<SuspectKind, std::set<int>> plugin = KindsMarkedOn(nulls, kLanguageEnglish);
    ASSERT_FALSE(plugin.empty()) << "no marker was placed: no verdict reached the plug-in";

    for (SuspectKind kind : kSuspectKinds) {
        SCOPED_TRACE(SuspectKindKey(kind));
        // A kind missing from either side is compared as an empty set, so "absent" and "no frames"
        // count as agreeing.
        const auto inTool = tool.find(kind);
        const auto inPlugin = plugin.find(kind);
        EXPECT_EQ(inTool != tool.end() ? inTool->second : std::set<int>{},
                  inPlugin != plugin.end() ? inPlugin->second : std::set<int>{});
    }
    // The frames are doubtful enough for the comparison to mean something.
    EXPECT_FALSE(tool.at(SuspectKind::kEmpty).empty());
    EXPECT_FALSE(tool.at(SuspectKind::kSecondRegion).empty());
}

}  // namespace
}  // namespace tfx::test
