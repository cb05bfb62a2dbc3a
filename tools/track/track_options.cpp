/*
 * Turns the arguments of `tetrafix track` into a TrackOptions and builds its help text.
 * ParseTrackOptions first takes out `--strict`, then passes the rest to SplitCommandLine, which
 * asks IsKnown whether a name is an option and hands each option with its value to TakeOption.
 * TakeOption either stores the value in a field or, for a setting, goes through TakeSetting, which
 * saturates the number to 32 bits and clamps it to the setting's range the way the plug-in does,
 * adding a note whenever the value changes. After the split, the parser checks for exactly one
 * folder or pattern and for conflicting uses of standard output. TrackUsage writes one help line
 * per entry of kSettingOptions, between the fixed head and tail.
 */
#include "tools/track/track_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

#include "core/detect/detector.h"
#include "core/time/frame_rate.h"
#include "tools/io/cli_options.h"

namespace tfx {
namespace {

constexpr const char* kUsageHead =
    "usage: tetrafix track [options] FOLDER|PATTERN\n"
    "Tracks a PNG sequence as the plug-in's Track command does in the host: the frames are\n"
    "layer A of a composition of their size, one frame per number (a folder, or a pattern such\n"
    "as frames/f_%04d.png; frames are numbered by their file names, 0 to 999,999,999, and\n"
    "down to -999,999,999 for handles before frame 0: shot_-005.png). Frames are PNG files\n"
    "with alpha of at most 67,108,864 pixels (8192 x 8192) each, all of one size.\n"
    "  --keyframes FILE|DIR/   After Effects keyframe text: one file with every block, or a\n"
    "                          folder with a paste-ready file per null and one for the pin\n"
    "  --fill hold|linear      a row for every frame: frames without a track hold the last\n"
    "                          values or take values between their neighbours' (default: none,\n"
    "                          the host interpolates over them)\n"
    "  --json FILE             corners by frame, skipped and suspect frames, the messages\n"
    "                          (- is standard output, for --json or --keyframes)\n"
    "  --overlay DIR           one PNG per tracked frame with the quadrilateral drawn on it\n"
    "  --fps N                 frames per second, above 0 and up to 1000 (default 30)\n"
    "  --pin-layer WxH|FILE    layer B for the CC Power Pin: a solid, or a PNG (sides of 1 to\n"
    "                          30000); centred in the composition; pinned, not tracked\n"
    "  --lang en|ja            language of the plug-in's messages\n"
    "  --start N               the sequence's first frame number (default: the first found)\n"
    "  --strict                exit 3 when a frame is suspect (exit 0 otherwise)\n"
    "  --suspect-tolerance PX  a frame is suspect when a corner may be off by more than PX\n"
    "                          pixels, beyond pixel-level corners' known outward bias; above\n"
    "                          0 and up to 1000 (default 1)\n"
    "  --version               print the version\n"
    "Settings, as in the host's preferences (out-of-range values are clamped):\n";

constexpr const char* kUsageTail =
    "The pin orientation turns the pin's corners in quarter turns: the value divided by -90,\n"
    "truncated (-90 one turn one way, 90 to 179 one the other, 180 two).\n"
    "Ctrl-C cancels as the host's Cancel button does: the keys tracked so far are written.\n";

struct SettingOption {
    const char* option;
    SettingIndex index;   // into kSettingSpecs, which holds the range and the default
    const char* meaning;  // one line of help
};

// The order here is the order of the settings' lines in TrackUsage and the order in which
// FindSetting searches.
constexpr SettingOption kSettingOptions[] = {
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

// Options that take a value but are not settings. The two cancel options are for tests and do not
// appear in the usage text.
constexpr const char* kValueOptions[] = {
    "--keyframes", "--json",  "--overlay", "--pin-layer",    "--lang",
    "--fps",       "--start", "--fill",    "--cancel-after", "--cancel-check-after",
    "--suspect-tolerance"};

// Accepts an optional leading '+' and then only a complete decimal integer that fits in int64:
// "+12" gives 12, while "", "+", " 12", "12x" and values past int64 all fail.
bool ParseWhole(const std::string& text, int64_t& value) {
    std::string_view view(text);
    if (!view.empty() && view.front() == '+') view.remove_prefix(1);
    // std::from_chars does not accept a '+' sign, which is why it is removed above.
    const auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), value);
    return !view.empty() && ec == std::errc{} && end == view.data() + view.size();
}

const SettingOption* FindSetting(const std::string& option) {
    for (const SettingOption& setting : kSettingOptions) {
        if (option == setting.option) return &setting;
    }
    return nullptr;
}

// Tells SplitCommandLine which names are options: `--strict`, every setting, and every option that
// takes a value.
bool IsKnown(const std::string& option) {
    return option == "--strict" || FindSetting(option) != nullptr ||
           std::any_of(std::begin(kValueOptions), std::end(kValueOptions),
                       [&](const char* other) { return option == other; });
}

// The plug-in reads a stored text with strtol, saturating at 32 bits, then clamps.
bool TakeSetting(const SettingOption& setting, const std::string& text, TrackOptions& options,
                 std::vector<std::string>& notes, std::string& error) {
    int64_t value = 0;
    if (!ParseWhole(text, value)) {
        error = std::string(setting.option) + " takes a whole number, not " + QuotePath(text);
        return false;
    }
    // Reading "5000000000" gives 2147483647 here, and ClampSetting then brings that into the
    // setting's own range.
    const int64_t stored = std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                               std::numeric_limits<int32_t>::max());
    const int32_t used = ClampSetting(kSettingSpecs[setting.index], stored);
    // The clamped value is compared with the parsed value, not the 32-bit one, so a value clamped
    // by saturation also gets a note. "+1" equals 1 and gets no note.
    if (used != value) {
        notes.push_back(std::string(setting.option) + " " + text + " is out of range, using " +
                        std::to_string(used));
    }
    SetSetting(options.settings, setting.index, used);
    return true;
}

// The plug-in takes the language from the first two letters of its override, in either case.
bool TakeLanguage(const std::string& value, TrackOptions& options, std::string& error) {
    // substr keeps the whole string when it is shorter than two characters, so "e" fails the check
    // below. "EN-us" is read as en.
    std::string two = value.substr(0, 2);
    // Lowercases ASCII letters only, so the result does not depend on the locale.
    for (char& c : two) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (two != "en" && two != "ja") {
        error = "--lang takes en or ja, not " + QuotePath(value);
        return false;
    }
    options.language = two == "ja" ? kLanguageJapanese : kLanguageEnglish;
    return true;
}

// Returns false with a message in `error` when the value is rejected. A rejected value leaves the
// options unchanged, except for the settings and fields set by earlier options.
bool TakeOption(const std::string& option, const std::string& value, TrackOptions& options,
                std::vector<std::string>& notes, std::string& error) {
    // An empty name would otherwise read as "no output" and the run would write nothing.
    if (value.empty()) {
        error = option + " needs a value";
        return false;
    }
    // `--strict` is only valid without a value; if it arrives here with one, that is an error.
    if (option == "--strict") {
        error = "--strict takes no value";
        return false;
    }
    // Settings are looked up before the named options below, so a setting name never reaches that
    // chain of branches.
    if (const SettingOption* setting = FindSetting(option)) {
        return TakeSetting(*setting, value, options, notes, error);
    }
    if (option == "--keyframes") {
        options.keyframes = value;
    } else if (option == "--json") {
        options.json = value;
    } else if (option == "--overlay") {
        options.overlay = value;
    } else if (option == "--pin-layer") {
        options.pinLayer = value;
    } else if (option == "--lang") {
        return TakeLanguage(value, options, error);
    } else if (option == "--fill") {
        if (value != "hold" && value != "linear") {
            error = "--fill takes hold or linear, not " + QuotePath(value);
            return false;
        }
        options.fill = value == "hold" ? FillMode::kHold : FillMode::kLinear;
    } else if (option == "--fps") {
        // Decimal only: strtod would also take 0x10 (16), 3e1 and " 30".
        std::string_view text(value);
        // As with ParseWhole, the '+' is removed because from_chars rejects it.
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        double fps = 0;
        const auto [end, ec] =
            std::from_chars(text.data(), text.data() + text.size(), fps, std::chars_format::fixed);
        // The allowed characters are digits and '.', so "-5", "1e3" and "inf" are refused even if
        // from_chars could read them.
        const bool decimal = !text.empty() && ec == std::errc{} &&
                             end == text.data() + text.size() &&
                             text.find_first_not_of("0123456789.") == std::string_view::npos;
        if (!decimal || fps > 1000 || !KeepsAThousandth(fps)) {
            error = "--fps takes a number of frames per second above 0 and up to 1000, not " +
                    QuotePath(value);
            return false;
        }
        options.fps = fps;
    } else if (option == "--suspect-tolerance") {
        char* end = nullptr;
        // Unlike `--fps`, strtod here also accepts forms such as "1e-1" or a leading space. The
        // check on `end` rejects any trailing text.
        const double px = std::strtod(value.c_str(), &end);
        // The test !(px > 0) rejects 0, negative values and NaN in one comparison.
        if (end != value.c_str() + value.size() || !(px > 0) || px > 1000) {
            error = "--suspect-tolerance takes a number of pixels above 0 and up to 1000, not " +
                    QuotePath(value);
            return false;
        }
        options.suspectTolerance = px;
    } else if (option == "--start") {
        int64_t number = 0;
        // The range checked is the one the usage text gives for frame numbers, from -999,999,999
        // to 999,999,999.
        if (!ParseWhole(value, number) || number < kMinFrameNumber || number > kMaxFrameNumber) {
            error = "--start takes a frame number from -999999999 to 999999999, not " +
                    QuotePath(value);
            return false;
        }
        options.start = static_cast<long>(number);
    } else if (option == "--cancel-after" || option == "--cancel-check-after") {
        int64_t frames = 0;
        // 0 is refused even though the field's default of 0 means "never", so these options can
        // only switch cancelling on.
        if (!ParseWhole(value, frames) || frames < 1 || frames > 1000000000) {
            error = option + " takes a frame count from 1";
            return false;
        }
        (option == "--cancel-after" ? options.cancelAfter : options.cancelCheckAfter) =
            static_cast<long>(frames);
    }
    return true;
}

}  // namespace

// Gives the text of the option that selects the mode, and "" for kNone or any value outside the
// enum.
const char* FillOption(FillMode fill) {
    switch (fill) {
        case FillMode::kHold:
            return "--fill hold";
        case FillMode::kLinear:
            return "--fill linear";
        case FillMode::kNone:
            break;
    }
    return "";
}

// Returns false at the first problem, leaving `error` set and `options` partly filled.
bool ParseTrackOptions(const std::vector<std::string>& args, TrackOptions& options,
                       std::vector<std::string>& notes, std::string& error) {
    // --strict takes no value: taken out first, so that the splitter sees valued options only.
    std::vector<std::string> valued;
    bool ended = false;
    bool strictSeen = false;
    for (const std::string& arg : args) {
        // From "--" onwards, every argument, including the "--" itself, goes to the splitter
        // unchanged, so a frame folder named "--strict" can still be given after it.
        ended = ended || arg == "--";
        if (ended || arg != "--strict") {
            valued.push_back(arg);
        } else if (strictSeen) {
            error = "--strict is given twice";
            return false;
        } else {
            // Sets both the flag for this loop and options.strict in one assignment.
            strictSeen = options.strict = true;
        }
    }
    std::vector<std::string> positional;
    auto take = [&](const std::string& option, const std::string& value, std::string& message) {
        return TakeOption(option, value, options, notes, message);
    };
    // An error message from TakeOption reaches `error` through the lambda's `message` argument.
    if (!SplitCommandLine(valued, &IsKnown, take, positional, error)) return false;
    // Exactly one folder or pattern is accepted. Zero and several positional arguments get
    // different messages.
    if (positional.size() != 1) {
        error = positional.empty() ? "no frames given" : "give one folder or pattern of frames";
        return false;
    }
    options.source = positional[0];
    // Two outputs both sent to standard output would interleave there, so `-` is accepted for only
    // one of them.
    if (options.keyframes == "-" && options.json == "-") {
        error = "--keyframes and --json cannot both go to standard output";
        return false;
    }
    if (options.overlay == "-") {
        error = "--overlay takes a folder; - (standard output) is for --keyframes and --json";
        return false;
    }
    return true;
}

std::string TrackUsage() {
    std::string text = kUsageHead;
    for (const SettingOption& setting : kSettingOptions) {
        const SettingSpec& spec = kSettingSpecs[setting.index];
        char range[64];
        // The range is shown as "minimum..maximum", for example "0..1" for a two-valued setting.
        std::snprintf(range, sizeof range, "%d..%d", spec.minimum, spec.maximum);
        char line[200];
        // The option name is padded to 24 columns, so the description lines up with the option
        // column of kUsageHead. snprintf cuts off anything past the 200-byte buffer.
        std::snprintf(line, sizeof line, "  %-24s %-9s %s (default %d)\n", setting.option, range,
                      setting.meaning, spec.defaultValue);
        text += line;
    }
    return text + kUsageTail;
}

}  // namespace tfx
