/*
 * Runs the detector over PNG frames and prints one JSON line per frame. The given paths are
 * expanded into frame inputs, and each frame is read and passed to DetectCorners with a
 * rectangularity hint. When corners are found, MatchCornerOrder reorders them against a state
 * carried from frame to frame, and FormatDetectLine turns each result into its line. Frames that
 * cannot be read are reported and skipped, and the run goes on.
 */
#include "detect_command.h"

#include <cstdint>

#include "cli_options.h"
#include "core/detect/detector.h"
#include "frame_inputs.h"
#include "json_out.h"
#include "png_io.h"
#include "core/track/continuity.h"

namespace tfx {
namespace {

constexpr const char* kUsage =
    "usage: tetrafix detect [--target-shape 0|1] [--alpha-threshold 1..255]\n"
    "                       [--tracking-mode 0|1] FRAME.png|FOLDER...\n"
    "Prints one JSON line per frame: the detector's corners and the same corners in the order\n"
    "kept across the frames. A folder gives its PNG files in name order.\n";

bool WriteAll(std::FILE* out, const std::string& text) {
    // True only when fwrite took every byte of the text.
    return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

}  // namespace

std::string FormatDetectLine(std::string_view frame, int ret, const DetectorResult& result,
                             const double* orderedX, const double* orderedY) {
    std::string line = "{\"frame\": ";
    AppendJsonString(line, frame);
    line += ", \"ret\": " + std::to_string(ret);
    line += ", \"found\": " + std::to_string(static_cast<int>(result.found));
    line += ", \"x\": ";
    AppendJsonNumberArray(line, result.x, 4);
    line += ", \"y\": ";
    AppendJsonNumberArray(line, result.y, 4);
    // Both ordered arrays get count 0 when either pointer is null, so the two always have the same
    // length.
    const size_t orderedCount = (orderedX && orderedY) ? 4 : 0;
    line += ", \"ordered_x\": ";
    AppendJsonNumberArray(line, orderedX, orderedCount);
    line += ", \"ordered_y\": ";
    AppendJsonNumberArray(line, orderedY, orderedCount);
    line += "}\n";
    return line;
}

int RunDetectCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    int32_t targetShape = kTargetShapeBoundary;
    int32_t alphaThreshold = 16;
    int32_t trackingMode = 0;
    for (const std::string& arg : args) {
        if (arg == "--") break;
        // Help wins over any bad option, but only before "--".
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, out);
            return kExitOk;
        }
    }
    std::vector<std::string> paths;
    std::string error;
    const std::vector<IntOption> options = {
        {"--target-shape", 0, 1, &targetShape},
        {"--alpha-threshold", 1, 255, &alphaThreshold},
        {"--tracking-mode", 0, 1, &trackingMode},
    };
    if (!ParseCommandLine(args, options, paths, error)) {
        std::fprintf(err, "tetrafix detect: %s\n%s", error.c_str(), kUsage);
        return kExitUsage;
    }
    if (paths.empty()) {
        std::fprintf(err, "tetrafix detect: no frames given\n%s", kUsage);
        return kExitUsage;
    }

    // One tracking run: both carried across every frame of this call, from zero.
    RectangularityHint hint{};
    CornerTrackState trackState{};
    int status = kExitOk;
    // Inputs are taken in the order given, and the hint and the track state follow that order.
    for (const FrameInput& input : ExpandFrameInputs(paths)) {
        FrameBuffer frame;
        // An input's own error from the path expansion wins over reading it. A failed frame sets
        // the exit status but does not stop the loop, and it leaves hint and trackState as they
        // were.
        error = input.error;
        if (error.empty()) ReadPngFrame(input.path, frame, error);
        if (!error.empty()) {
            std::fprintf(err, "tetrafix detect: %s: %s\n", QuotePath(input.path).c_str(),
                         error.c_str());
            status = kExitBadInput;
            continue;
        }

        DetectorResult result{};
        const int ret = DetectCorners(frame.pixels.data(), frame.width, frame.height,
                                      frame.rowBytes, alphaThreshold, targetShape, &hint, &result);
        double orderedX[4];
        double orderedY[4];
        const bool found = result.found == 1;
        // Only found frames go through MatchCornerOrder, so a frame without corners leaves
        // trackState unchanged and its ordered arrays have count 0.
        if (found) {
            MatchCornerOrder(result.x, result.y, trackingMode, trackState, orderedX, orderedY);
        }
        const std::string line = FormatDetectLine(
            input.path, ret, result, found ? orderedX : nullptr, found ? orderedY : nullptr);
        // A failed write ends the run at once with kExitBadInput, unlike a bad frame, which only
        // sets the status.
        if (!WriteAll(out, line)) {
            std::fprintf(err, "tetrafix detect: cannot write the output\n");
            return kExitBadInput;
        }
    }
    // fflush surfaces write errors that buffering kept from fwrite.
    if (std::fflush(out) != 0) {
        std::fprintf(err, "tetrafix detect: cannot write the output\n");
        return kExitBadInput;
    }
    // kExitBadInput if any frame failed, otherwise kExitOk.
    return status;
}

}  // namespace tfx
