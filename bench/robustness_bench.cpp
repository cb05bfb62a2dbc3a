// How far the detector's sides land from the true sides of cards seen in perspective: seeded
// exact-coverage frames, both target shapes with the default settings, and the share of frames
// each path of the boundary shape gave.
//
// For every card whose four corners lie inside the frame, each fitted side is measured at the two
// true corners it should pass through: how far the fitted line lies outside the true corner
// (outward positive). The goal is every such figure within 0.75 px inside to 2.5 px outside.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_figures.h"
#include "card_camera.h"
#include "core/detect/detector.h"
#include "support/synth.h"

namespace tfx::bench {
namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
constexpr int32_t kDefaultThreshold = 16;
constexpr double kGoalInside = -0.75;
constexpr double kGoalOutside = 2.5;
// A side this far from its true side is not a margin but a wrong side.
constexpr double kGross = 5.0;

struct Polygon {
    double x[4];
    double y[4];
};

// One frame: the polygons painted into it (each with its weight, summed per sub-frame for motion
// blur) and the card the figures are measured against.
struct Scene {
    std::vector<Polygon> polygons;
    std::vector<double> weights;
    Polygon truth;
};

struct Frame {
    std::vector<uint8_t> pixels;
};

Frame Render(const Scene& scene) {
    std::vector<double> coverage(static_cast<size_t>(kWidth) * kHeight, 0.0);
    for (size_t i = 0; i < scene.polygons.size(); ++i) {
        AddPolygonCoverage(scene.polygons[i].x, scene.polygons[i].y, 4, kWidth, kHeight,
                           scene.weights[i], coverage);
    }
    Frame f;
    f.pixels.assign(coverage.size() * 4, 0);
    for (size_t i = 0; i < coverage.size(); ++i) {
        const double c = std::min(1.0, std::max(0.0, coverage[i]));
        f.pixels[i * 4] = static_cast<uint8_t>(std::lround(c * 255.0));
    }
    return f;
}

bool InsideFrame(const Polygon& p, double margin) {
    for (int i = 0; i < 4; ++i) {
        if (p.x[i] < margin || p.x[i] > kWidth - margin || p.y[i] < margin ||
            p.y[i] > kHeight - margin) {
            return false;
        }
    }
    return true;
}

double Area(const Polygon& p) {
    double twice = 0.0;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        twice += p.x[i] * p.y[j] - p.x[j] * p.y[i];
    }
    return std::fabs(twice) * 0.5;
}

Polygon Project(const CardPose& pose) {
    Polygon p;
    ProjectCard(pose, p.x, p.y);
    return p;
}

// Cards as a corner-pin track meets them: tilt up to 70 degrees, any spin, aspect 1:1 to 4:1, sides
// 40 to 900 px, all four corners inside the frame.
CardPose RandomPose(Draw& d, double tiltLo, double tiltHi) {
    CardPose pose;
    const double aspect = d.Uniform(1.0, 4.0);
    const double longSide = d.Uniform(40.0 * aspect, 900.0);
    const bool wide = d.Uniform(0.0, 1.0) < 0.5;
    pose.width = wide ? longSide : longSide / aspect;
    pose.height = wide ? longSide / aspect : longSide;
    pose.tiltDegrees = d.Uniform(tiltLo, tiltHi);
    pose.turnDegrees = d.Uniform(-30.0, 30.0);
    pose.spinDegrees = d.Uniform(0.0, 360.0);
    pose.focal = d.Uniform(600.0, 2400.0);
    pose.centerX = d.Uniform(0.0, kWidth);
    pose.centerY = d.Uniform(0.0, kHeight);
    return pose;
}

Scene Single(const Polygon& p) {
    return Scene{{p}, {1.0}, p};
}

using SceneMaker = bool (*)(Draw&, Scene&);

bool Perspective(Draw& d, Scene& s) {
    const Polygon p = Project(RandomPose(d, 0.0, 70.0));
    if (!InsideFrame(p, 1.0)) return false;
    s = Single(p);
    return true;
}

bool SteepTilt(Draw& d, Scene& s) {
    const Polygon p = Project(RandomPose(d, 76.0, 80.0));
    if (!InsideFrame(p, 1.0) || Area(p) < 100.0) return false;
    s = Single(p);
    return true;
}

// A strip 3 px thick, 60 to 600 px long, slightly in perspective.
bool Sliver(Draw& d, Scene& s) {
    CardPose pose;
    pose.width = d.Uniform(60.0, 600.0);
    pose.height = 3.0;
    pose.tiltDegrees = d.Uniform(0.0, 20.0);
    pose.turnDegrees = d.Uniform(-40.0, 40.0);
    pose.spinDegrees = d.Uniform(0.0, 360.0);
    pose.centerX = d.Uniform(0.0, kWidth);
    pose.centerY = d.Uniform(0.0, kHeight);
    const Polygon p = Project(pose);
    if (!InsideFrame(p, 2.0)) return false;
    s = Single(p);
    return true;
}

// Cards 12 px across (their longer side), any tilt up to 60 degrees.
bool Tiny(Draw& d, Scene& s) {
    CardPose pose;
    const double aspect = d.Uniform(1.0, 2.0);
    pose.width = 12.0;
    pose.height = 12.0 / aspect;
    pose.tiltDegrees = d.Uniform(0.0, 60.0);
    pose.turnDegrees = d.Uniform(-30.0, 30.0);
    pose.spinDegrees = d.Uniform(0.0, 360.0);
    pose.centerX = d.Uniform(20.0, kWidth - 20.0);
    pose.centerY = d.Uniform(20.0, kHeight - 20.0);
    s = Single(Project(pose));
    return true;
}

// Cards reaching past the frame's border; only those with four corners inside count for the goal.
bool Border(Draw& d, Scene& s) {
    CardPose pose = RandomPose(d, 0.0, 70.0);
    Polygon p = Project(pose);
    // Slide the card so that its corner nearest a border lands on it, or up to 20 px beyond.
    int edge = static_cast<int>(d.Uniform(0.0, 4.0));
    double lo = 1e300;
    double hi = -1e300;
    for (int i = 0; i < 4; ++i) {
        const double v = edge % 2 ? p.y[i] : p.x[i];
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    const double beyond = d.Uniform(-20.0, 0.5);
    const double limit = edge % 2 ? kHeight : kWidth;
    const double shift = edge < 2 ? -lo - beyond : limit + beyond - hi;
    (edge % 2 ? pose.centerY : pose.centerX) += shift;
    p = Project(pose);
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (int i = 0; i < 4; ++i) {
        minX = std::min(minX, p.x[i]);
        maxX = std::max(maxX, p.x[i]);
        minY = std::min(minY, p.y[i]);
        maxY = std::max(maxY, p.y[i]);
    }
    // Most of the card must still be in the frame.
    if (minX < -0.3 * (maxX - minX) || maxX > kWidth + 0.3 * (maxX - minX) ||
        minY < -0.3 * (maxY - minY) || maxY > kHeight + 0.3 * (maxY - minY)) {
        return false;
    }
    s = Single(p);
    return true;
}

// A second, smaller card a few pixels beside the first.
bool SecondRegion(Draw& d, Scene& s) {
    CardPose pose = RandomPose(d, 0.0, 60.0);
    const Polygon p = Project(pose);
    if (!InsideFrame(p, 1.0)) return false;
    double cx = 0.0, cy = 0.0;
    for (int i = 0; i < 4; ++i) {
        cx += 0.25 * p.x[i];
        cy += 0.25 * p.y[i];
    }
    // Beyond the card's farthest corner in a random direction, a gap of 3 to 15 px.
    const double angle = d.Uniform(0.0, 6.283185307179586);
    const double ux = std::cos(angle), uy = std::sin(angle);
    double reach = 0.0;
    for (int i = 0; i < 4; ++i) reach = std::max(reach, (p.x[i] - cx) * ux + (p.y[i] - cy) * uy);
    CardPose small;
    small.width = std::sqrt(Area(p)) * d.Uniform(0.35, 0.6);
    small.height = small.width * d.Uniform(0.5, 1.0);
    small.spinDegrees = d.Uniform(0.0, 360.0);
    const double r = 0.5 * std::hypot(small.width, small.height);
    const double gap = d.Uniform(3.0, 15.0);
    small.centerX = cx + ux * (reach + gap + r);
    small.centerY = cy + uy * (reach + gap + r);
    const Polygon q = Project(small);
    if (!InsideFrame(q, 1.0)) return false;
    s = Scene{{p, q}, {1.0, 1.0}, p};
    return true;
}

// Semi-transparent (60 %) and motion-blurred: eight sub-frames over which the card tilts by 3
// degrees and moves 8 px; measured against the middle of the shutter.
bool Blurred(Draw& d, Scene& s) {
    CardPose pose = RandomPose(d, 10.0, 70.0);
    const double dx = d.Uniform(-8.0, 8.0);
    const double dy = d.Uniform(-8.0, 8.0);
    Scene out;
    for (int k = 0; k < 8; ++k) {
        const double t = (k + 0.5) / 8.0 - 0.5;
        CardPose sub = pose;
        sub.tiltDegrees += 3.0 * t;
        sub.centerX += dx * t;
        sub.centerY += dy * t;
        const Polygon p = Project(sub);
        if (!InsideFrame(p, 2.0)) return false;
        out.polygons.push_back(p);
        out.weights.push_back(0.6 / 8.0);
    }
    out.truth = Project(pose);
    s = out;
    return true;
}

struct Category {
    const char* name;
    SceneMaker make;
    int cards;
    uint64_t seed;
    bool countsForGoal;
};

// Each fitted corner is paired with a true corner: the rotation of the corners (either winding)
// with the smallest summed distance.
void MatchCorners(const Polygon& truth, const DetectorResult& r, double tx[4], double ty[4]) {
    double best = 1e300;
    for (int dir = -1; dir <= 1; dir += 2) {
        for (int shift = 0; shift < 4; ++shift) {
            double sum = 0.0;
            for (int i = 0; i < 4; ++i) {
                const int j = ((dir * i + shift) % 4 + 4) % 4;
                sum += std::hypot(r.x[i] - truth.x[j], r.y[i] - truth.y[j]);
            }
            if (sum < best) {
                best = sum;
                for (int i = 0; i < 4; ++i) {
                    const int j = ((dir * i + shift) % 4 + 4) % 4;
                    tx[i] = truth.x[j];
                    ty[i] = truth.y[j];
                }
            }
        }
    }
}

// How far each fitted side lies outside the true corners it should run through: side i (fitted
// corner i to i + 1) at true corners i and i + 1. NaN for a degenerate side.
void SideOffsets(const Polygon& truth, const DetectorResult& r, double out[8]) {
    double tx[4], ty[4];
    MatchCorners(truth, r, tx, ty);
    double mx = 0.0, my = 0.0;
    for (int i = 0; i < 4; ++i) {
        mx += 0.25 * r.x[i];
        my += 0.25 * r.y[i];
    }
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        const double dx = r.x[j] - r.x[i];
        const double dy = r.y[j] - r.y[i];
        const double len = std::hypot(dx, dy);
        if (len < 1e-9) {
            out[2 * i] = out[2 * i + 1] = std::nan("");
            continue;
        }
        double nx = -dy / len, ny = dx / len;
        if ((r.x[i] - mx) * nx + (r.y[i] - my) * ny < 0.0) {
            nx = -nx;
            ny = -ny;
        }
        const double k = nx * r.x[i] + ny * r.y[i];
        out[2 * i] = k - (nx * tx[i] + ny * ty[i]);
        out[2 * i + 1] = k - (nx * tx[j] + ny * ty[j]);
    }
}

struct Tally {
    int frames = 0;
    int measured = 0;     // four corners inside the frame
    int cardsInGoal = 0;  // every side of the card within the goal
    int sides = 0;        // sides measured
    int sidesInGoal = 0;
    int gross = 0;  // a side more than kGross px from its true side
    double worstInside = 0.0;
    double worstOutside = 0.0;
    int paths[5] = {0, 0, 0, 0, 0};
    int disagrees = 0;
};

const char* PathName(int p) {
    switch (static_cast<DetectPath>(p)) {
        case DetectPath::kNone:
            return "none";
        case DetectPath::kRowExtent:
            return "row extent";
        case DetectPath::kRectangleSeeded:
            return "rectangle-seeded";
        case DetectPath::kOutlineSeeded:
            return "outline-seeded";
        case DetectPath::kRectangleFallback:
            return "rectangle fallback";
    }
    return "?";
}

void Measure(const Scene& scene, const Frame& frame, int32_t shape, bool verbose, int index,
             const char* category, Tally& t) {
    DetectorResult r{};
    DetectorDiagnostics diag;
    RectangularityHint hint{0, 0};
    DetectCorners(frame.pixels.data(), kWidth, kHeight, 0, kDefaultThreshold, shape, &hint, &r,
                  &diag);
    ++t.frames;
    ++t.paths[static_cast<int>(diag.path)];
    if (diag.outlineDisagrees) ++t.disagrees;
    if (!InsideFrame(scene.truth, 0.0)) return;
    ++t.measured;
    if (!r.found) {
        ++t.gross;
        t.sides += 4;
        if (verbose) std::printf("  %s #%d shape %d: not found\n", category, index, shape);
        return;
    }
    double off[8];
    SideOffsets(scene.truth, r, off);
    bool all = true;
    double lo = 1e300, hi = -1e300;
    for (int i = 0; i < 4; ++i) {
        bool in = true;
        for (int e = 0; e < 2; ++e) {
            const double v = off[2 * i + e];
            if (!(v >= kGoalInside && v <= kGoalOutside)) in = false;
            if (std::isnan(v)) continue;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        ++t.sides;
        if (in) ++t.sidesInGoal;
        all = all && in;
    }
    if (all) ++t.cardsInGoal;
    if (lo < -kGross || hi > kGross) ++t.gross;
    t.worstInside = std::min(t.worstInside, lo);
    t.worstOutside = std::max(t.worstOutside, hi);
    if (verbose && !all) {
        std::printf("  %s #%d shape %d path %s: offsets %.2f to %.2f, gap %.2f; true", category,
                    index, shape, PathName(static_cast<int>(diag.path)), lo, hi, diag.outlineGap);
        for (int i = 0; i < 4; ++i)
            std::printf(" (%.3f, %.3f)", scene.truth.x[i], scene.truth.y[i]);
        std::printf("\n");
    }
}

// printf into a growing text, so the table can go to stdout and to the summary file alike.
void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

}  // namespace
}  // namespace tfx::bench

int main(int argc, char** argv) {
    using namespace tfx;
    using namespace tfx::bench;
    bool verbose = false;
    int scale = 1;
    const char* summary = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--verbose") == 0) {
            verbose = true;
        } else if (std::strcmp(argv[i], "--quick") == 0) {
            scale = 0;
        } else if (std::strncmp(argv[i], "--summary=", 10) == 0) {
            summary = argv[i] + 10;
        } else {
            std::fprintf(stderr,
                         "usage: robustness_bench [--verbose] [--quick] [--summary=FILE]\n");
            return 2;
        }
    }
    const Category categories[] = {
        {"perspective", Perspective, 400, 1, true},
        {"tilt 76-80", SteepTilt, 60, 2, true},
        {"sliver 3 px", Sliver, 60, 3, true},
        {"12 px across", Tiny, 60, 4, true},
        {"at the border", Border, 60, 5, true},
        {"second region", SecondRegion, 60, 6, true},
        {"blurred 60 % (not counted)", Blurred, 40, 7, false},
    };
    std::string table;
    Append(table,
           "Cards of %d x %d, exact coverage, threshold %d (the default), hint cleared per "
           "frame.\n",
           kWidth, kHeight, kDefaultThreshold);
    Append(table,
           "Goal: every side within %.2f px inside to %.2f px outside its true side, at "
           "both true corners, for every card with four corners inside the frame.\n",
           -kGoalInside, kGoalOutside);
    Append(table,
           "Pairs are boundary shape / row-extent shape; paths are the boundary shape's "
           "share of frames.\n\n");
    Append(table,
           "| cards | frames | measured | cards in goal | sides in goal | cards off > %.0f px "
           "| worst inside px | worst outside px | rectangle-seeded | outline-seeded | "
           "rectangle fallback | outline disagrees |\n",
           kGross);
    Append(table, "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n");
    int missed[2] = {0, 0};
    int measured = 0;
    for (const Category& c : categories) {
        const int cards = scale ? c.cards : std::max(1, c.cards / 10);
        Tally tally[2];
        Draw d(c.seed);
        int made = 0;
        for (int tries = 0; made < cards && tries < 1000 * cards; ++tries) {
            Scene scene;
            if (!c.make(d, scene)) continue;
            const Frame frame = Render(scene);
            for (int s = 0; s < 2; ++s) {
                const int32_t shape = s == 0 ? kTargetShapeBoundary : kTargetShapeRowExtent;
                Measure(scene, frame, shape, verbose, made, c.name, tally[s]);
            }
            ++made;
        }
        const Tally& b = tally[0];
        const Tally& r = tally[1];
        if (c.countsForGoal) {
            missed[0] += b.measured - b.cardsInGoal;
            missed[1] += r.measured - r.cardsInGoal;
            measured += b.measured;
        }
        auto share = [&](DetectPath p) {
            return 100.0 * b.paths[static_cast<int>(p)] / std::max(1, b.frames);
        };
        Append(table,
               "| %s | %d | %d | %d / %d | %d / %d | %d / %d | %.2f / %.2f | %.2f / %.2f | %.0f %% "
               "| %.0f %% | %.0f %% | %d / %d |\n",
               c.name, b.frames, b.measured, b.cardsInGoal, r.cardsInGoal, b.sidesInGoal,
               r.sidesInGoal, b.gross, r.gross, std::max(0.0, -b.worstInside),
               std::max(0.0, -r.worstInside), std::max(0.0, b.worstOutside),
               std::max(0.0, r.worstOutside), share(DetectPath::kRectangleSeeded),
               share(DetectPath::kOutlineSeeded), share(DetectPath::kRectangleFallback),
               b.disagrees, r.disagrees);
    }
    Append(table,
           "\nOf %d measured cards in the counted rows, %d miss the goal with the boundary "
           "shape and %d with the row-extent shape.\n",
           measured, missed[0], missed[1]);
    std::fputs(table.c_str(), stdout);
    if (summary) {
        std::FILE* f = std::fopen(summary, "w");
        if (!f || std::fputs(table.c_str(), f) < 0 || std::fclose(f) != 0) {
            std::fprintf(stderr, "robustness_bench: cannot write %s\n", summary);
            return 1;
        }
    }
    return 0;
}
