/*
 * Builds a synthetic card sequence whose corners are known exactly, runs the track pipeline over
 * it twice, and measures each run against those corners. DemoCardCorners gives the card's corners
 * for each frame. RenderDemoCard turns them into an anti-aliased four-byte-per-pixel frame using
 * Inside, a signed edge distance. RunDemoCommand clears only the PNGs an earlier demo left, then
 * writes every frame. It tracks the frames once with pixel-level corners (keyframes, JSON and
 * overlays) and again with sub-pixel corners into a subfolder. ReportCornerError matches the
 * track's labels to the true corners on the first tracked frame and prints each corner's mean and
 * worst error and the time per frame.
 */
#include "tools/cli/demo_command.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <new>
#include <system_error>

#include "core/corner_quad.h"
#include "tools/cli/track_command.h"
#include "tools/io/cli_options.h"
#include "tools/io/png_io.h"

namespace tfx {
namespace {

// Beyond any distance or coordinate of a frame: the start of a search for the least.
constexpr double kFar = 1e300;

namespace fs = std::filesystem;

// Goes to out for --help and to err, after the message, on a usage error.
constexpr const char* kUsage =
    "usage: tetrafix demo [--width W] [--height H] [--frames N] [FOLDER]\n"
    "Writes a sequence of a card that moves and turns by 70 degrees (default 1920x1080, 60\n"
    "frames) to FOLDER/frames (default out/demo), tracks it as tetrafix track does into\n"
    "FOLDER/keyframes.txt, FOLDER/track.json and FOLDER/overlay/, then again with sub-pixel\n"
    "corners into FOLDER/subpixel/, and prints for both each corner's error against the card's\n"
    "true corners and the time per frame.\n";

constexpr double kPi = 3.14159265358979323846;
// Samples per axis: a partly covered pixel is judged from 16 x 16 = 256 points, so its alpha moves
// in steps of about 1/256 of full coverage.
constexpr int kSamples = 16;
// The card's whole turn from the first frame to the last; RunDemoCommand divides it by frames - 1
// to get the turn between two frames.
constexpr double kTurnDegrees = 70;
// Corners are followed from frame to frame by nearness; a card turning more than this between
// two frames can have its corners taken for their neighbours, and its error then measures that.
constexpr double kMaxTurnPerFrame = 30;
// Signed distance of (x, y) from each edge, positive inside; the corners turn clockwise on
// screen (y down), so inside is to the right of each edge.
double Inside(const CornerQuad& q, double x, double y) {
    // For a convex quad and a point inside, the least edge distance is the distance to the nearest
    // edge. For a point outside, the point is at least as far from the card as the result's
    // magnitude, which RenderDemoCard's 0.75 cut relies on.
    double least = kFar;
    for (int k = 0; k < kCornerCount; ++k) {
        const Point2d& a = q.p[k];
        const Point2d& b = q.p[(k + 1) % kCornerCount];
        const double ex = b.x - a.x;
        const double ey = b.y - a.y;
        const double length = std::hypot(ex, ey);
        // The cross product of the edge with a→(x, y), divided by the edge's length, is the
        // distance from the edge's line; the minus sign makes inside positive. Example: edge (-1,
        // -1)→(1, -1) and point (0, 0) give (1·0 − 1·2) / −2 = 1.
        least = std::min(least, ((x - a.x) * ey - (y - a.y) * ex) / -length);
    }
    return least;
}

// Removes what an earlier demo wrote under these names, and nothing else.
bool ClearOwnFiles(const fs::path& folder, const std::string& prefix, std::string& error) {
    std::error_code ec;
    // A folder that does not exist yet holds nothing to clear.
    if (!fs::exists(folder, ec)) return true;
    // If the folder cannot be opened, ec is set here, the loop does not run and the error is
    // reported below.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // Only PNG files whose names start with the prefix are removed, so other files in the
        // folder stay. The first removal that fails stops the loop and its error is reported.
        if (name.rfind(prefix, 0) == 0 && entry.path().extension() == ".png") {
            fs::remove(entry.path(), ec);
            if (ec) break;
        }
    }
    if (ec) error = QuotePath(folder.string()) + ": " + ec.message();
    return !ec;
}

// Exactly the frames written here, whatever else the folder holds; a percent sign in the
// folder's name stays a percent sign.
std::string FramePattern(const fs::path& folder) {
    // The source is read as a printf-style pattern, so each % in the folder is doubled. For
    // example out/50% becomes out/50%%/frame_%04d.png, while %04d still selects frame_0000.png,
    // frame_0001.png and so on.
    std::string escaped;
    for (char c : folder.string()) {
        escaped += c;
        if (c == '%') escaped += '%';
    }
    return (fs::path(escaped) / "frame_%04d.png").string();
}

// Per corner, the mean and worst distance of the track from the card's true corners. The tracked
// labels are the plug-in's; the first frame fixes which true corner each one follows, and it must
// keep following it. Returns the frames tracked.
int ReportCornerError(const std::vector<CornerQuad>& truth, const TrackRun& run, const char* mode,
                      std::FILE* out) {
    // Only frames the run reports as tracked and that have a true corner quad count; lost frames
    // and frames outside the sequence are left out of every figure.
    std::vector<const FrameRecord*> tracked;
    for (const FrameRecord& record : run.records) {
        const int64_t frame = record.planned.frame;
        if (record.outcome == FrameOutcome::kTracked && frame >= 0 &&
            frame < static_cast<int64_t>(truth.size())) {
            tracked.push_back(&record);
        }
    }
    // Tracked corner k is compared with true corner (k + rotation) mod 4. Only the four cyclic
    // shifts are tried, and the one with the least summed distance on the first tracked frame is
    // chosen; a tie keeps the smaller shift. If the tracker's labels start one corner later,
    // rotation is 1 and tracked UL is measured against true UR.
    int rotation = 0;
    if (!tracked.empty()) {
        const CornerQuad& first = truth[static_cast<size_t>(tracked.front()->planned.frame)];
        double best = kFar;
        for (int r = 0; r < kCornerCount; ++r) {
            double sum = 0;
            for (int k = 0; k < kCornerCount; ++k) {
                const Point2d& p = tracked.front()->composition.p[k];
                const Point2d& t = first.p[(k + r) % kCornerCount];
                sum += std::hypot(p.x - t.x, p.y - t.y);
            }
            if (sum < best) {
                best = sum;
                rotation = r;
            }
        }
    }
    double worstAll = 0;
    double sumAll = 0;
    std::fprintf(out, "corner error against the true corners, in pixels, %s:\n", mode);
    for (int k = 0; k < kCornerCount; ++k) {
        double worst = 0;
        double sum = 0;
        // Stays -1 when no frame was tracked; the line then prints frame -1 with a mean and worst
        // of zero.
        int64_t worstFrame = -1;
        for (const FrameRecord* record : tracked) {
            const Point2d& p = record->composition.p[k];
            const Point2d& t =
                truth[static_cast<size_t>(record->planned.frame)].p[(k + rotation) % kCornerCount];
            const double e = std::hypot(p.x - t.x, p.y - t.y);
            sum += e;
            if (e > worst) {
                worst = e;
                worstFrame = record->planned.frame;
            }
        }
        const auto count = static_cast<double>(tracked.size());
        std::fprintf(out, "  %s  mean %.3f  worst %.3f (frame %lld)  over %zu frames\n",
                     kCornerLabels[k], tracked.empty() ? 0.0 : sum / count, worst,
                     static_cast<long long>(worstFrame), tracked.size());
        worstAll = std::max(worstAll, worst);
        sumAll += sum;
    }
    // The overall mean weighs every corner of every tracked frame equally, dividing by 4 × frames;
    // the overall worst is the largest per-corner worst.
    std::fprintf(
        out, "mean corner error: %.3f px\nworst corner error: %.3f px\n",
        tracked.empty() ? 0.0 : sumAll / (kCornerCount * static_cast<double>(tracked.size())),
        worstAll);
    // stopIndex is raised to at least 1, so a stopIndex of 0 prints the total time instead of
    // dividing by zero.
    std::fprintf(out, "time per frame: %.1f ms\n",
                 1000.0 * run.seconds / std::max(1, run.loop.stopIndex));
    // The caller compares this count with the number of frames to decide the exit status.
    return static_cast<int>(tracked.size());
}

}  // namespace

// t runs from 0 on the first frame to 1 on the last; with one frame it stays 0. The centre goes
// from 0.36 to 0.64 of the width and rises by 0.08 of the height at t = 0.5, while the angle grows
// to 70 degrees.
CornerQuad DemoCardCorners(int32_t width, int32_t height, int frame, int frames) {
    const double t = frames > 1 ? static_cast<double>(frame) / (frames - 1) : 0.0;
    const double halfBottom = 0.13 * width;
    const double halfTop = 0.10 * width;
    const double halfHeight = 0.17 * height;
    const double skew = 0.02 * width;
    // Corners about the centre in the order UL, UR, LR, LL, with the top edge shifted right by the
    // skew. For 1920x1080 at frame 0 (no turn), the centre is (691.2, 540) and UL is (691.2 − 192
    // + 38.4, 540 − 183.6) = (537.6, 356.4).
    const double local[4][2] = {{-halfTop + skew, -halfHeight},
                                {halfTop + skew, -halfHeight},
                                {halfBottom, halfHeight},
                                {-halfBottom, halfHeight}};
    const double angle = kTurnDegrees * t * kPi / 180.0;
    const double cx = width * (0.36 + 0.28 * t);
    const double cy = height * (0.5 - 0.08 * std::sin(kPi * t));
    CornerQuad q{};
    // A rotation by the angle with y pointing down, so a growing angle turns the card clockwise on
    // screen and keeps the corners clockwise for Inside.
    for (int k = 0; k < kCornerCount; ++k) {
        q.p[k] = {cx + local[k][0] * std::cos(angle) - local[k][1] * std::sin(angle),
                  cy + local[k][0] * std::sin(angle) + local[k][1] * std::cos(angle)};
    }
    return q;
}

FrameBuffer RenderDemoCard(int32_t width, int32_t height, const CornerQuad& corners) {
    FrameBuffer frame;
    frame.width = width;
    frame.height = height;
    frame.rowBytes = width * 4;
    // Four bytes per pixel, all zero at first, so every pixel off the card stays fully
    // transparent.
    frame.pixels.assign(static_cast<size_t>(frame.rowBytes) * height, 0);
    double minX = kFar, minY = kFar, maxX = -kFar, maxY = -kFar;
    for (const Point2d& c : corners.p) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    // Only the card's bounding box, widened by one pixel and clamped to the frame, is visited; no
    // pixel beyond it can be covered.
    const int32_t x0 = std::max<int32_t>(0, static_cast<int32_t>(std::floor(minX)) - 1);
    const int32_t x1 = std::min<int32_t>(width - 1, static_cast<int32_t>(std::ceil(maxX)) + 1);
    const int32_t y0 = std::max<int32_t>(0, static_cast<int32_t>(std::floor(minY)) - 1);
    const int32_t y1 = std::min<int32_t>(height - 1, static_cast<int32_t>(std::ceil(maxY)) + 1);
    for (int32_t y = y0; y <= y1; ++y) {
        uint8_t* row = frame.Row(y);
        for (int32_t x = x0; x <= x1; ++x) {
            const double cx = x + 0.5;
            const double cy = y + 0.5;
            const double distance = Inside(corners, cx, cy);
            int alpha = 0;
            // Every point of a pixel lies within about 0.707 of its centre. So at 0.75 or more
            // inside, the whole pixel is covered, and at 0.75 or more outside, none of it is; only
            // the pixels in between are sampled.
            if (distance >= 0.75) {
                alpha = 255;
            } else if (distance > -0.75) {
                int covered = 0;
                for (int j = 0; j < kSamples; ++j) {
                    for (int i = 0; i < kSamples; ++i) {
                        const double sx = cx - 0.5 + (i + 0.5) / kSamples;
                        const double sy = cy - 0.5 + (j + 0.5) / kSamples;
                        covered += Inside(corners, sx, sy) > 0 ? 1 : 0;
                    }
                }
                // Rounded rather than truncated: 128 of 256 samples give (32640 + 128) / 256 =
                // 128, and all 256 give 255.
                alpha = (covered * 255 + kSamples * kSamples / 2) / (kSamples * kSamples);
            }
            if (alpha == 0) continue;
            // Byte 0 is alpha and bytes 1 to 3 are the colour. The colour is written at full
            // strength whatever the coverage, since the alpha is straight.
            uint8_t* p = row + 4 * x;
            p[0] = static_cast<uint8_t>(alpha);
            // A soft stripe pattern on the card, so the overlays show which way it turns.
            const bool stripe = ((x / 24) + (y / 24)) % 2 == 0;
            p[1] = stripe ? 235 : 210;
            p[2] = stripe ? 130 : 100;
            p[3] = stripe ? 50 : 40;
        }
    }
    return frame;
}

int RunDemoCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    // --help or -h anywhere before -- wins over every other word, even invalid ones.
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, out);
            return kExitOk;
        }
    }
    int32_t width = 1920;
    int32_t height = 1080;
    int32_t frames = 60;
    std::vector<std::string> positional;
    std::string error;
    // Each value must lie in its range. At least 2 frames keeps frames - 1 from being zero where
    // the turn per frame is computed.
    const std::vector<IntOption> commandLine = {
        {"--width", 64, 8192, &width},
        {"--height", 64, 8192, &height},
        {"--frames", 2, 1000, &frames},
    };
    if (!ParseCommandLine(args, commandLine, positional, error) || positional.size() > 1) {
        // Parsing succeeded but more than one folder was named, so the message is supplied here.
        if (error.empty()) error = "give at most one output folder";
        std::fprintf(err, "tetrafix demo: %s\n%s", error.c_str(), kUsage);
        return kExitUsage;
    }
    const fs::path folder(positional.empty() ? "out/demo" : positional[0]);
    const fs::path frameFolder = folder / "frames";
    std::error_code ec;
    fs::create_directories(frameFolder, ec);
    // If create_directories fails, the clearing is skipped and the message comes from ec;
    // otherwise a failed clearing has already filled error. Clearing old frames and overlays keeps
    // a shorter run from leaving a longer run's files behind.
    if (ec || !ClearOwnFiles(frameFolder, "frame_", error) ||
        !ClearOwnFiles(folder / "overlay", "overlay_", error)) {
        if (error.empty()) error = QuotePath(frameFolder.string()) + ": " + ec.message();
        std::fprintf(err, "tetrafix demo: cannot prepare the folder: %s\n", error.c_str());
        return kExitBadInput;
    }

    std::vector<CornerQuad> truth;
    // truth keeps each frame's exact corners in frame order, so truth[i] belongs to the file named
    // with i in four digits. The first PNG that cannot be written ends the command.
    for (int i = 0; i < frames; ++i) {
        truth.push_back(DemoCardCorners(width, height, i, frames));
        char name[32];
        std::snprintf(name, sizeof name, "frame_%04d.png", i);
        const std::string path = (frameFolder / name).string();
        if (!WritePngFrame(path, RenderDemoCard(width, height, truth.back()), error)) {
            std::fprintf(err, "tetrafix demo: %s: %s\n", QuotePath(path).c_str(), error.c_str());
            return kExitBadInput;
        }
    }
    std::fprintf(out, "demo: %d frames of %dx%d in %s\n", frames, width, height,
                 frameFolder.string().c_str());

    TrackOptions options;
    options.source = FramePattern(frameFolder);
    options.pinLayer = std::to_string(width) + "x" + std::to_string(height);
    options.keyframes = (folder / "keyframes.txt").string();
    options.json = (folder / "track.json").string();
    options.overlay = (folder / "overlay").string();
    TrackRun pixelLevel;
    // The first run writes keyframes, JSON and overlays in the folder; a failed run ends the demo
    // with its status.
    int status = RunTrackPipeline(options, out, err, "tetrafix demo", &pixelLevel);
    if (status != kExitOk) return status;
    // Only this run's tracked count decides the exit status at the end.
    const int tracked = ReportCornerError(truth, pixelLevel, "pixel-level corners", out);

    // The same sequence with the corners moved onto the alpha's edge.
    const fs::path subpixelFolder = folder / "subpixel";
    fs::create_directories(subpixelFolder, ec);
    // Same source and settings but with sub-pixel corners. Its keyframes and JSON go to subpixel/,
    // so the first run's files are kept, and its overlay path is empty.
    options.settings.SubpixelCorners = true;
    options.keyframes = (subpixelFolder / "keyframes.txt").string();
    options.json = (subpixelFolder / "track.json").string();
    options.overlay.clear();
    TrackRun subpixel;
    status = RunTrackPipeline(options, out, err, "tetrafix demo", &subpixel);
    if (status != kExitOk) return status;
    ReportCornerError(truth, subpixel, "sub-pixel corners", out);

    // With the 70-degree turn and at least 2 frames, the warning appears only for 2 or 3 frames
    // (70 and 35 degrees a frame). In that case enough is ceil(70 / 30) + 1 = 4, where the turn is
    // 23.3 degrees.
    const double turn = kTurnDegrees / (frames - 1);
    if (turn > kMaxTurnPerFrame) {
        const int enough = static_cast<int>(std::ceil(kTurnDegrees / kMaxTurnPerFrame)) + 1;
        std::fprintf(out,
                     "these errors are not meaningful: in %d frames the card turns %.1f degrees "
                     "between frames, more than the %.0f a frame-to-frame track is meant to "
                     "follow; use --frames %d or more\n",
                     frames, turn, kMaxTurnPerFrame, enough);
    }
    std::fprintf(out, "keyframes: %s\njson: %s\noverlays: %s\nwith sub-pixel corners: %s\n",
                 (folder / "keyframes.txt").string().c_str(),
                 (folder / "track.json").string().c_str(), (folder / "overlay").string().c_str(),
                 subpixelFolder.string().c_str());
    // Untracked frames make the command fail even though every report and file was written.
    if (tracked < frames) {
        std::fprintf(err, "tetrafix demo: %d of %d frames were not tracked\n", frames - tracked,
                     frames);
        return kExitBadInput;
    }
    return kExitOk;
}

}  // namespace tfx
