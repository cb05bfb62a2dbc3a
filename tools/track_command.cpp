/*
 * Implements the track command: it turns the arguments into a Request, lists the PNG sequence, and
 * checks every frame header, the pin layer and every output path before any frame is tracked, so
 * bad input stops the command before anything is written. It then runs the simulated host's track
 * session with hooks that report progress, collect each frame's foreground regions and queue each
 * frame's overlay. After the run it writes the keyframe text and the JSON and picks the exit code.
 * A SIGINT handler sets one shared atomic flag, which the session receives as its cancel flag.
 * Suspect verdicts are worked out twice: frame by frame during the run for the overlays, and over
 * the finished result for the summary, the JSON and --strict.
 */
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
#include <set>
#include <system_error>

#include "atomic_file.h"
#include "cli_options.h"
#include "core/detect/detector.h"
#include "core/settings_table.h"
#include "keyframe_text.h"
#include "output_paths.h"
#include "overlay.h"
#include "overlay_writer.h"
#include "png_io.h"
#include "sequence_input.h"
#include "frame_warnings.h"
#include "track_export.h"

namespace tfx {
namespace {

namespace fs = std::filesystem;

// Usage() puts the rows of the settings table between this head and kUsageTail.
constexpr const char* kUsageHead =
    "usage: tetrafix track [options] FOLDER|PATTERN\n"
    "Runs the plug-in's Track command on a PNG sequence (a folder, or a pattern such as\n"
    "frames/f_%04d.png; frames are numbered by their file names) inside the simulated host.\n"
    "  --keyframes FILE|DIR/   After Effects keyframe text: one file with every block, or a\n"
    "                          folder with a paste-ready file per null and one for the pin\n"
    "  --json FILE             corners by frame, skipped and suspect frames, the messages\n"
    "                          (- is standard output, for --json or --keyframes)\n"
    "  --overlay DIR           one PNG per frame with the tracked quadrilateral drawn on it\n"
    "  --fps N                 frames per second (default 30)\n"
    "  --pin-layer WxH|FILE    layer B for the CC Power Pin: a solid, or a PNG\n"
    "  --lang en|ja            language of the plug-in's messages\n"
    "  --start N               the sequence's first frame number (default: the first found)\n"
    "  --strict                exit 3 when a frame is suspect (exit 0 otherwise)\n"
    "  --version               print the version\n"
    "Settings, as in the host's preferences (out-of-range values are clamped):\n";

constexpr const char* kUsageTail =
    "Ctrl-C cancels as the host's Cancel button does: the keys written so far are exported.\n";

// The upper bound for each side of a --pin-layer size, checked by ParseSize and quoted in
// LoadPinLayer's error message.
constexpr int32_t kMaxLayerSide = 30000;

// Links a command-line option to its entry in kSettingSpecs, so the range, the default and the
// preference key stay in one table.
struct SettingOption {
    const char* option;
    size_t index;         // into kSettingSpecs, which holds the range and the default
    const char* meaning;  // one line of help
};

// This order is the order of the help rows, and it is the list that both TakeOption and
// ParseRequest's known() search.
constexpr SettingOption kSettings[] = {
    {"--target-shape", kTargetShapeSetting, "0 the outline's fitted shape, 1 the row extents"},
    {"--alpha-threshold", kAlphaThresholdSetting, "alpha from which a pixel is foreground"},
    {"--analyze-range", kAnalyzeRangeSetting, "0 every frame, 1 the work area, 2 the current one"},
    {"--tracking-mode", kTrackingModeSetting, "corner names kept by 0 the centroid, 1 a rigid fit"},
    {"--create-corner-nulls", kCreateCornerNullsSetting, "1 makes and keys four corner nulls"},
    {"--power-pin-orientation", kPowerPinOrientationSetting,
     "turns which corner drives which pin corner"},
    {"--swap-ab", kSwapABSetting, "1 tracks the second layer and pins the first"},
    {"--subpixel-corners", kSubpixelCornersSetting,
     "1 puts the corners on the alpha's edge to a fraction of a pixel"},
};

// Each setting row shows its option, its range and its default from kSettingSpecs; for example, a
// spec with minimum 0 and maximum 2 gets "0..2" in the range column.
std::string Usage() {
    std::string text = kUsageHead;
    for (const SettingOption& setting : kSettings) {
        const SettingSpec& spec = kSettingSpecs[setting.index];
        char range[64];
        std::snprintf(range, sizeof range, "%d..%d", spec.minimum, spec.maximum);
        char line[200];
        // snprintf cuts a row longer than 199 characters rather than overrunning the buffer; the
        // option and range columns are padded to 24 and 9 characters.
        std::snprintf(line, sizeof line, "  %-24s %-9s %s (default %d)\n", setting.option, range,
                      setting.meaning, spec.defaultValue);
        text += line;
    }
    return text + kUsageTail;
}

// Lock-free, so the signal handler may set it.
std::atomic<bool> gInterrupted{false};
// A lock-free atomic has no lock that the interrupted code could be holding, so storing to it from
// OnInterrupt cannot block.
static_assert(std::atomic<bool>::is_always_lock_free);

// A second Ctrl-C ends the program at once, as the default action does, but removes the
// temporary files of the outputs in work first.
extern "C" void OnInterrupt(int) {
    // exchange returns the earlier value: the first SIGINT only sets the flag and leaves
    // cancelling to the session, and only a SIGINT that finds the flag already set goes on.
    if (!gInterrupted.exchange(true)) return;
    RemoveTemporaryFilesFromSignal();
    // Restoring the default action and raising again ends the process by SIGINT itself, so the
    // parent sees a death by signal rather than an ordinary exit status.
    signal(SIGINT, SIG_DFL);
    raise(SIGINT);
}

// Ctrl-C cancels the run; a second one ends the program.
class InterruptScope {
public:
    // Clearing the flag stops a Ctrl-C from an earlier run in the same process from cancelling
    // this one at once.
    InterruptScope() {
        gInterrupted.store(false);
        struct sigaction action {};
        action.sa_handler = &OnInterrupt;
        sigemptyset(&action.sa_mask);
        // Without SA_RESTART, a blocking system call that the signal interrupts fails with EINTR
        // instead of being restarted.
        action.sa_flags = 0;
        // The destructor restores only a disposition that this constructor actually replaced.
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

// from_chars does not accept a leading '+', so one is removed first. The whole text must be
// consumed and fit in 64 bits: "+12" gives 12, while "12a", "" and a number that overflows are
// rejected.
bool ParseWhole(const std::string& text, int64_t& value) {
    std::string_view view(text);
    if (!view.empty() && view.front() == '+') view.remove_prefix(1);
    const auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), value);
    return !view.empty() && ec == std::errc{} && end == view.data() + view.size();
}

// Splits at the first lowercase 'x', and every other character must be a digit, so signs, spaces
// and a second 'x' are rejected. For example, "1920x1080" gives 1920 and 1080, while "1x2x3" and
// "0x10" fail. Each side must be from 1 to kMaxLayerSide.
bool ParseSize(const std::string& text, int32_t& width, int32_t& height) {
    const size_t x = text.find('x');
    // x == 0 means that no width comes before the x, and x + 1 >= size means that no height comes
    // after it.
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

// The command line once parsed; nothing in it is checked against the file system yet.
struct Request {
    std::string source;
    std::string keyframes;
    std::string json;
    std::string overlay;
    std::string pinLayer;
    double fps = 30;
    std::string lang;
    long cancelAfter = 0;  // for tests: acts as Ctrl-C once this many frames have been started
    // kNoStart leaves the choice of the first frame number to ListSequenceFrames.
    long start = kNoStart;
    // One entry per preference key, holding the value as given (limited to 32 bits); TakeSetting
    // keeps this rule when an option is repeated.
    std::vector<std::pair<std::string, std::string>> prefs;
    // These three hold the clamped values that the command itself uses (region search, overlay
    // offsets), while prefs carry the raw values on to the plug-in.
    int32_t alphaThreshold = kSettingSpecs[kAlphaThresholdSetting].defaultValue;
    int32_t analyzeRange = kSettingSpecs[kAnalyzeRangeSetting].defaultValue;
    bool swapAB = false;
    bool strict = false;
};

// A setting as the plug-in will read it; the clamp is reported, the value still goes into the
// preferences as given (within 32 bits) so that the plug-in does its own clamping.
bool TakeSetting(const SettingOption& setting, const std::string& text, Request& request,
                 std::string& error, std::FILE* err, const char* name) {
    // A value outside 32 bits, such as 5000000000, is stored as 2147483647. The warning compares
    // what ClampSetting gives with the value as typed, so both an out-of-range setting and a
    // number too big for 32 bits are reported.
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
    // A repeated option overwrites the existing entry, so the last occurrence wins and the key
    // appears only once in prefs.
    for (auto& pref : request.prefs) {
        if (pref.first == spec.key) pref.second = std::to_string(stored);
    }
    if (std::none_of(request.prefs.begin(), request.prefs.end(),
                     [&](const auto& pref) { return pref.first == spec.key; })) {
        request.prefs.emplace_back(spec.key, std::to_string(stored));
    }
    // The request keeps the clamped value here, unlike prefs, because this command acts on it
    // directly.
    if (setting.index == kAlphaThresholdSetting)
        request.alphaThreshold = static_cast<int32_t>(used);
    if (setting.index == kAnalyzeRangeSetting) request.analyzeRange = static_cast<int32_t>(used);
    if (setting.index == kSwapABSetting) request.swapAB = used != 0;
    return true;
}

bool TakeOption(const std::string& option, const std::string& value, Request& request,
                std::string& message, std::FILE* err, const char* name) {
    // Setting options are tried first; an option that matches neither the settings nor the chain
    // below is accepted and changes nothing.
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
        // The whole text must parse. !(fps > 0) also rejects NaN, "inf" fails the check against
        // 1000, and the lround test rejects rates that round to under a thousandth, such as
        // 0.0004, which gives 0.4 and rounds to 0.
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
        // The range is 0 to 999999999, and the value is stored as long in Request::start.
        if (!ParseWhole(value, number) || number < 0 || number > 999999999) {
            message = "--start takes a frame number from 0 to 999999999, not " + QuotePath(value);
            return false;
        }
        request.start = static_cast<long>(number);
    } else if (option == "--cancel-after") {
        int64_t frames = 0;
        // A test-only option: it is in kOtherOptions but has no row in the usage text.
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
    // --strict is the only option without a value. Once "--" has been seen, nothing is taken out,
    // so a later "--strict" reaches SplitCommandLine as an ordinary argument, and the "--" itself
    // is passed on too.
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
    // Options without a value are taken out first.
    std::vector<std::string> valued;
    bool ended = false;
    for (const std::string& arg : args) {
        ended = ended || arg == "--";
        if (!ended && arg == "--strict") {
            request.strict = true;
        } else {
            valued.push_back(arg);
        }
    }
    if (!SplitCommandLine(valued, known, take, positional, error)) return false;
    // Exactly one source is allowed; the message says whether none or several were given.
    if (positional.size() != 1) {
        error = positional.empty() ? "no frames given" : "give one folder or pattern of frames";
        return false;
    }
    request.source = positional[0];
    // The two texts would be mixed into one stream, and the summary line would then have nowhere
    // to go but stderr.
    if (IsStandardOutput(request.keyframes) && IsStandardOutput(request.json)) {
        error = "--keyframes and --json cannot both go to standard output";
        return false;
    }
    if (IsStandardOutput(request.overlay)) {
        error = "--overlay takes a folder; - (standard output) is for --keyframes and --json";
        return false;
    }
    return true;
}

// Every frame's header is checked before the run: a bad frame stops everything before any
// output, and no frame is decoded twice.
bool CheckFrames(const std::vector<std::string>& paths, TrackScene& scene, std::string& error,
                 const std::function<void(int, int)>& progress) {
    // Reads only the PNG headers. An empty path is a gap in the numbering: it still counts as a
    // progress step but is not read. The first real frame fixes scene.width and scene.height, and
    // every later frame must match it. For example, with paths a, "", c, progress gets (1,3),
    // (2,3), (3,3), and c is compared with a.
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
    // Assigned only once every header has passed; the empty entries are kept, so an index into
    // framePaths is a composition frame.
    scene.framePaths = paths;
    return true;
}

// Digits and an x, as a size is written: not taken for a file name when no such file exists.
bool LooksLikeSize(const std::string& text) {
    // Looser than ParseSize: x, X or * can separate, and spaces and signs are allowed. Inputs such
    // as "1920X1080" or "-5x10" therefore get the size-format message instead of a PNG read error.
    // At least one digit is needed, so "x" alone is not a size.
    const size_t x = text.find_first_of("xX*");
    if (x == std::string::npos) return false;
    bool digit = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            digit = true;
        } else if (i != x && text[i] != ' ' && text[i] != '-' && text[i] != '+') {
            return false;
        }
    }
    return digit;
}

bool LoadPinLayer(const std::string& spec, TrackScene& scene, std::string& error) {
    // An empty spec means no --pin-layer, and the scene keeps its pin fields as they were.
    if (spec.empty()) return true;
    // ParseSize is tried before any file lookup, so an existing file called "1920x1080" is read as
    // a size.
    if (ParseSize(spec, scene.pinWidth, scene.pinHeight)) {
        // The product is taken in 64 bits before it is compared with kMaxDetectPixels; at the
        // maximum, 30000 by 30000, that is 900000000 pixels.
        if (static_cast<int64_t>(scene.pinWidth) * scene.pinHeight > kMaxDetectPixels) {
            error = "--pin-layer " + spec + " is too large";
            return false;
        }
        return true;
    }
    std::error_code ec;
    // The error_code overload does not throw; a failed lookup counts as "does not exist", so the
    // size message is shown.
    if (LooksLikeSize(spec) && !fs::exists(spec, ec)) {
        error = "--pin-layer " + QuotePath(spec) +
                ": not a size; give a width and a height from 1 to " +
                std::to_string(kMaxLayerSide) + " such as 1920x1080, or a PNG file";
        return false;
    }
    std::string reason;
    if (!ReadPngFrame(spec, scene.pinImage, reason)) {
        error = "--pin-layer " + QuotePath(spec) + ": " + reason +
                " (give a PNG file or a size such as 1920x1080)";
        return false;
    }
    // For a PNG pin layer, the layer size comes from the decoded image; pinImage.pixels is left
    // empty only in the WxH case, and CheckRequestOutputs relies on that.
    scene.pinWidth = scene.pinImage.width;
    scene.pinHeight = scene.pinImage.height;
    return true;
}

// One line of progress on stderr for each phase (checking, tracking, writing overlays).
class ProgressDisplay {
public:
    // Whether err is a terminal is decided once here: a terminal gets a bar redrawn in place,
    // anything else gets occasional log lines.
    ProgressDisplay(std::FILE* err, const char* name)
        : err_(err), name_(name), terminal_(isatty(fileno(err)) == 1) {}

    // Step n of a phase comes before item n is worked on: n - 1 are done.
    void Update(const char* what, int done, int total) {
        // A new phase is detected by pointer, not by text, so each phase must pass the same string
        // literal. startDone_ = done - 1 makes the rate count only items finished in this phase.
        // For example, a phase starting at done 1 reaching done 11 after 5 s has finished 10 items
        // at 2/s, and with a total of 100, left = 90 / 2 + 0.5, rounded down to 45, so it shows
        // "0:45 left".
        const auto now = std::chrono::steady_clock::now();
        if (what != what_) {
            Finish();
            what_ = what;
            start_ = now;
            startDone_ = done - 1;
        }
        // done may be 0, which would otherwise give -1 finished.
        const int finished = std::max(0, done - 1);
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const int counted = finished - startDone_;
        const double rate = seconds > 0 && counted > 0 ? counted / seconds : 0;
        // -1 stands for "unknown"; with no rate, the timing text stays empty, so -1 is never
        // printed.
        const int left = rate > 0 ? static_cast<int>((total - finished) / rate + 0.5) : -1;
        char timing[64] = "";
        if (rate > 0) {
            std::snprintf(timing, sizeof timing, "  %.1f/s  %d:%02d left", rate, left / 60,
                          left % 60);
        }
        if (terminal_) {
            constexpr int kWidth = 30;
            // For example, 50 of 100 finished fills 15 of the 30 cells with '#'; the rest are '.'.
            const int filled = total > 0 ? kWidth * finished / total : 0;
            std::string bar(static_cast<size_t>(filled), '#');
            bar.resize(kWidth, '.');
            // \r goes back to the start of the line, and the ANSI sequence ESC [ K clears whatever
            // a longer earlier line left to the right.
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
        // Resetting what_ makes the next Update start a new phase, with its rate counted from that
        // call.
        Finish();
        std::fprintf(err_, "%s: %s\n", name_, text.c_str());
        what_ = nullptr;
    }

    void Finish() {
        // The newline is printed only when a bar is on the current line, so repeated calls to
        // Finish add no blank lines.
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
    // The four corner nulls are used only when every one has a key at this frame. Otherwise the
    // pin's four values are moved by the offset that centres layer B in the composition, and a
    // single missing pin key gives no quad. For example, a 1920x1080 composition with a 1280x720
    // layer B gives dx 320 and dy 180.
    OverlayQuad quad{};
    bool complete = true;
    for (size_t k = 0; k < 4 && complete; ++k) {
        const auto it = result.nulls[k].values.find(frame);
        complete = it != result.nulls[k].values.end();
        if (complete) quad[k] = it->second;
    }
    if (complete) return quad;
    // With SwapAB and a pin layer, layer B is taken to be the footage's size, so the offset is 0.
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

// Only ASCII a-z is changed; all other bytes, including UTF-8 text, pass through unchanged.
std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Drawn and written on the writer's thread, through a link to its target; the picture is
// moved there, the result read now.
void QueueOverlay(OverlayWriter& writer, const std::string& dir, const TrackRunResult& result,
                  int frame, FrameBuffer picture, const std::optional<OverlayQuad>& quad,
                  const std::vector<SuspectNote>& notes) {
    // The caption is "FRAME n", plus " - " and the skip reason in capitals when there is one.
    // result.skipped must have an entry for this frame.
    std::string caption = "FRAME " + std::to_string(frame);
    const std::string& why = result.skipped[static_cast<size_t>(frame)];
    if (!why.empty()) caption += " - " + Upper(why);
    std::vector<std::string> warnings;
    for (const SuspectNote& note : notes) warnings.push_back(Upper(note.reason));
    // Once the picture is in a shared_ptr, every copy of the closure shares one buffer, and the
    // buffer lives until the last copy is gone.
    auto shared = std::make_shared<FrameBuffer>(std::move(picture));
    const std::string path = (fs::path(dir) / OverlayFileName(frame)).string();
    // The caption, the quad and the warnings are captured by value, so the drawing does not depend
    // on the result or the notes after this call returns.
    writer.Add(WriteTarget(path), [shared, quad, caption, warnings] {
        return DrawOverlay(*shared, quad, caption, warnings);
    });
}

// The composition-space quadrilateral of every frame and the frame's regions, judged.
std::vector<std::vector<SuspectNote>> JudgeFrames(
    const TrackScene& scene, const TrackRunResult& result,
    std::vector<std::vector<ForegroundRegion>> regions) {
    // One entry per composition frame, from 0 to frameCount - 1, with nullopt where QuadAt finds
    // no complete quad. The regions are moved in, so the caller's vector is no longer usable
    // afterwards.
    SuspectInput input;
    input.width = scene.width;
    input.height = scene.height;
    for (int i = 0; i < result.frameCount; ++i) input.quads.push_back(QuadAt(scene, result, i));
    input.regions = std::move(regions);
    return FindSuspectFrames(input);
}

// Both a short write and a failed flush count as failure; the message always names standard
// output, the only stream that callers pass in.
bool WriteToStream(std::FILE* stream, const std::string& text, std::string& error) {
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() ||
        std::fflush(stream) != 0) {
        error = "cannot write to standard output";
        return false;
    }
    return true;
}

// The keyframe text into a file, a folder (one file per target) or standard output.
bool WriteKeyframes(const TrackScene& scene, const TrackRunResult& result, const std::string& path,
                    std::FILE* out, std::string& error) {
    // "-" sends the combined text to out; a path that is not a folder gets the same combined text,
    // written through a temporary file.
    if (IsStandardOutput(path)) return WriteToStream(out, FormatKeyframeData(scene, result), error);
    if (!IsFolderPath(path)) {
        if (WriteTextAtomically(WriteTarget(path), FormatKeyframeData(scene, result), error)) {
            return true;
        }
        error = QuotePath(path) + ": " + error;
        return false;
    }
    // In folder mode, the folder is created if needed and each target gets its own file.
    if (!MakeOutputFolder(path, error)) return false;
    std::set<std::string> written;
    for (const KeyframeFile& file : FormatKeyframeFiles(scene, result)) {
        const std::string target = (fs::path(path) / file.name).string();
        // The first failure stops the loop; files written before it stay, and stale files are not
        // removed.
        if (!WriteTextAtomically(WriteTarget(target), file.text, error)) {
            error = QuotePath(target) + ": " + error;
            return false;
        }
        written.insert(file.name);
    }
    // A target without keys this time keeps no file from an earlier run.
    RemoveStaleOutputs(path, &IsKeyframeFileName, written);
    return true;
}

// Everything the run will write, checked before the first frame.
bool CheckRequestOutputs(const Request& request, const TrackScene& scene, std::string& error) {
    // Lists everything the run will read and write: the frames and the PNG pin layer as inputs,
    // the distinct folders holding the frames (a frame with no folder counts as "."), and each
    // output file with the option that names it.
    OutputCheck check;
    std::set<std::string> folders;
    for (const std::string& frame : scene.framePaths) {
        if (frame.empty()) continue;  // a missing number
        check.inputs.push_back(frame);
        const fs::path parent = fs::path(frame).parent_path();
        folders.insert(parent.empty() ? "." : parent.string());
    }
    // A WxH pin layer reads no file, so only a PNG pin layer is counted as an input.
    if (!scene.pinImage.pixels.empty()) check.inputs.push_back(request.pinLayer);
    check.inputFolders.assign(folders.begin(), folders.end());
    if (!request.keyframes.empty() && !IsStandardOutput(request.keyframes)) {
        if (IsFolderPath(request.keyframes)) {
            check.folders.push_back({"--keyframes", request.keyframes, false});
            // In folder mode, every possible keyframe file name is checked, not only the ones this
            // run will write.
            for (const std::string& name : KeyframeFileNames()) {
                check.files.push_back(
                    {"--keyframes", (fs::path(request.keyframes) / name).string()});
            }
        } else {
            check.files.push_back({"--keyframes", request.keyframes});
        }
    }
    if (!request.json.empty() && !IsStandardOutput(request.json)) {
        check.files.push_back({"--json", request.json});
    }
    if (!request.overlay.empty()) {
        check.folders.push_back({"--overlay", request.overlay, true});
        // An overlay name is listed for every composition index, gaps included, because overlays
        // are named by composition frame.
        for (size_t i = 0; i < scene.framePaths.size(); ++i) {
            check.files.push_back(
                {"--overlay",
                 (fs::path(request.overlay) / OverlayFileName(static_cast<int>(i))).string()});
        }
    }
    return CheckOutputs(check, error);
}

// Each plug-in message gets the command's prefix, and its later lines are indented by four spaces:
// "a\nb" prints "name: the plug-in says: a", then "    b".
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
    // --help and --version are looked for before any parsing, so they work next to otherwise bad
    // options; the search stops at "--".
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") {
            std::fputs(Usage().c_str(), out);
            return kExitOk;
        }
        if (arg == "--version") {
            std::fprintf(out, "tetrafix %s\n", TETRAFIX_VERSION);
            return kExitOk;
        }
    }
    Request request;
    std::string error;
    // A usage error prints the message followed by the full usage text, and exits with kExitUsage.
    if (!ParseRequest(args, request, error, err, name)) {
        std::fprintf(err, "%s: %s\n%s", name, error.c_str(), Usage().c_str());
        return kExitUsage;
    }
    // Installed before any output can create a temporary file.
    InstallTemporaryFileCleanup();

    TrackScene scene;
    scene.fps = request.fps;
    scene.prefs = request.prefs;
    // The language override is added after the settings, as one more preference pair.
    if (!request.lang.empty()) scene.prefs.emplace_back("UILangOverride", request.lang);
    scene.alphaThreshold = request.alphaThreshold;
    scene.analyzeRange = request.analyzeRange;
    scene.swapAB = request.swapAB;
    FrameSequence sequence;
    // A failure names the source as given, and nothing has been checked or written yet.
    if (!ListSequenceFrames(request.source, request.start, sequence, error)) {
        std::fprintf(err, "%s: %s: %s\n", name, QuotePath(request.source).c_str(), error.c_str());
        return kExitBadInput;
    }
    std::vector<std::string> paths;
    for (const SequenceFrame& frame : sequence.frames) paths.push_back(frame.path);
    ProgressDisplay progress(err, name);
    auto checking = [&](int done, int total) { progress.Update("checking frame", done, total); };
    // The order matters: CheckFrames sets the scene size and framePaths, which the later checks
    // use, and the short-circuit stops at the first failure with its error.
    if (!CheckFrames(paths, scene, error, checking) ||
        !LoadPinLayer(request.pinLayer, scene, error) ||
        !CheckRequestOutputs(request, scene, error)) {
        progress.Finish();
        std::fprintf(err, "%s: %s\n", name, error.c_str());
        return kExitBadInput;
    }
    // For example, files numbered 101 to 150 are reported as composition frames 0 to 49.
    if (sequence.numbered) {
        progress.Say("frames " + std::to_string(sequence.frames.front().number) + " to " +
                     std::to_string(sequence.frames.back().number) +
                     " are composition frames 0 to " + std::to_string(sequence.frames.size() - 1));
    }
    for (const FrameGap& gap : sequence.gaps) {
        progress.Say("warning: " + DescribeGap(gap) +
                     "; the composition keeps its length and the gap gets no keys");
    }
    // Made before the run, which writes overlays as it goes, and before the other outputs,
    // which may have been put inside it.
    if (!request.overlay.empty() && !MakeOutputFolder(request.overlay, error)) {
        std::fprintf(err, "%s: %s\n", name, error.c_str());
        return kExitBadInput;
    }

    // Freed frame buffers stay with the process, as in a long-running host: otherwise every
    // frame's buffers are fresh pages, and faulting them in costs about as much as decoding.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());

    const bool anyOutput =
        !request.keyframes.empty() || !request.json.empty() || !request.overlay.empty();
    // Data on standard output keeps it to itself.
    std::FILE* report =
        IsStandardOutput(request.keyframes) || IsStandardOutput(request.json) ? err : out;

    TrackRunResult result;
    bool written = true;
    // Ctrl-C stays the cancel while the outputs are written, so that a second one can still
    // remove the temporary files.
    InterruptScope interrupts;
    // Filled on the reader's thread (see TrackHooks::onFrameDecoded).
    std::vector<std::vector<ForegroundRegion>> regions(scene.framePaths.size());
    {
        // Scoped to this block, so the writer and the hooks' references to these locals are
        // finished with before the keys and the JSON are written.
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
            // A real SIGINT is raised, so a test goes through the same handler and cancel path as
            // a Ctrl-C; it fires on the progress call for frame number cancelAfter.
            if (request.cancelAfter > 0 && done == request.cancelAfter) std::raise(SIGINT);
            tellInterrupt(done);
            progress.Update("frame", done, total);
        };
        // With SwapAB the plug-in analyses the other layer, not these frames.
        if (!scene.swapAB) {
            // The threshold captured is the clamped one. An index outside the table is ignored,
            // and a failed allocation leaves that frame's slot empty.
            hooks.onFrameDecoded = [&regions, threshold = scene.alphaThreshold](
                                       int index, const FrameBuffer& rgba) {
                if (index < 0 || static_cast<size_t>(index) >= regions.size()) return;
                try {
                    regions[static_cast<size_t>(index)] =
                        FindForegroundRegions(rgba, threshold, 16, 3);
                } catch (const std::bad_alloc&) {
                    // The frame is still tracked; only this check goes without its regions.
                }
            };
        }
        // Frames come in order, so the judge knows the last tracked frame before each one.
        SuspectJudge judge(scene.width, scene.height);
        if (overlays) {
            // The picture is moved on into the overlay queue, so the frame's pixels are not copied
            // again.
            hooks.onFrameDone = [&](int frame, FrameBuffer picture, const TrackRunResult& sofar) {
                // After the run the remaining overlays are a phase of their own.
                tellInterrupt(frame + 1);
                // While sofar.seconds is still 0, no overlay progress is shown, so the frame phase
                // keeps the bar.
                if (sofar.seconds > 0) progress.Update("writing overlay", frame + 1, frameCount);
                const std::optional<OverlayQuad> quad = QuadAt(scene, sofar, frame);
                // Uses regions[frame] as it stands when this hook runs; an empty slot means the
                // judge sees no regions for the frame.
                const std::vector<SuspectNote> notes =
                    judge.Judge(frame, quad, regions[static_cast<size_t>(frame)]);
                QueueOverlay(*overlays, request.overlay, sofar, frame, std::move(picture), quad,
                             notes);
            };
        }
        // Returns once the session ends, whether it finished or was canceled; queued overlays may
        // still be drawing.
        result = RunTrackSession(scene, hooks);
        // Finish waits for the queued overlays; on failure, stale overlays are left in place and
        // the exit code becomes kExitBadInput.
        if (overlays && !overlays->Finish(error)) {
            progress.Finish();
            std::fprintf(err, "%s: %s\n", name, error.c_str());
            written = false;
        } else if (overlays) {
            // Overlays of an earlier, longer run would pass for frames of this one.
            std::set<std::string> ours;
            // Names for frames 0 to frameCount - 1 are kept; any other overlay name in the folder
            // is removed.
            for (int i = 0; i < result.frameCount; ++i) ours.insert(OverlayFileName(i));
            RemoveStaleOutputs(request.overlay, &IsOverlayFileName, ours);
        }
        progress.Finish();
    }
    ReportMessages(result, err, name);
    for (const std::string& failure : result.readErrors) {
        std::fprintf(err, "%s: %s; the frame was not tracked\n", name, failure.c_str());
    }
    // The verdicts of the finished result, which the overlays saw frame by frame.
    const std::vector<std::vector<SuspectNote>> suspects =
        JudgeFrames(scene, result, std::move(regions));
    // The count returned decides --strict's exit code further down.
    const int suspectFrames = PrintSuspectSummary(suspects, err, name);

    // Written even after a cancel, so the keys tracked up to the cancel are kept.
    if (!request.keyframes.empty() &&
        !WriteKeyframes(scene, result, request.keyframes, out, error)) {
        std::fprintf(err, "%s: %s\n", name, error.c_str());
        written = false;
    }
    if (!request.json.empty()) {
        const std::string json = FormatTrackJson(scene, result, &suspects);
        const bool done = IsStandardOutput(request.json)
                              ? WriteToStream(out, json, error)
                              : WriteTextAtomically(WriteTarget(request.json), json, error);
        if (!done) {
            std::fprintf(err, "%s: %s: %s\n", name, QuotePath(request.json).c_str(), error.c_str());
            written = false;
        }
    }
    // Only a notice: the run still reports its summary and returns its usual exit code.
    if (!anyOutput) {
        std::fprintf(err, "%s: nothing was written: give --keyframes, --json or --overlay\n", name);
    }

    // A canceled run counts one progress update fewer: 10 updates and a cancel give 9 frames for
    // the time per frame. The minimum of 1 prevents a division by zero.
    const int analysed = std::max(1, result.progressUpdates - (result.canceled ? 1 : 0));
    std::fprintf(report, "tracked %d of %d frames in %.2f s (%.1f ms per frame)%s\n",
                 result.trackedFrames, result.frameCount, result.seconds,
                 1000.0 * result.seconds / analysed, result.canceled ? "; canceled" : "");
    if (resultOut != nullptr) *resultOut = result;

    // The exit codes take precedence in this order: a failed write or an unreadable frame first,
    // then a cancel, then no tracked frame, then suspect frames under --strict.
    if (!written || !result.readErrors.empty()) return kExitBadInput;
    if (result.canceled) return kExitCanceled;
    if (result.trackedFrames == 0) {
        std::fprintf(err, "%s: no frame was tracked\n", name);
        return kExitBadInput;
    }
    if (request.strict && suspectFrames > 0) {
        std::fprintf(err, "%s: %d suspect frame%s (--strict)\n", name, suspectFrames,
                     suspectFrames == 1 ? "" : "s");
        return kExitSuspect;
    }
    return kExitOk;
}

}  // namespace tfx
