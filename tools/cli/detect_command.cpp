/*
 * Runs the core's track loop over PNG frames named on the command line and prints one JSON line
 * for each frame the detector reached. The options are the settings listed in kCornerOptions, with
 * ranges and defaults from the settings table, and they become the loop's settings. DetectSource
 * hands the loop each frame in turn and reports unreadable ones, returning them empty. DetectSink
 * formats each line with FormatDetectLine and records write failures, and DetectProgress stops the
 * loop once a write fails. Both keep a reference to the expanded input list, which must outlive
 * the run.
 */
#include "tools/cli/detect_command.h"

#include <cstdint>
#include <iterator>

#include "core/detect/geometry.h"
#include "core/settings_table.h"
#include "core/track/track_loop.h"
#include "tools/io/cli_options.h"
#include "tools/io/json_out.h"
#include "tools/io/sequence_input.h"
#include "tools/track/frame_reader.h"

namespace tfx {
namespace {

// The settings the track loop reads, as `tetrafix track` names them; ranges and defaults come
// from the plug-in's settings table.
struct CornerOption {
    const char* name;
    SettingIndex index;
};

// This order is the order of the usage text and of the values array in RunDetectCommand.
constexpr CornerOption kCornerOptions[] = {
    {"--target-shape", kTargetShapeSetting},
    {"--alpha-threshold", kAlphaThresholdSetting},
    {"--tracking-mode", kTrackingModeSetting},
    {"--subpixel-corners", kSubpixelCornersSetting},
};

std::string Usage() {
    std::string text = "usage: tetrafix detect";
    std::string defaults = "Defaults, the plug-in's:";
    size_t usageLine = 0;
    size_t defaultsLine = 0;
    // Each word starts with a space: on a new line it gives way to the indent.
    const auto add = [](std::string& to, size_t& lineStart, const std::string& word,
                        const char* indent) {
        // The line's length includes its indent; a word that would take it past 92 characters
        // starts a new line. lineStart then points just past the newline, and the word drops its
        // leading space.
        if (to.size() - lineStart + word.size() <= 92) {
            to += word;
            return;
        }
        lineStart = to.size() + 1;
        to += std::string("\n") + indent + word.substr(1);
    };
    for (const CornerOption& option : kCornerOptions) {
        const SettingSpec& spec = kSettingSpecs[option.index];
        // A setting with two values, such as 0 and 1, shows as 0|1; any wider range shows as
        // min..max.
        const std::string range =
            spec.maximum - spec.minimum == 1
                ? std::to_string(spec.minimum) + "|" + std::to_string(spec.maximum)
                : std::to_string(spec.minimum) + ".." + std::to_string(spec.maximum);
        add(text, usageLine, std::string(" [") + option.name + " " + range + "]",
            "                       ");
        // The last default ends the sentence with a full stop, the others with a comma.
        const bool last = &option == &kCornerOptions[std::size(kCornerOptions) - 1];
        add(defaults, defaultsLine,
            std::string(" ") + option.name + " " + std::to_string(spec.defaultValue) +
                (last ? "." : ","),
            "");
    }
    add(text, usageLine, " FRAME.png|FOLDER...", "                       ");
    return text +
           "\nPrints one JSON line per frame: the detector's corners and the same corners in "
           "the order\nkept across the frames. A folder gives its PNG files in name order.\n" +
           defaults +
           "\nWith --subpixel-corners 1 a frame's line also gives its \"subpixel\" outcome: "
           "\"refined\",\nor why the frame kept its pixel-level corners.\n";
}

// A short write counts as a failure; callers only record it.
bool WriteAll(std::FILE* out, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

// The frames as the command line names them, decoded ahead of the loop. A frame that cannot be
// read is said on stderr in its place and comes back empty, so that the corner order and the
// fit's hint carry over it to the next frame.
class DetectSource final : public FrameSource {
public:
    // The reader gets only the paths that expanded without error, so it yields them in the order
    // they hold in inputs_.
    DetectSource(const std::vector<FrameInput>& inputs, std::FILE* err)
        : inputs_(inputs), err_(err), reader_(ReadablePaths(inputs), 0, 0) {}

    // Indices must come in increasing order, once each: the reader only steps forward. An input
    // with an error is reported without calling Next, which keeps the reader aligned with inputs_.
    // A negative index from the reader is reported as not read.
    FrameFetch Fetch(int32_t index, const RationalTime&) override {
        const FrameInput& input = inputs_[static_cast<size_t>(index)];
        std::string error;
        if (!input.error.empty()) {
            error = QuotePath(input.path) + ": " + input.error;
        } else {
            current_ = reader_.Next();
            error = current_.index < 0 ? QuotePath(input.path) + ": not read" : current_.error;
        }
        FrameFetch fetch;
        if (!error.empty()) {
            std::fprintf(err_, "tetrafix detect: %s\n", error.c_str());
            failed_ = true;
            // The fetch stays default, so the loop gets no pixels for this frame, and failed_
            // later turns the exit status into kExitBadInput.
            return fetch;
        }
        const FrameBuffer& frame = current_.frame;
        fetch.status = FetchStatus::kFrame;
        // The view points into current_'s pixels and stays valid only until Release recycles them.
        fetch.view = FrameView{frame.pixels.data(), frame.width, frame.height, frame.rowBytes};
        return fetch;
    }

    int32_t Release() override {
        // The buffer goes back to the reader for reuse, and current_ is emptied before the next
        // Fetch.
        reader_.Recycle(std::move(current_.frame));
        current_ = DecodedFrame{};
        return 0;
    }

    bool failed() const { return failed_; }

private:
    static std::vector<std::string> ReadablePaths(const std::vector<FrameInput>& inputs) {
        std::vector<std::string> paths;
        for (const FrameInput& input : inputs) {
            if (input.error.empty()) paths.push_back(input.path);
        }
        return paths;
    }

    const std::vector<FrameInput>& inputs_;
    std::FILE* err_;
    FrameReader reader_;
    DecodedFrame current_;
    bool failed_ = false;
};

// One line per frame that reached the detector.
class DetectSink final : public CornerSink {
public:
    DetectSink(const std::vector<FrameInput>& inputs, bool subpixel, std::FILE* out)
        : inputs_(inputs), subpixel_(subpixel), out_(out) {}

    void OnFrame(const FrameReport& report) override {
        // Frames that gave no pixels or were not processed get no line.
        if (report.status == FrameStatus::kEmpty || report.status == FrameStatus::kInactive) {
            return;
        }
        DetectorResult detected{};
        double orderedX[kCornerCount];
        double orderedY[kCornerCount];
        // Only a tracked frame has corners; on any other status the detector result stays all
        // zeros with found 0, and no ordered corners are passed.
        const bool found = report.status == FrameStatus::kTracked;
        const char* subpixel = nullptr;
        if (found) {
            // Continuity only turns the detector's order, so the detector's own rule gives it
            // back: UL, UR, LR, LL by the corners' angles about their mean.
            Quadrilateral quad;
            for (int k = 0; k < kCornerCount; ++k) {
                quad.p[k] = report.corners.p[k];
                orderedX[k] = report.corners.p[k].x;
                orderedY[k] = report.corners.p[k].y;
            }
            OrderCorners(quad);
            for (int k = 0; k < kCornerCount; ++k) {
                detected.x[k] = quad.p[k].x;
                detected.y[k] = quad.p[k].y;
            }
            detected.found = 1;
            if (subpixel_ && report.subpixelTried) subpixel = SubpixelOutcomeText(report.subpixel);
        }
        // ret is 1 only when the frame was searched and no corners were found; it is 0 otherwise.
        const int ret = report.status == FrameStatus::kNoCorners ? 1 : 0;
        const std::string line =
            FormatDetectLine(inputs_[static_cast<size_t>(report.index)].path, ret, detected,
                             found ? orderedX : nullptr, found ? orderedY : nullptr, subpixel);
        if (!WriteAll(out_, line)) writeFailed_ = true;
    }

    bool writeFailed() const { return writeFailed_; }

private:
    const std::vector<FrameInput>& inputs_;
    const bool subpixel_;
    std::FILE* out_;
    bool writeFailed_ = false;
};

// No dialog: the run stops only when the output cannot take its lines.
class DetectProgress final : public TrackProgress {
public:
    explicit DetectProgress(const DetectSink& sink) : sink_(sink) {}
    bool Update(int32_t, int32_t) override { return !sink_.writeFailed(); }

private:
    const DetectSink& sink_;
};

}  // namespace

// Fields come in a fixed order. The ordered arrays get 4 numbers only when both pointers are given
// and none otherwise, and the subpixel field is left out entirely when it is null.
std::string FormatDetectLine(std::string_view frame, int ret, const DetectorResult& result,
                             const double* orderedX, const double* orderedY, const char* subpixel) {
    std::string line = "{\"frame\": ";
    AppendJsonString(line, frame);
    line += ", \"ret\": " + std::to_string(ret);
    line += ", \"found\": " + std::to_string(static_cast<int>(result.found));
    line += ", \"x\": ";
    AppendJsonNumberArray(line, result.x, 4);
    line += ", \"y\": ";
    AppendJsonNumberArray(line, result.y, 4);
    const size_t orderedCount = (orderedX && orderedY) ? 4 : 0;
    line += ", \"ordered_x\": ";
    AppendJsonNumberArray(line, orderedX, orderedCount);
    line += ", \"ordered_y\": ";
    AppendJsonNumberArray(line, orderedY, orderedCount);
    if (subpixel != nullptr) {
        line += ", \"subpixel\": ";
        AppendJsonString(line, subpixel);
    }
    line += "}\n";
    return line;
}

int RunDetectCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") {
            std::fputs(Usage().c_str(), out);
            return kExitOk;
        }
    }
    // Each value starts at its setting's default, and the parser may overwrite it within that
    // setting's own range.
    int32_t values[std::size(kCornerOptions)];
    std::vector<IntOption> options;
    for (size_t i = 0; i < std::size(kCornerOptions); ++i) {
        const SettingSpec& spec = kSettingSpecs[kCornerOptions[i].index];
        values[i] = spec.defaultValue;
        options.push_back({kCornerOptions[i].name, spec.minimum, spec.maximum, &values[i]});
    }
    std::vector<std::string> paths;
    std::string error;
    if (!ParseCommandLine(args, options, paths, error)) {
        std::fprintf(err, "tetrafix detect: %s\n%s", error.c_str(), Usage().c_str());
        return kExitUsage;
    }
    if (paths.empty()) {
        std::fprintf(err, "tetrafix detect: no frames given\n%s", Usage().c_str());
        return kExitUsage;
    }

    // One tracking run over every frame of this call: the fit's hint and the corner order start
    // from zero and carry over frames without corners, as in the plug-in's Track command.
    TrackSettings settings;
    for (size_t i = 0; i < std::size(kCornerOptions); ++i) {
        SetSetting(settings, kCornerOptions[i].index, values[i]);
    }
    const TrackLoopSettings loop = LoopSettingsFrom(settings);
    // A folder expands to its PNG files in name order. Each input keeps its own error, so
    // range.count also counts inputs that cannot be read, and the source reports them in their
    // place.
    const std::vector<FrameInput> inputs = ExpandFrameInputs(paths);
    FrameRange range;
    range.count = static_cast<int32_t>(inputs.size());

    DetectSource source(inputs, err);
    DetectSink sink(inputs, loop.subpixelCorners, out);
    DetectProgress progress(sink);
    RunTrackLoop(loop, range, source, sink, progress);
    // A write or flush failure is checked first and gives kExitBadInput even when every frame was
    // read.
    if (sink.writeFailed() || std::fflush(out) != 0) {
        std::fprintf(err, "tetrafix detect: cannot write the output\n");
        return kExitBadInput;
    }
    return source.failed() ? kExitBadInput : kExitOk;
}

}  // namespace tfx
