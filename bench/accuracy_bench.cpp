// How close the corners come to the true corners, pixel-level against sub-pixel, on sequences of
// a perspective card with exact box-filtered coverage: sharp, motion-blurred, soft-edged, 16-bit,
// leaving the frame, semi-transparent. Prints figures; nothing is timed.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "bench_figures.h"
#include "card_camera.h"
#include "core/detect/detector.h"
#include "core/detect/subpixel_corners.h"
#include "support/synth.h"
#include "tools/io/png_io.h"

namespace tfx::bench {
namespace {

// Returned by the Stats accessors when nothing was measured; Fixed prints it as "-".
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
// With 60 frames, FrameTime steps t by 1/59 from 0 to 1.
constexpr int kFrames = 60;
// Used only by the motion-blur variants: each sub-frame adds coverage weighted 1/32, so a pixel
// covered throughout reaches 1.
constexpr int kShutterSteps = 32;
constexpr double kSoftSigma = 0.8;  // pixels: a slightly defocused edge
// A visible corner closer than this to the border has its second side out of sight beyond a
// few pixels: reported apart.
constexpr double kNearBorder = 4.0;

// Goals of the sub-pixel mode.
constexpr double kGoalMean = 0.05;
// Also the bound past which Measure lists a corner in Stats::misses.
constexpr double kGoalWorst = 0.25;
// Compared with Stats::Jitter, the RMS of the frame-to-frame change of found minus true.
constexpr double kGoalJitter = 0.06;

// One rendering setup; RenderFrame combines the flags freely, and leaving also changes the path in
// PoseAt and the matching in Measure.
struct Variant {
    const char* name;
    const char* what;
    bool motionBlur = false;
    bool soft = false;
    bool sixteenBit = false;
    bool leaving = false;  // the card moves out across the right border
    // Multiplies the clamped coverage before quantising: at 0.6 a fully covered pixel gets
    // lround(153.0) = 153.
    double opacity = 1.0;
};

// Rows of the printed table follow this order.
const Variant kVariants[] = {
    {.name = "sharp", .what = "exact coverage, 8-bit"},
    {.name = "16-bit",
     .what = "exact coverage in 16 bits, as the 8-bit host world receives it",
     .sixteenBit = true},
    {.name = "motion blur",
     .what = "shutter open the whole frame interval, 32 sub-frames",
     .motionBlur = true},
    {.name = "soft edge", .what = "Gaussian blur, sigma 0.8 px", .soft = true},
    {.name = "blur + soft", .what = "both of the above", .motionBlur = true, .soft = true},
    {.name = "60% opacity", .what = "the card at 60% opacity", .opacity = 0.6},
    {.name = "leaving the frame",
     .what = "moves out across the right border; visible corners only",
     .leaving = true},
};

// The card moves, spins, tilts and turns over the sequence; t runs from 0 to 1.
CardPose PoseAt(const Variant& v, double t) {
    // Every angle and position is linear in t: tilt goes 10 to 40, turn -25 to 15, spin -10 to 40
    // degrees. The leaving path moves the centre from x = 900 to 1320, past kWidth = 1280, while
    // the other variants go from 460 to 760.
    CardPose pose;
    pose.width = 420.0;
    pose.height = 260.0;
    pose.tiltDegrees = 10.0 + 30.0 * t;
    pose.turnDegrees = -25.0 + 40.0 * t;
    pose.spinDegrees = -10.0 + 50.0 * t;
    pose.centerX = v.leaving ? 900.0 + 420.0 * t : 460.0 + 300.0 * t;
    pose.centerY = 330.0 + 60.0 * t;
    pose.focal = 1000.0;
    return pose;
}

using Corners = std::array<std::array<double, 2>, 4>;

// The same PoseAt and ProjectCard as RenderFrame at the frame's own time, so under motion blur the
// truth is the pose at the middle of the shutter.
Corners TrueCorners(const Variant& v, double t) {
    double x[4];
    double y[4];
    ProjectCard(PoseAt(v, t), x, y);
    Corners c;
    for (int k = 0; k < 4; ++k) c[k] = {x[k], y[k]};
    return c;
}

// Frame 0 gives 0, frame 59 gives 1, frame 30 gives 30/59 ≈ 0.508.
double FrameTime(int frame) {
    return frame / double(kFrames - 1);
}

// Separable blur: rows into tmp, then columns from tmp back into plane. The kernel is normalised
// to sum 1, so a uniform area keeps its value, and samples past an edge repeat the edge pixel. For
// sigma 0.8 the radius is ceil(2.4) = 3, seven taps.
void GaussianBlur(std::vector<double>& plane, int32_t w, int32_t h, double sigma) {
    const int radius = static_cast<int>(std::ceil(3.0 * sigma));
    std::vector<double> kernel(2 * radius + 1);
    double sum = 0.0;
    for (int i = -radius; i <= radius; ++i) {
        kernel[i + radius] = std::exp(-0.5 * i * i / (sigma * sigma));
        sum += kernel[i + radius];
    }
    for (double& k : kernel) k /= sum;
    std::vector<double> tmp(plane.size(), 0.0);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            double acc = 0.0;
            for (int i = -radius; i <= radius; ++i) {
                const int32_t xx = std::clamp(x + i, 0, w - 1);
                acc += kernel[i + radius] * plane[size_t(y) * w + xx];
            }
            tmp[size_t(y) * w + x] = acc;
        }
    }
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            double acc = 0.0;
            for (int i = -radius; i <= radius; ++i) {
                const int32_t yy = std::clamp(y + i, 0, h - 1);
                acc += kernel[i + radius] * tmp[size_t(yy) * w + x];
            }
            plane[size_t(y) * w + x] = acc;
        }
    }
}

// One frame in the host's 8-bit layout (alpha first, rows packed).
std::vector<uint8_t> RenderFrame(const Variant& v, int frame) {
    // One double per pixel, summed over the sub-frames before any rounding.
    std::vector<double> coverage(size_t(kWidth) * kHeight, 0.0);
    const double t = FrameTime(frame);
    // The time between two frames, 1/59; the motion-blur sub-frames span all of it.
    const double interval = 1.0 / double(kFrames - 1);
    const int steps = v.motionBlur ? kShutterSteps : 1;
    for (int s = 0; s < steps; ++s) {
        // Sub-frames spread evenly over the shutter, centred on the frame's time.
        const double ts = v.motionBlur ? t + ((s + 0.5) / steps - 0.5) * interval : t;
        double x[4];
        double y[4];
        ProjectCard(PoseAt(v, ts), x, y);
        // Each sub-frame adds weight 1/steps. With 32 steps the first sub-frame sits at t -
        // 0.484375 x interval and the last at t + 0.484375 x interval.
        AddPolygonCoverage(x, y, 4, kWidth, kHeight, 1.0 / steps, coverage);
    }
    // Applied after the sub-frames are summed, so the blur-plus-soft variant softens the
    // motion-blurred coverage.
    if (v.soft) GaussianBlur(coverage, kWidth, kHeight, kSoftSigma);
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4, 0);
    for (size_t i = 0; i < coverage.size(); ++i) {
        // The clamp keeps sums that drift above 1, or blur results outside 0 to 1, within range
        // before opacity is applied.
        const double a = std::clamp(coverage[i], 0.0, 1.0) * v.opacity;
        uint8_t alpha = 0;
        if (v.sixteenBit) {
            // Two roundings, as when a 16-bit source is reduced to 8 bits: first to 65535 levels,
            // then rescaled and rounded to 255.
            const double wide = std::round(a * 65535.0);
            alpha = static_cast<uint8_t>(std::lround(wide * 255.0 / 65535.0));
        } else {
            alpha = static_cast<uint8_t>(std::lround(a * 255.0));
        }
        // All four bytes of a pixel carry the same value.
        pixels[4 * i] = alpha;
        pixels[4 * i + 1] = pixels[4 * i + 2] = pixels[4 * i + 3] = alpha;
    }
    return pixels;
}

// Distance to the nearest frame edge, negative outside: (1285, 300) gives min(1285, -5, 300, 420)
// = -5.
double DepthInside(const std::array<double, 2>& p) {
    return std::min(std::min(p[0], kWidth - p[0]), std::min(p[1], kHeight - p[1]));
}

// A point exactly on an edge counts as inside.
bool Inside(const std::array<double, 2>& p) {
    return DepthInside(p) >= 0.0;
}

// Totals for one mode over one variant's frames; RunVariant fills a pixel-level and a sub-pixel
// instance from the same frames.
struct Stats {
    int frames = 0;    // frames with corners
    int refined = 0;   // sub-pixel: all four refined
    int partly = 0;    // sub-pixel: refined beside the border
    int kept = 0;      // sub-pixel: kept the pixel-level corners
    int samples = 0;   // corners measured
    double sum = 0.0;  // of errors
    double worst = 0.0;
    // Each error is projected onto the unit vector from the true corners' centroid to the true
    // corner; positive means the found corner lies further out.
    double outward = 0.0;  // sum of the error along the corner's outward direction
    int steps = 0;         // frame-to-frame changes measured
    // Sum of the squared change of a corner's offset between consecutive frames where that corner
    // was measured in both.
    double jitterSq = 0.0;
    std::string keptWhy;               // the reasons, once each
    double worstAwayFromBorder = 0.0;  // visible corners at least kNearBorder inside
    std::string misses;                // corners beyond the goal's worst

    double Mean() const { return samples ? sum / samples : kNan; }
    double Bias() const { return samples ? outward / samples : kNan; }
    // The RMS over the measured steps; NaN when no two consecutive frames were both measured.
    double Jitter() const { return steps ? std::sqrt(jitterSq / steps) : kNan; }
};

// Each true corner's found partner: the cyclic relabelling nearest to the truth (all four
// corners), or the nearest found corner (visible corners of a card leaving the frame).
void Measure(int frame, const DetectorResult& r, const Corners& truth, bool visibleOnly,
             Stats& stats, std::array<std::array<double, 2>, 4>& offsets,
             std::array<bool, 4>& valid) {
    // Corners skipped below stay false, so RunVariant leaves them out of the jitter.
    valid = {false, false, false, false};
    int rotation = 0;
    double best = 1e300;
    // Tries the four cyclic relabellings of the found corners and keeps the one with the least
    // summed squared distance; on a tie, strict < keeps the lower rotation.
    for (int rot = 0; rot < 4; ++rot) {
        double cost = 0.0;
        for (int k = 0; k < 4; ++k) {
            const int j = (k + rot) % 4;
            cost += std::pow(r.x[j] - truth[k][0], 2) + std::pow(r.y[j] - truth[k][1], 2);
        }
        if (cost < best) {
            best = cost;
            rotation = rot;
        }
    }
    // The centroid of the true corners serves as the reference for the outward direction.
    double cx = 0.0;
    double cy = 0.0;
    for (const auto& c : truth) {
        cx += 0.25 * c[0];
        cy += 0.25 * c[1];
    }
    for (int k = 0; k < 4; ++k) {
        // For a card leaving the frame, corners outside it are not measured, and each visible
        // corner takes its nearest found corner on its own, so two true corners may share one
        // found corner.
        if (visibleOnly && !Inside(truth[k])) continue;
        int j = (k + rotation) % 4;
        if (visibleOnly) {
            double nearest = 1e300;
            for (int m = 0; m < 4; ++m) {
                const double d = std::hypot(r.x[m] - truth[k][0], r.y[m] - truth[k][1]);
                if (d < nearest) {
                    nearest = d;
                    j = m;
                }
            }
        }
        const double dx = r.x[j] - truth[k][0];
        const double dy = r.y[j] - truth[k][1];
        const double e = std::hypot(dx, dy);
        const double ox = truth[k][0] - cx;
        const double oy = truth[k][1] - cy;
        const double on = std::hypot(ox, oy);
        stats.samples += 1;
        stats.sum += e;
        stats.worst = std::max(stats.worst, e);
        // Only corners at least kNearBorder deep count here; the leaving variant's note prints
        // this figure.
        if (DepthInside(truth[k]) >= kNearBorder) {
            stats.worstAwayFromBorder = std::max(stats.worstAwayFromBorder, e);
        }
        if (e > kGoalWorst) {
            // std::to_string gives six decimals, trimmed here: 0.312345 becomes "0.312", and a
            // depth of 12.5 becomes "12.5".
            stats.misses += (stats.misses.empty() ? "" : ", ") + std::string("frame ") +
                            std::to_string(frame) + " corner " + std::to_string(k) + " (" +
                            std::to_string(e).substr(0, 5) + " px off, " +
                            std::to_string(DepthInside(truth[k])).substr(0, 4) + " px inside)";
        }
        // Dividing by on turns the offset into its length along the unit outward vector.
        stats.outward += (dx * ox + dy * oy) / on;
        offsets[k] = {dx, dy};
        valid[k] = true;
    }
}

// Pixel-level and sub-pixel figures taken from the same frames and the same truth.
struct Row {
    Stats pixel;
    Stats subpixel;
};

Row RunVariant(const Variant& v, int32_t threshold) {
    Row row;
    // The same hint object goes to every frame's DetectCorners call in this sequence, whereas the
    // rendered cards and bench_main start each call from a fresh one.
    RectangularityHint hintPixel{};
    std::array<std::array<double, 2>, 4> lastPixel{};
    std::array<std::array<double, 2>, 4> lastSub{};
    std::array<bool, 4> lastPixelValid{};
    std::array<bool, 4> lastSubValid{};
    for (int frame = 0; frame < kFrames; ++frame) {
        const std::vector<uint8_t> pixels = RenderFrame(v, frame);
        const Corners truth = TrueCorners(v, FrameTime(frame));
        DetectorResult r{};
        DetectCorners(pixels.data(), kWidth, kHeight, 0, threshold, kTargetShapeBoundary,
                      &hintPixel, &r);
        // A frame with no card breaks the jitter chain in both modes, so the next change is not
        // measured across the gap; frames is not counted either.
        if (!r.found) {
            lastPixelValid = lastSubValid = {false, false, false, false};
            continue;
        }
        // The refinement writes into the copy while r keeps the pixel-level corners, so both are
        // measured against the same truth.
        DetectorResult s = r;
        const SubpixelOutcome outcome =
            RefineCorners(pixels.data(), kWidth, kHeight, 0, threshold, s);
        for (int mode = 0; mode < 2; ++mode) {
            Stats& stats = mode == 0 ? row.pixel : row.subpixel;
            auto& last = mode == 0 ? lastPixel : lastSub;
            auto& lastValid = mode == 0 ? lastPixelValid : lastSubValid;
            std::array<std::array<double, 2>, 4> offsets{};
            std::array<bool, 4> valid{};
            stats.frames += 1;
            Measure(frame, mode == 0 ? r : s, truth, v.leaving, stats, offsets, valid);
            for (int k = 0; k < 4; ++k) {
                // Offsets are found minus true, so the card's real motion cancels: an x offset of
                // 0.10 followed by 0.04 adds 0.0036.
                if (!valid[k] || !lastValid[k]) continue;
                stats.jitterSq += std::pow(offsets[k][0] - last[k][0], 2) +
                                  std::pow(offsets[k][1] - last[k][1], 2);
                stats.steps += 1;
            }
            // Updated on every found frame, even when some corners were not measured.
            last = offsets;
            lastValid = valid;
        }
        // Each found frame lands in exactly one of refined, partly and kept.
        if (outcome == SubpixelOutcome::kRefined) {
            row.subpixel.refined += 1;
        } else if (outcome == SubpixelOutcome::kRefinedBesideBorder) {
            row.subpixel.partly += 1;
        } else {
            row.subpixel.kept += 1;
            const std::string why = SubpixelOutcomeText(outcome);
            // Each reason is appended once, found by a substring search of what is already listed.
            if (row.subpixel.keptWhy.find(why) == std::string::npos) {
                row.subpixel.keptWhy += (row.subpixel.keptWhy.empty() ? "" : "; ") + why;
            }
        }
    }
    return row;
}

// Cards a path-tracing renderer made, with their true corners (tests/fixtures).
struct RenderedCard {
    const char* name;
    const char* file;
    Corners truth;
};

// True corners of the fixture images, matched by Measure's cyclic relabelling.
const RenderedCard kRenderedCards[] = {
    {"slanted card",
     "slanted-card-1280x720.png",
     {{{300.434, 303.004}, {626.193, 373.892}, {617.358, 562.895}, {311.972, 478.887}}}},
    {"keystone card",
     "keystone-card-1280x720.png",
     {{{567.658, 303.093}, {807.863, 227.140}, {935.840, 311.821}, {694.146, 410.255}}}},
};

// Per card: mean and worst corner error of both modes, and the refinement's outcome.
std::string RenderedTable(int32_t threshold) {
    std::string out =
        "| rendered card | pixel mean | pixel worst | sub-pixel mean | sub-pixel worst "
        "| outcome |\n|---|--:|--:|--:|--:|---|\n";
    for (const RenderedCard& card : kRenderedCards) {
        FrameBuffer frame;
        std::string error;
        // An unreadable fixture puts the read error in the row and the remaining columns stay
        // empty.
        if (!ReadPngFrame(std::string(TETRAFIX_FIXTURES) + "/" + card.file, frame, error)) {
            out += std::string("| ") + card.name + " | " + error + " | | | | |\n";
            continue;
        }
        // Each fixture is a single image, so it starts from a fresh hint.
        RectangularityHint hint{};
        DetectorResult r{};
        DetectCorners(frame.pixels.data(), frame.width, frame.height, frame.rowBytes, threshold,
                      kTargetShapeBoundary, &hint, &r);
        DetectorResult s = r;
        const SubpixelOutcome outcome = RefineCorners(frame.pixels.data(), frame.width,
                                                      frame.height, frame.rowBytes, threshold, s);
        out += std::string("| ") + card.name;
        // First the pixel-level result r, printed to 3 digits, then the refined s, to 4.
        for (const DetectorResult* found : {&r, &s}) {
            Stats stats;
            std::array<std::array<double, 2>, 4> offsets{};
            std::array<bool, 4> valid{};
            // With no card found nothing is measured: the mean prints "-".
            if (found->found) Measure(0, *found, card.truth, false, stats, offsets, valid);
            out += " | " + Fixed(stats.Mean(), found == &r ? 3 : 4) + " | " +
                   Fixed(stats.worst, found == &r ? 3 : 4);
        }
        out += std::string(" | ") + SubpixelOutcomeText(outcome) + " |\n";
    }
    return out;
}

}  // namespace
}  // namespace tfx::bench

int main(int argc, char** argv) {
    using namespace tfx::bench;
    // Default alpha threshold when no --threshold is given.
    int32_t threshold = 16;
    std::string summaryPath;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--threshold=", 12) == 0) {
            // atoi gives 0 for text that is not a number, which the range check below rejects with
            // exit code 2.
            threshold = std::atoi(argv[i] + 12);
        } else if (std::strncmp(argv[i], "--summary=", 10) == 0) {
            summaryPath = argv[i] + 10;
        } else {
            std::fprintf(stderr, "usage: accuracy_bench [--threshold=1..255] [--summary=FILE]\n");
            return 2;
        }
    }
    if (threshold < 1 || threshold > 255) {
        std::fprintf(stderr, "the threshold is 1 to 255\n");
        return 2;
    }

    std::string out = "Card 420 x 260 px through a pinhole camera (focal 1000 px), " +
                      std::to_string(kWidth) + " x " + std::to_string(kHeight) + ", " +
                      std::to_string(kFrames) + " frames, alpha threshold " +
                      std::to_string(threshold) +
                      ", boundary shape. Errors in pixels; bias is along the corner's outward "
                      "direction (positive: outside); jitter is the RMS of the frame-to-frame "
                      "change of found minus true.\n\n";
    out +=
        "| variant | pixel mean | pixel worst | pixel bias | pixel jitter | sub-pixel mean "
        "| sub-pixel worst | sub-pixel bias | sub-pixel jitter | frames refined / partly / kept "
        "| goal |\n";
    out += "|---|--:|--:|--:|--:|--:|--:|--:|--:|:-:|---|\n";
    std::string notes;
    for (const Variant& v : kVariants) {
        std::fprintf(stderr, "%s ...\n", v.name);
        const Row row = RunVariant(v, threshold);
        const Stats& p = row.pixel;
        const Stats& s = row.subpixel;
        // The leaving variant is judged on the worst error alone; the others need mean, worst and
        // jitter. A NaN figure fails every comparison, so a variant with nothing measured is
        // MISSED.
        const bool met =
            v.leaving ? s.worst <= kGoalWorst
                      : s.Mean() <= kGoalMean && s.worst <= kGoalWorst && s.Jitter() <= kGoalJitter;
        out += std::string("| ") + v.name + " | " + Fixed(p.Mean(), 3) + " | " + Fixed(p.worst, 3) +
               " | " + Fixed(p.Bias(), 3) + " | " + Fixed(p.Jitter(), 3) + " | " +
               Fixed(s.Mean(), 4) + " | " + Fixed(s.worst, 4) + " | " + Fixed(s.Bias(), 4) + " | " +
               Fixed(s.Jitter(), 4) + " | " + std::to_string(s.refined) + " / " +
               std::to_string(s.partly) + " / " + std::to_string(s.kept) + " | " +
               (met ? "met" : "MISSED") + " |\n";
        // One line of notes per variant, printed after the table.
        notes += std::string("- ") + v.name + ": " + v.what;
        if (!s.keptWhy.empty()) notes += "; kept the pixel-level corners: " + s.keptWhy;
        if (v.leaving) {
            notes += "; sub-pixel worst over corners at least " + Fixed(kNearBorder, 0) +
                     " px inside: " + Fixed(s.worstAwayFromBorder, 4);
        }
        if (!s.misses.empty()) notes += "; sub-pixel corners beyond the worst goal: " + s.misses;
        notes += "\n";
    }
    out += "\nGoals of the sub-pixel mode: mean <= " + Fixed(kGoalMean, 2) +
           ", worst <= " + Fixed(kGoalWorst, 2) + ", jitter <= " + Fixed(kGoalJitter, 2) +
           " px with all four corners in the frame; worst <= " + Fixed(kGoalWorst, 2) +
           " px for the visible corners of a card leaving it.\n\n" + notes + "\n" +
           RenderedTable(threshold);
    std::printf("%s", out.c_str());
    // The summary file receives exactly the text printed to stdout.
    if (!summaryPath.empty()) {
        std::ofstream file(summaryPath);
        file << out;
        // A failed write returns 1 after the results were already printed.
        if (!file) {
            std::fprintf(stderr, "cannot write %s\n", summaryPath.c_str());
            return 1;
        }
    }
    return 0;
}
