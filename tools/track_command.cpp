#include "track_command.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>

#include "atomic_file.h"
#include "cli_options.h"
#include "detect/detector.h"
#include "host/settings_table.h"
#include "overlay.h"
#include "overlay_writer.h"
#include "png_io.h"
#include "sequence_input.h"
#include "track_export.h"

namespace tfx {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: tetrafix track [options] FOLDER|PATTERN\n"
    "Runs the plug-in's Track command on a PNG sequence (a folder, or a pattern such as\n"
    "frames/f_%04d.png; frames are numbered by their file names) inside the simulated host.\n"
    "  --keyframes FILE        After Effects keyframe text, one block per property\n"
    "  --json FILE             corners by frame, skipped frames and the plug-in's messages\n"
    "  --overlay DIR           one PNG per frame with the tracked quadrilateral drawn on it\n"
    "  --fps N                 frames per second (default 30)\n"
    "  --pin-layer WxH|FILE    layer B for the CC Power Pin: a solid, or a PNG\n"
    "  --lang en|ja            language of the plug-in's messages\n"
    "  --start N               the sequence's first frame number (default: the first found)\n"
    "Settings, as in the host's preferences (out-of-range values are clamped):\n"
    "  --target-shape 0|1  --alpha-threshold 1..255  --analyze-range 0..2\n"
    "  --tracking-mode 0|1  --create-corner-nulls 0|1  --power-pin-orientation -90..180\n"
    "  --swap-ab 0|1\n"
    "Ctrl-C cancels as the host's Cancel button does: the keys written so far are exported.\n";

constexpr int32_t kMaxLayerSide = 30000;

struct SettingOption {
    const char* option;
    size_t index;  // into kSettingSpecs
};

constexpr SettingOption kSettings[] = {
    {"--target-shape", kTargetShapeSetting},
    {"--alpha-threshold", kAlphaThresholdSetting},
    {"--analyze-range", kAnalyzeRangeSetting},
    {"--tracking-mode", kTrackingModeSetting},
    {"--create-corner-nulls", kCreateCornerNullsSetting},
    {"--power-pin-orientation", kPowerPinOrientationSetting},
    {"--swap-ab", kSwapABSetting},
};

// Lock-free, so the signal handler may set it.
std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int) {
    gInterrupted.store(true);
}

// Ctrl-C cancels the run; a second one ends the program (SA_RESETHAND).
class InterruptScope {
public:
    InterruptScope() {
        gInterrupted.store(false);
        struct sigaction action {};
        action.sa_handler = &OnInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        installed_ = sigaction(SIGINT, &action, &previous_) == 0;
    }
    ~InterruptScope() {
        if (installed_) sigaction(SIGINT, &previous_, nullptr);
    }
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

private:
    struct sigaction previous_ {};
    bool installed_ = false;
};

bool ParseWhole(const std::string& text, int64_t& value) {
    std::string_view view(text);
    if (!view.empty() && view.front() == '+') view.remove_prefix(1);
    const auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), value);
    return !view.empty() && ec == std::errc{} && end == view.data() + view.size();
}

bool ParseSize(const std::string& text, int32_t& width, int32_t& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i != x && (text[i] < '0' || text[i] > '9')) return false;
    }
    int64_t w = 0;
    int64_t h = 0;
    if (!ParseWhole(text.substr(0, x), w) || !ParseWhole(text.substr(x + 1), h)) return false;
    if (w < 1 || h < 1 || w > kMaxLayerSide || h > kMaxLayerSide) return false;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

std::string SizeText(int32_t width, int32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

struct Request {
    std::string source;
    std::string keyframes;
    std::string json;
    std::string overlay;
    std::string pinLayer;
    double fps = 30;
    std::string lang;
    long cancelAfter = 0;  // for tests: acts as Ctrl-C once this many frames have been started
    long start = kNoStart;
    std::vector<std::pair<std::string, std::string>> prefs;
    int32_t alphaThreshold = kSettingSpecs[kAlphaThresholdSetting].defaultValue;
    int32_t analyzeRange = kSettingSpecs[kAnalyzeRangeSetting].defaultValue;
    bool swapAB = false;
};

// A setting as the plug-in will read it; the clamp is reported, the value still goes into the
// preferences as given (within 32 bits) so that the plug-in does its own clamping.
bool TakeSetting(const SettingOption& setting, const std::string& text, Request& request,
                 std::string& error, std::FILE* err, const char* name) {
    int64_t value = 0;
    if (!ParseWhole(text, value)) {
        error = std::string(setting.option) + " takes a whole number, not " + QuotePath(text);
        return false;
    }
    const int64_t stored = std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                               std::numeric_limits<int32_t>::max());
    const SettingSpec& spec = kSettingSpecs[setting.index];
    const int64_t used = ClampSetting(spec, stored);
    if (used != value) {
        std::fprintf(err, "%s: %s %s is out of range, using %lld\n", name, setting.option,
                     text.c_str(), static_cast<long long>(used));
    }
    for (auto& pref : request.prefs) {
        if (pref.first == spec.key) pref.second = std::to_string(stored);
    }
    if (std::none_of(request.prefs.begin(), request.prefs.end(),
                     [&](const auto& pref) { return pref.first == spec.key; })) {
        request.prefs.emplace_back(spec.key, std::to_string(stored));
    }
    if (setting.index == kAlphaThresholdSetting)
        request.alphaThreshold = static_cast<int32_t>(used);
    if (setting.index == kAnalyzeRangeSetting) request.analyzeRange = static_cast<int32_t>(used);
    if (setting.index == kSwapABSetting) request.swapAB = used != 0;
    return true;
}

bool TakeOption(const std::string& option, const std::string& value, Request& request,
                std::string& message, std::FILE* err, const char* name) {
    const auto setting = std::find_if(std::begin(kSettings), std::end(kSettings),
                                      [&](const SettingOption& s) { return option == s.option; });
    if (setting != std::end(kSettings)) {
        if (!TakeSetting(*setting, value, request, message, err, name)) return false;
    } else if (option == "--keyframes") {
        request.keyframes = value;
    } else if (option == "--json") {
        request.json = value;
    } else if (option == "--overlay") {
        request.overlay = value;
    } else if (option == "--pin-layer") {
        request.pinLayer = value;
    } else if (option == "--lang") {
        if (value != "en" && value != "ja") {
            message = "--lang takes en or ja, not " + QuotePath(value);
            return false;
        }
        request.lang = value;
    } else if (option == "--fps") {
        char* end = nullptr;
        const double fps = std::strtod(value.c_str(), &end);
        if (value.empty() || end != value.c_str() + value.size() || !(fps > 0) || fps > 1000 ||
            std::lround(fps * 1000) < 1) {
            message = "--fps takes a number of frames per second above 0 and up to 1000, not " +
                      QuotePath(value);
            return false;
        }
        request.fps = fps;
    } else if (option == "--start") {
        int64_t number = 0;
        if (!ParseWhole(value, number) || number < 0 || number > 999999999) {
            message = "--start takes a frame number from 0 to 999999999, not " + QuotePath(value);
            return false;
        }
        request.start = static_cast<long>(number);
    } else if (option == "--cancel-after") {
        int64_t frames = 0;
        if (!ParseWhole(value, frames) || frames < 1 || frames > 1000000) {
            message = "--cancel-after takes a frame count from 1";
            return false;
        }
        request.cancelAfter = static_cast<long>(frames);
    }
    return true;
}

// Kept out of line: inlined, g++ 12 takes the option list for the request (-Wfree-nonheap-object).
[[gnu::noinline]] bool ParseRequest(const std::vector<std::string>& args, Request& request,
                                    std::string& error, std::FILE* err, const char* name) {
    std::vector<std::string> positional;
    static constexpr const char* kOtherOptions[] = {"--keyframes",    "--json", "--overlay",
                                                    "--pin-layer",    "--lang", "--fps",
                                                    "--cancel-after", "--start"};
    auto known = [](const std::string& option) {
        return std::any_of(std::begin(kSettings), std::end(kSettings),
                           [&](const SettingOption& s) { return option == s.option; }) ||
               std::any_of(std::begin(kOtherOptions), std::end(kOtherOptions),
                           [&](const char* other) { return option == other; });
    };
    auto take = [&](const std::string& option, const std::string& value, std::string& message) {
        return TakeOption(option, value, request, message, err, name);
    };
    if (!SplitCommandLine(args, known, take, positional, error)) return false;
    if (positional.size() != 1) {
        error = positional.empty() ? "no frames given" : "give one folder or pattern of frames";
        return false;
    }
    request.source = positional[0];
    return true;
}

// An output's folder must exist before the run, so a bad path costs no tracking time and
// leaves nothing behind.
bool CheckOutputPath(const std::string& path, bool folder, std::string& error) {
    if (path.empty()) return true;
    std::error_code ec;
    fs::path target(path);
    fs::path parent = target.parent_path();
    if (parent.empty()) parent = ".";
    if (!fs::is_directory(parent, ec)) {
        error = QuotePath(path) + ": the folder " + QuotePath(parent.string()) + " does not exist";
        return false;
    }
    const fs::file_status status = fs::status(target, ec);
    if (folder && fs::exists(status) && !fs::is_directory(status)) {
        error = QuotePath(path) + ": exists and is not a folder";
        return false;
    }
    if (!folder && fs::is_directory(status)) {
        error = QuotePath(path) + ": is a folder";
        return false;
    }
    return true;
}

// Every frame's header is checked before the run: a bad frame stops everything before any
// output, and no frame is decoded twice.
bool CheckFrames(const std::vector<std::string>& paths, TrackScene& scene, std::string& error,
                 const std::function<void(int, int)>& progress) {
    const int total = static_cast<int>(paths.size());
    std::string sizeFrom;
    for (size_t i = 0; i < paths.size(); ++i) {
        progress(static_cast<int>(i) + 1, total);
        if (paths[i].empty()) continue;
        int32_t width = 0;
        int32_t height = 0;
        std::string reason;
        if (!ReadPngInfo(paths[i], width, height, reason)) {
            error = QuotePath(paths[i]) + ": " + reason;
            return false;
        }
        if (sizeFrom.empty()) {
            scene.width = width;
            scene.height = height;
            sizeFrom = paths[i];
        } else if (width != scene.width || height != scene.height) {
            error = QuotePath(paths[i]) + " is " + SizeText(width, height) +
                    ", unlike the frames before it (" + SizeText(scene.width, scene.height) +
                    "); all frames must have one size";
            return false;
        }
    }
    scene.framePaths = paths;
    return true;
}

bool LoadPinLayer(const std::string& spec, TrackScene& scene, std::string& error) {
    if (spec.empty()) return true;
    if (ParseSize(spec, scene.pinWidth, scene.pinHeight)) {
        if (static_cast<int64_t>(scene.pinWidth) * scene.pinHeight > kMaxDetectPixels) {
            error = "--pin-layer " + spec + " is too large";
            return false;
        }
        return true;
    }
    std::string reason;
    if (!ReadPngFrame(spec, scene.pinImage, reason)) {
        error = "--pin-layer " + QuotePath(spec) + ": " + reason +
                " (give a PNG file or a size such as 1920x1080)";
        return false;
    }
    scene.pinWidth = scene.pinImage.width;
    scene.pinHeight = scene.pinImage.height;
    return true;
}

// One line of progress on stderr for each phase (checking, tracking, writing overlays).
class ProgressDisplay {
public:
    ProgressDisplay(std::FILE* err, const char* name)
        : err_(err), name_(name), terminal_(isatty(fileno(err)) == 1) {}

    // Step n of a phase comes before item n is worked on: n - 1 are done.
    void Update(const char* what, int done, int total) {
        const auto now = std::chrono::steady_clock::now();
        if (what != what_) {
            Finish();
            what_ = what;
            start_ = now;
            startDone_ = done - 1;
        }
        const int finished = std::max(0, done - 1);
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const int counted = finished - startDone_;
        const double rate = seconds > 0 && counted > 0 ? counted / seconds : 0;
        const int left = rate > 0 ? static_cast<int>((total - finished) / rate + 0.5) : -1;
        char timing[64] = "";
        if (rate > 0) {
            std::snprintf(timing, sizeof timing, "  %.1f/s  %d:%02d left", rate, left / 60,
                          left % 60);
        }
        if (terminal_) {
            constexpr int kWidth = 30;
            const int filled = total > 0 ? kWidth * finished / total : 0;
            std::string bar(static_cast<size_t>(filled), '#');
            bar.resize(kWidth, '.');
            std::fprintf(err_, "\r[%s] %s %d of %d%s\x1b[K", bar.c_str(), what, done, total,
                         timing);
            std::fflush(err_);
            shown_ = true;
            return;
        }
        // A log gets a line at each tenth, at most one a second, and the first and last.
        const int step = std::max(1, total / 10);
        if (done == 1 || done == total ||
            (done % step == 0 && now - lastLine_ >= std::chrono::seconds(1))) {
            std::fprintf(err_, "%s: %s %d of %d%s\n", name_, what, done, total, timing);
            lastLine_ = now;
        }
    }

    // A line of its own, under the bar.
    void Say(const std::string& text) {
        Finish();
        std::fprintf(err_, "%s: %s\n", name_, text.c_str());
        what_ = nullptr;
    }

    void Finish() {
        if (terminal_ && shown_) std::fputs("\n", err_);
        shown_ = false;
    }

private:
    std::FILE* err_;
    const char* name_;
    bool terminal_;
    bool shown_ = false;
    const char* what_ = nullptr;
    int startDone_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastLine_{};
};

// The quadrilateral to draw: the nulls, or else the pin's corners taken back into composition
// space (layer B sits centred with no other transform).
std::optional<OverlayQuad> QuadAt(const TrackScene& scene, const TrackRunResult& result,
                                  int frame) {
    OverlayQuad quad{};
    bool complete = true;
    for (size_t k = 0; k < 4 && complete; ++k) {
        const auto it = result.nulls[k].values.find(frame);
        complete = it != result.nulls[k].values.end();
        if (complete) quad[k] = it->second;
    }
    if (complete) return quad;
    const bool pinOnFootage = scene.swapAB && scene.pinWidth > 0;
    const int32_t bw = pinOnFootage ? scene.width : scene.pinWidth;
    const int32_t bh = pinOnFootage ? scene.height : scene.pinHeight;
    const double dx = (scene.width - bw) / 2.0;
    const double dy = (scene.height - bh) / 2.0;
    for (size_t k = 0; k < 4; ++k) {
        const auto it = result.pin[k].values.find(frame);
        if (it == result.pin[k].values.end()) return std::nullopt;
        quad[k] = {it->second[0] + dx, it->second[1] + dy};
    }
    return quad;
}

std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::string OverlayPath(const std::string& dir, int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "overlay_%05d.png", frame);
    return (fs::path(dir) / name).string();
}

// Drawn and written on the writer's thread; the picture is copied, the result read now.
void QueueOverlay(OverlayWriter& writer, const std::string& dir, const TrackScene& scene,
                  const TrackRunResult& result, int frame, FrameBuffer picture) {
    std::optional<OverlayQuad> quad = QuadAt(scene, result, frame);
    std::string caption = "FRAME " + std::to_string(frame);
    const std::string& why = result.skipped[static_cast<size_t>(frame)];
    if (!why.empty()) caption += " - " + Upper(why);
    auto shared = std::make_shared<FrameBuffer>(std::move(picture));
    writer.Add(OverlayPath(dir, frame),
               [shared, quad, caption] { return DrawOverlay(*shared, quad, caption); });
}

void ReportMessages(const TrackRunResult& result, std::FILE* err, const char* name) {
    for (const std::string& message : result.messages) {
        std::string indented;
        for (char c : message) {
            indented += c;
            if (c == '\n') indented += "    ";
        }
        std::fprintf(err, "%s: the plug-in says: %s\n", name, indented.c_str());
    }
}

}  // namespace

int RunTrackCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
                    TrackRunResult* resultOut, const char* name) {
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, out);
            return kExitOk;
        }
    }
    Request request;
    std::string error;
    if (!ParseRequest(args, request, error, err, name)) {
        std::fprintf(err, "%s: %s\n%s", name, error.c_str(), kUsage);
        return kExitUsage;
    }

    TrackScene scene;
    scene.fps = request.fps;
    scene.prefs = request.prefs;
    if (!request.lang.empty()) scene.prefs.emplace_back("UILangOverride", request.lang);
    scene.alphaThreshold = request.alphaThreshold;
    scene.analyzeRange = request.analyzeRange;
    scene.swapAB = request.swapAB;
    FrameSequence sequence;
    if (!ListSequenceFrames(request.source, request.start, sequence, error)) {
        std::fprintf(err, "%s: %s: %s\n", name, QuotePath(request.source).c_str(), error.c_str());
        return kExitBadInput;
    }
    std::vector<std::string> paths;
    for (const SequenceFrame& frame : sequence.frames) paths.push_back(frame.path);
    ProgressDisplay progress(err, name);
    auto checking = [&](int done, int total) { progress.Update("checking frame", done, total); };
    if (!CheckFrames(paths, scene, error, checking) ||
        !LoadPinLayer(request.pinLayer, scene, error) ||
        !CheckOutputPath(request.keyframes, false, error) ||
        !CheckOutputPath(request.json, false, error) ||
        !CheckOutputPath(request.overlay, true, error)) {
        progress.Finish();
        std::fprintf(err, "%s: %s\n", name, error.c_str());
        return kExitBadInput;
    }
    if (sequence.numbered) {
        progress.Say("frames " + std::to_string(sequence.frames.front().number) + " to " +
                     std::to_string(sequence.frames.back().number) +
                     " are composition frames 0 to " + std::to_string(sequence.frames.size() - 1));
    }
    for (const FrameGap& gap : sequence.gaps) {
        progress.Say("warning: " + DescribeGap(gap) +
                     "; the composition keeps its length and the gap gets no keys");
    }
    if (!request.overlay.empty()) {
        std::error_code ec;
        fs::create_directories(request.overlay, ec);
        if (ec) {
            std::fprintf(err, "%s: %s: cannot create the folder: %s\n", name,
                         QuotePath(request.overlay).c_str(), ec.message().c_str());
            return kExitBadInput;
        }
    }

    // Freed frame buffers stay with the process, as in a long-running host: otherwise every
    // frame's buffers are fresh pages, and faulting them in costs about as much as decoding.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());

    TrackRunResult result;
    bool written = true;
    {
        InterruptScope interrupts;
        std::optional<OverlayWriter> overlays;
        if (!request.overlay.empty()) overlays.emplace();
        int frameCount = static_cast<int>(paths.size());
        bool told = false;
        // Once per run, as soon as the progress sees it: what a Ctrl-C still lets finish.
        auto tellInterrupt = [&](int frame) {
            if (told || !gInterrupted.load()) return;
            told = true;
            std::string rest = "the keys tracked so far";
            if (!request.json.empty()) rest += ", the JSON";
            if (overlays) rest += ", the overlays of all " + std::to_string(frameCount) + " frames";
            progress.Say("Ctrl-C: finishing frame " + std::to_string(frame) + ", then writing " +
                         rest + "; Ctrl-C again ends at once");
        };
        TrackHooks hooks;
        hooks.cancelRequested = &gInterrupted;
        hooks.onProgress = [&](int done, int total) {
            if (request.cancelAfter > 0 && done == request.cancelAfter) std::raise(SIGINT);
            tellInterrupt(done);
            progress.Update("frame", done, total);
        };
        if (overlays) {
            hooks.onFrameDone = [&](int frame, FrameBuffer picture, const TrackRunResult& sofar) {
                // After the run the remaining overlays are a phase of their own.
                tellInterrupt(frame + 1);
                if (sofar.seconds > 0) progress.Update("writing overlay", frame + 1, frameCount);
                QueueOverlay(*overlays, request.overlay, scene, sofar, frame, std::move(picture));
            };
        }
        result = RunTrackSession(scene, hooks);
        if (overlays && !overlays->Finish(error)) {
            progress.Finish();
            std::fprintf(err, "%s: %s\n", name, error.c_str());
            written = false;
        }
        progress.Finish();
    }
    ReportMessages(result, err, name);
    for (const std::string& failure : result.readErrors) {
        std::fprintf(err, "%s: %s; the frame was not tracked\n", name, failure.c_str());
    }

    if (!request.keyframes.empty() &&
        !WriteTextAtomically(request.keyframes, FormatKeyframeData(scene, result), error)) {
        std::fprintf(err, "%s: %s: %s\n", name, QuotePath(request.keyframes).c_str(),
                     error.c_str());
        written = false;
    }
    if (!request.json.empty() &&
        !WriteTextAtomically(request.json, FormatTrackJson(scene, result), error)) {
        std::fprintf(err, "%s: %s: %s\n", name, QuotePath(request.json).c_str(), error.c_str());
        written = false;
    }

    const int analysed = std::max(1, result.progressUpdates - (result.canceled ? 1 : 0));
    std::fprintf(out, "tracked %d of %d frames in %.2f s (%.1f ms per frame)%s\n",
                 result.trackedFrames, result.frameCount, result.seconds,
                 1000.0 * result.seconds / analysed, result.canceled ? "; canceled" : "");
    if (resultOut != nullptr) *resultOut = result;

    if (!written || !result.readErrors.empty()) return kExitBadInput;
    if (result.canceled) return kExitCanceled;
    if (result.trackedFrames == 0) {
        std::fprintf(err, "%s: no frame was tracked\n", name);
        return kExitBadInput;
    }
    return kExitOk;
}

}  // namespace tfx
