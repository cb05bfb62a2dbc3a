/*
 * Writes a synthetic PNG sequence for the other commands to work on. After the help scan and the
 * option parsing it makes the output folder. Then, for each frame, it derives a pose from the
 * frame's place t in the sequence and turns that pose into four corners with PoseQuad. It paints
 * them into a zeroed buffer of four bytes a pixel and writes the buffer as the next numbered PNG.
 * Each written path goes to out, and the first failure ends the run with a message on err.
 */
#include "tools/cli/sample_command.h"

#include <cstdint>
#include <filesystem>
#include <new>
#include <system_error>

#include "tools/drawing/sample_quad.h"
#include "tools/io/cli_options.h"
#include "tools/io/frame_buffer.h"
#include "tools/io/png_io.h"

namespace tfx {
namespace {

constexpr const char* kUsage =
    "usage: tetrafix sample [--frames N] [--width W] [--height H] FOLDER\n"
    "Writes frame_000.png, frame_001.png, ...: an anti-aliased quadrilateral that turns by 75\n"
    "degrees over the sequence, so that its corners change labels on the way.\n";

}  // namespace

int RunSampleCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    for (const std::string& arg : args) {
        // The help scan stops at "--", so a "--help" after it is left to the parser as a folder
        // name.
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, out);
            return kExitOk;
        }
    }
    int32_t frames = 8;
    int32_t width = 640;
    int32_t height = 360;
    std::vector<std::string> positional;
    std::string error;
    const std::vector<IntOption> options = {
        {"--frames", 1, 1000, &frames},
        {"--width", 16, 8192, &width},
        {"--height", 16, 8192, &height},
    };
    if (!ParseCommandLine(args, options, positional, error) || positional.size() != 1) {
        // The parser leaves error empty when it succeeded but the folder count is wrong, as with
        // no folder or two.
        if (error.empty()) error = "give exactly one output folder";
        std::fprintf(err, "tetrafix sample: %s\n%s", error.c_str(), kUsage);
        return kExitUsage;
    }
    const std::filesystem::path folder(positional[0]);
    std::error_code ec;
    // The error_code form reports failure through ec instead of throwing, and a folder that
    // already exists is not an error.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(err, "tetrafix sample: %s: cannot create folder: %s\n",
                     QuotePath(folder.string()).c_str(), ec.message().c_str());
        return kExitBadInput;
    }

    FrameBuffer frame;
    frame.width = width;
    frame.height = height;
    frame.rowBytes = width * 4;
    for (int32_t i = 0; i < frames; ++i) {
        // t runs from 0 to 1. With 8 frames, frame 3 gets 3/7 ≈ 0.43 and a turn of about 32
        // degrees. A single frame gets t = 0 rather than a division by zero.
        const double t = frames > 1 ? static_cast<double>(i) / (frames - 1) : 0.0;
        QuadPose pose;
        pose.angleDegrees = 75.0 * t;
        pose.areaFraction = 0.16;
        // The centre drifts through the middle: at 640 x 360, shiftX goes from -25.6 to +25.6 and
        // shiftY from +7.2 to -7.2.
        pose.shiftX = 0.08 * width * (t - 0.5);
        pose.shiftY = 0.04 * height * (0.5 - t);
        double x[4];
        double y[4];
        PoseQuad(width, height, pose, x, y);
        try {
            // Refilled with zeros for each frame, 640 x 4 x 360 = 921600 bytes at the defaults, so
            // every frame starts from zero bytes and not from the last frame's paint.
            frame.pixels.assign(static_cast<size_t>(frame.rowBytes) * height, 0);
        } catch (const std::bad_alloc&) {
            std::fprintf(err, "tetrafix sample: out of memory\n");
            return kExitBadInput;
        }
        PaintQuad(frame.pixels.data(), width, height, frame.rowBytes, x, y, 230, 120, 40);
        char name[32];
        // --frames is at most 1000, so indices 0 to 999 always fill exactly three digits, as in
        // frame_007.png.
        std::snprintf(name, sizeof name, "frame_%03d.png", static_cast<int>(i));
        const std::string path = (folder / name).string();
        if (!WritePngFrame(path, frame, error)) {
            std::fprintf(err, "tetrafix sample: %s: %s\n", QuotePath(path).c_str(), error.c_str());
            return kExitBadInput;
        }
        std::fprintf(out, "%s\n", path.c_str());
    }
    return kExitOk;
}

}  // namespace tfx
