#include "tools/track/track_plan.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "core/detect/detector.h"
#include "core/time/frame_range.h"
#include "core/time/frame_rate.h"
#include "core/track/corner_mapping.h"
#include "core/track/matrix.h"
#include "tools/io/cli_options.h"
#include "tools/io/output_paths.h"
#include "tools/io/png_io.h"
#include "tools/track/keyframe_text.h"

namespace tfx {
namespace {

namespace fs = std::filesystem;

// A side of the solid a size gives, as the host's solid settings allow.
constexpr int32_t kMaxLayerSide = 30000;

std::string SizeText(int32_t width, int32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

bool ParseSide(const std::string& text, int32_t& side) {
    if (text.empty() || text.size() > 9) return false;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > kMaxLayerSide) return false;
    side = static_cast<int32_t>(value);
    return true;
}

bool ParseSize(const std::string& text, int32_t& width, int32_t& height) {
    const size_t x = text.find('x');
    return x != std::string::npos && ParseSide(text.substr(0, x), width) &&
           ParseSide(text.substr(x + 1), height);
}

// Digits and an x, as a size is written: not taken for a file name when no such file exists.
bool LooksLikeSize(const std::string& text) {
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

// 100000000 as 100,000,000.
std::string Grouped(int64_t value) {
    const std::string digits = std::to_string(value);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

// A size for the pin layer, read before anything else: text written like a size is a size or a
// usage error, never a file name, unless such a file exists. False with the reason for a wrong
// size; `isSize` says whether the text was taken as one.
bool ReadPinSize(const std::string& spec, PinLayer& pin, bool& isSize, std::string& error) {
    isSize = false;
    if (spec.empty()) return true;
    if (ParseSize(spec, pin.width, pin.height)) {
        isSize = true;
        const int64_t pixels = static_cast<int64_t>(pin.width) * pin.height;
        if (pixels > kMaxDetectPixels) {
            error = "--pin-layer " + spec + " is too large: " + Grouped(pixels) +
                    " pixels, at most " + Grouped(kMaxDetectPixels) + " (8192 x 8192)";
            return false;
        }
        return true;
    }
    std::error_code ec;
    if (LooksLikeSize(spec) && !fs::exists(spec, ec)) {
        error = "--pin-layer " + QuotePath(spec) +
                ": not a size; give a width and a height from 1 to " +
                std::to_string(kMaxLayerSide) + " such as 1920x1080, or a PNG file";
        return false;
    }
    return true;
}

// Layer B is pinned, not tracked: a file needs only a size, unless SwapAB makes it layer A.
bool LoadPinLayer(const TrackOptions& options, TrackPlan& plan, std::vector<std::string>& notes,
                  std::string& error) {
    const std::string& spec = options.pinLayer;
    if (spec.empty()) return true;
    PinLayer& pin = plan.pin;
    pin.present = true;
    bool isSize = false;
    if (!ReadPinSize(spec, pin, isSize, error)) return false;
    if (isSize) return true;
    std::string reason;
    if (!ReadPngInfo(spec, pin.width, pin.height, reason, kMaxDetectPixels, &pin.fileHasAlpha)) {
        error = "--pin-layer " + QuotePath(spec) + ": " + reason +
                " (give a PNG file or a size such as 1920x1080)";
        return false;
    }
    pin.file = spec;
    if (!pin.fileHasAlpha && options.Setting(kSwapABSetting) == 0) {
        notes.push_back("--pin-layer " + QuotePath(spec) +
                        " has no alpha, which is fine: layer B is not tracked, only its size is "
                        "used");
    }
    return true;
}

// What the host renders of the pin layer when it is layer A: the file, or a white solid.
bool RenderPinLayer(TrackPlan& plan, std::string& error) {
    const PinLayer& pin = plan.pin;
    if (pin.file.empty()) {
        FrameBuffer& solid = plan.layerAPicture;
        solid.width = pin.width;
        solid.height = pin.height;
        solid.rowBytes = pin.width * 4;
        solid.pixels.assign(static_cast<size_t>(solid.rowBytes) * static_cast<size_t>(pin.height),
                            255);
        return true;
    }
    std::string reason;
    if (!ReadPngOpaqueOrAlpha(pin.file, plan.layerAPicture, reason)) {
        error = "--pin-layer " + QuotePath(pin.file) + ": " + reason;
        return false;
    }
    return true;
}

// Every frame's header is checked before the run: a bad frame stops everything before any
// output, and no frame is decoded twice.
PlanOutcome CheckFrames(TrackPlan& plan, std::string& error,
                        const std::function<bool(int, int)>& progress) {
    const std::vector<SequenceFrame>& frames = plan.sequence.frames;
    const int total = static_cast<int>(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        if (!progress(static_cast<int>(i) + 1, total)) {
            error = "stopped while checking frame " + std::to_string(i + 1) + " of " +
                    std::to_string(total);
            return PlanOutcome::kCanceled;
        }
        int32_t width = 0;
        int32_t height = 0;
        std::string reason;
        if (!ReadPngInfo(frames[i].path, width, height, reason)) {
            error = QuotePath(frames[i].path) + ": " + reason;
            return PlanOutcome::kUnusable;
        }
        if (i == 0) {
            plan.width = width;
            plan.height = height;
        } else if (width != plan.width || height != plan.height) {
            error = QuotePath(frames[i].path) + " is " + SizeText(width, height) +
                    ", unlike the frames before it (" + SizeText(plan.width, plan.height) +
                    "); all frames must have one size";
            return PlanOutcome::kUnusable;
        }
    }
    return PlanOutcome::kReady;
}

// Layers sit with their centre on the composition's centre and no other transform.
Matrix4 CentredLayer(int32_t layerWidth, int32_t layerHeight, int32_t compWidth,
                     int32_t compHeight) {
    Matrix4 m;
    SetIdentity(&m);
    m.mat[3][0] = (compWidth - layerWidth) / 2.0;
    m.mat[3][1] = (compHeight - layerHeight) / 2.0;
    return m;
}

void PlaceLayers(TrackPlan& plan) {
    const TrackOptions& options = plan.options;
    plan.swapped = options.Setting(kSwapABSetting) != 0 && plan.pin.present;
    plan.nulls = options.Setting(kCreateCornerNullsSetting) != 0;
    plan.pinApplied = plan.pin.present;
    plan.cornerOffset = CornerOffsetFromOrientation(options.Setting(kPowerPinOrientationSetting));
    const Matrix4 footage = CentredLayer(plan.width, plan.height, plan.width, plan.height);
    const Matrix4 pinLayer = CentredLayer(plan.pin.width, plan.pin.height, plan.width, plan.height);
    plan.aToComp = plan.swapped ? pinLayer : footage;
    const Matrix4 bToComp = plan.swapped ? footage : pinLayer;
    InvertMatrix(&bToComp, &plan.compToB);
    plan.layerBWidth = plan.swapped ? plan.width : plan.pin.width;
    plan.layerBHeight = plan.swapped ? plan.height : plan.pin.height;
}

// The plug-in's range rule counted in frames: the whole composition, the work area (the whole
// composition here) or the current frame (frame 0); at least one frame.
void PlanRange(TrackPlan& plan) {
    const int32_t analyzeRange = plan.options.Setting(kAnalyzeRangeSetting);
    const bool wholeComposition =
        (analyzeRange == kRangeComposition || analyzeRange == kRangeWorkArea) &&
        plan.compFrames > 0;
    plan.rangeFirst = 0;
    plan.rangeCount = wholeComposition ? plan.compFrames : 1;
    plan.staticValues = analyzeRange == kRangeCurrentFrame;
}

// Without a layer B and without nulls the plug-in stops before the first frame.
void PlanFrames(TrackPlan& plan) {
    if (!plan.nulls && !plan.pinApplied) return;
    const int64_t end = plan.rangeFirst + plan.rangeCount;
    const std::vector<SequenceFrame>& files = plan.sequence.frames;
    // Only frames with a file have pixels of layer A, unless layer A is the pin layer.
    size_t file = 0;
    if (plan.swapped) {
        for (int64_t frame = plan.rangeFirst; frame < end; ++frame) {
            while (file < files.size() && plan.FrameOfFile(file) < frame) ++file;
            const bool present = file < files.size() && plan.FrameOfFile(file) == frame;
            plan.analysed.push_back({frame, present ? static_cast<int>(file) : -1});
        }
        return;
    }
    for (; file < files.size(); ++file) {
        const int64_t frame = plan.FrameOfFile(file);
        if (frame >= plan.rangeFirst && frame < end) {
            plan.analysed.push_back({frame, static_cast<int>(file)});
        }
    }
    plan.gapInRange = static_cast<int64_t>(plan.analysed.size()) < plan.rangeCount;
}

// Everything the run will write, checked before the first frame.
bool CheckOutputsOf(const TrackPlan& plan, std::string& error) {
    const TrackOptions& options = plan.options;
    OutputCheck check;
    std::vector<OutputCheck::File> named;  // outputs with the name of a frame
    std::set<std::string> folders;
    for (const SequenceFrame& frame : plan.sequence.frames) {
        check.inputs.push_back(frame.path);
        const fs::path parent = fs::path(frame.path).parent_path();
        folders.insert(parent.empty() ? "." : parent.string());
    }
    if (!plan.pin.file.empty()) check.inputs.push_back(plan.pin.file);
    check.inputFolders.assign(folders.begin(), folders.end());
    if (!options.keyframes.empty()) {
        if (!IsStandardOutput(options.keyframes) && IsFolderPath(options.keyframes)) {
            check.folders.push_back({"--keyframes", options.keyframes, false});
            for (const std::string& name : KeyframeFileNames()) {
                check.files.push_back(
                    {"--keyframes", (fs::path(options.keyframes) / name).string()});
            }
        } else {
            check.files.push_back({"--keyframes", options.keyframes});
        }
    }
    if (!options.json.empty()) check.files.push_back({"--json", options.json});
    // A file that a later run would list among the frames breaks that run.
    for (const OutputCheck::File& file : check.files) {
        if (WouldBeListedAsFrame(options.source, file.path)) named.push_back(file);
    }
    if (!options.overlay.empty()) {
        check.folders.push_back({"--overlay", options.overlay, true});
        for (const PlannedFrame& frame : plan.analysed) {
            check.files.push_back(
                {"--overlay", (fs::path(options.overlay) / OverlayFileName(frame.frame)).string()});
        }
    }
    if (!CheckOutputs(check, error)) return false;
    if (!named.empty()) {
        error = named[0].option + " " + QuotePath(named[0].path) +
                ": would be taken for a frame of the sequence by the next run; give another "
                "name";
        return false;
    }
    return true;
}

}  // namespace

int64_t TrackPlan::FrameOfFile(size_t file) const {
    return sequence.frames[file].number - sequence.firstNumber;
}

PlanOutcome MakeTrackPlan(const TrackOptions& options, TrackPlan& plan,
                          std::vector<std::string>& notes, std::string& error,
                          const std::function<bool(int, int)>& progress) {
    plan = TrackPlan{};
    plan.options = options;
    // A wrong size is the command line's fault, said before any file is read.
    PinLayer size;
    bool isSize = false;
    if (!ReadPinSize(options.pinLayer, size, isSize, error)) return PlanOutcome::kUsage;
    plan.frameDuration = FrameDurationForRate(options.fps);
    plan.fps = FrameRateOf(plan.frameDuration);
    switch (ListSequenceFrames(options.source, options.start, plan.sequence, error)) {
        case ListOutcome::kListed:
            break;
        case ListOutcome::kBadPattern:
            return PlanOutcome::kUsage;
        case ListOutcome::kUnusable:
            error = QuotePath(options.source) + ": " + error;
            return PlanOutcome::kUnusable;
    }
    const FrameSequence& sequence = plan.sequence;
    plan.compFrames = sequence.Span();
    // The composition's duration is a 32-bit count of the frame duration's ticks.
    const int64_t most = MaxCompositionFrames(plan.frameDuration);
    if (plan.compFrames > most) {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%g", plan.fps);
        error = "frames " + std::to_string(sequence.firstNumber) + " to " +
                std::to_string(sequence.lastNumber) + " make " + std::to_string(plan.compFrames) +
                " composition frames; at " + rate +
                " frames per second a composition holds at "
                "most " +
                std::to_string(most) + " frames";
        return PlanOutcome::kUnusable;
    }
    const PlanOutcome checked = CheckFrames(plan, error, progress);
    if (checked != PlanOutcome::kReady) return checked;
    if (!LoadPinLayer(options, plan, notes, error)) return PlanOutcome::kUnusable;
    PlaceLayers(plan);
    PlanRange(plan);
    PlanFrames(plan);
    if (!CheckOutputsOf(plan, error)) return PlanOutcome::kUnusable;
    if (plan.swapped && !plan.analysed.empty() && !RenderPinLayer(plan, error)) {
        return PlanOutcome::kUnusable;
    }
    return PlanOutcome::kReady;
}

}  // namespace tfx
