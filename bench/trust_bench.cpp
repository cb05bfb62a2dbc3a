// Whether a compositor can trust the corners and the suspect flags on shots that look like real
// footage: holdouts passing over the card, rounded corners, a feather, motion blur, camera shake,
// stops and reversals, a whip pan, a keyer's matte, a thin bar, a dropped frame, a second region.
// Every case's frames (exact coverage, tests/support/synth.h) run through the core's track loop in both
// corner modes; its corners are measured against the true corners, and its verdicts against the
// frames whose corners are really off. Prints figures and goals; nothing is timed.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "bench_figures.h"
#include "card_camera.h"
#include "core/corner_quad.h"
#include "core/track/suspect.h"
#include "core/track/track_loop.h"
#include "support/synth.h"
#include "tools/io/frame_buffer.h"
#include "tools/io/png_io.h"

namespace tfx::bench {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kWidth = 960;
constexpr int32_t kHeight = 540;
constexpr int kFrames = 30;
constexpr int kShutterSamples = 12;
// A frame is bad when a sub-pixel corner is further than this from the true corner...
constexpr double kSubpixelTolerance = 0.5;
// ... or a pixel-level corner further than this beyond the mode's bias (see kDefinitions), or
// either further from the true corner than kNoCornerShare of the card's shortest side and at least
// kNoCornerFloor px: a case that is its own clean twin would otherwise hide a corner thrown far
// off, and the pixel-level bias (the fit's margin, the blur's reach) stays well within that.
constexpr double kPixelTolerance = 1.5;
constexpr double kNoCornerShare = 0.25;
constexpr double kNoCornerFloor = 8.0;
// Occluder cases: at most this many frames of kFrames off with sub-pixel corners, and at most
// one frame in six flagged while its corners are right.
constexpr int kGoalOffFrames = 2;
constexpr int kGoalFalseFlags = kFrames / 6;

using Corners = std::array<Point2d, 4>;

// ---- The shots -------------------------------------------------------------------------------

// Which goals a case is held to.
enum class Group {
    kOccluder,  // a holdout over the card: sub-pixel frames off at most twice, each flagged;
                // at most one frame in six flagged while right
    kQuiet,     // rounded, feathered, blurred, moved by the camera: no suspect frame at all
    kOther,     // the rest: every bad frame flagged
};

struct Shot {
    std::vector<std::vector<uint8_t>> frames;  // host layout, packed rows
    std::vector<Corners> truth;                // UL, UR, LR, LL of the card as built
};

Corners ToCorners(const double x[4], const double y[4]) {
    Corners c;
    for (int k = 0; k < 4; ++k) c[static_cast<size_t>(k)] = {x[k], y[k]};
    return c;
}

Corners CardCorners(const CardPose& pose) {
    double x[4];
    double y[4];
    ProjectCard(pose, x, y);
    return ToCorners(x, y);
}

CoverageShape QuadShape(const Corners& c) {
    const double x[4] = {c[0].x, c[1].x, c[2].x, c[3].x};
    const double y[4] = {c[0].y, c[1].y, c[2].y, c[3].y};
    return PolygonShape(x, y, 4);
}

Point2d Lerp(const Point2d& a, const Point2d& b, double t) {
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}

// The point `along` of the way from corner `from` to the next corner, moved `inward` pixels
// towards the card's inside, perpendicular to that side.
Point2d OnSide(const Corners& c, int from, double along, double inward) {
    const Point2d& a = c[static_cast<size_t>(from)];
    const Point2d& b = c[static_cast<size_t>((from + 1) % 4)];
    const Point2d p = Lerp(a, b, along);
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    double nx = -(b.y - a.y) / length;
    double ny = (b.x - a.x) / length;
    const double mx = 0.25 * (c[0].x + c[1].x + c[2].x + c[3].x);
    const double my = 0.25 * (c[0].y + c[1].y + c[2].y + c[3].y);
    if (nx * (mx - p.x) + ny * (my - p.y) < 0.0) {
        nx = -nx;
        ny = -ny;
    }
    return {p.x + inward * nx, p.y + inward * ny};
}

// A value given at key frames, linear between them and held beyond.
double Keyed(const std::vector<std::array<double, 2>>& keys, double t) {
    if (t <= keys.front()[0]) return keys.front()[1];
    for (size_t i = 1; i < keys.size(); ++i) {
        if (t <= keys[i][0]) {
            const double s = (t - keys[i - 1][0]) / (keys[i][0] - keys[i - 1][0]);
            return keys[i - 1][1] + s * (keys[i][1] - keys[i - 1][1]);
        }
    }
    return keys.back()[1];
}

// The shots' usual card: 380 x 240 px, tilted and turned a little, drifting right and down; its
// right side leans about 7 degrees (top to the right), 2 with spin0 -2.
CardPose MovingCard(double t, double spin0 = 3.0) {
    CardPose p;
    p.width = 380.0;
    p.height = 240.0;
    p.tiltDegrees = 12.0 + 0.2 * t;
    p.turnDegrees = -8.0 + 0.1 * t;
    p.spinDegrees = spin0 + 0.05 * t;
    p.centerX = 420.0 + 2.0 * t;
    p.centerY = 255.0 + 0.6 * t;
    return p;
}

Corners MovingCorners(double t) {
    return CardCorners(MovingCard(t));
}

// Renders kFrames frames: the instant at each time through a shutter of `shutter` frames, then
// `post` on each frame's alpha. The true corners are those at the frame's own time.
Shot Film(const std::function<Instant(double)>& at, const std::function<Corners(double)>& card,
          double shutter, const std::function<void(int, std::vector<double>&)>& post = {}) {
    Shot shot;
    std::vector<double> alpha;
    for (int f = 0; f < kFrames; ++f) {
        RenderShutter(at, f, shutter, kShutterSamples, kWidth, kHeight, alpha);
        if (post) post(f, alpha);
        shot.frames.push_back(HostPixels(alpha));
        shot.truth.push_back(card(f));
    }
    return shot;
}

Instant CardOnly(const Corners& c) {
    Instant i;
    i.card = QuadShape(c);
    return i;
}

// A 20 px pole (a holdout) rising from below the frame to 45% up the card's right side, which
// leans about 2 degrees. u is how far its left edge lies inside the right side where they come
// closest: it notches the bottom side, leaves a narrowing strip of card beside the right side,
// covers the lower-right corner, runs 5 to 1.5 px inside the right side, nearly parallel to it,
// and leaves.
Shot Pole(bool clean) {
    const std::vector<std::array<double, 2>> depth = {{0, 230.0}, {9, 60.0},  {13, 30.0},
                                                      {17, 12.0}, {20, 5.0},  {23, 3.0},
                                                      {25, 1.5},  {27, -8.0}, {29, -30.0}};
    const auto card = [](double t) { return CardCorners(MovingCard(t, -2.0)); };
    const auto at = [clean, depth, card](double t) {
        const Corners c = card(t);
        Instant i = CardOnly(c);
        if (clean) return i;
        const Point2d& ur = c[1];
        const Point2d& lr = c[2];
        const double top = lr.y - 0.45 * (lr.y - ur.y);
        const double side = ur.x + (top - ur.y) / (lr.y - ur.y) * (lr.x - ur.x);
        const double left = std::min(side, lr.x) - Keyed(depth, t);
        i.holdouts.push_back(BarShape(left + 10.0, top, left + 10.0, kHeight + 60.0, 20.0));
        return i;
    };
    return Film(at, card, 0.5);
}

// A disc of radius 45 px: its centre runs along the top side to the upper-right corner (a notch,
// then the corner covered), then down the right side and inward until its edge runs 3 px inside
// that side, a thin strip of card beside it.
Shot Disc(bool clean) {
    const std::vector<std::array<double, 2>> inward = {
        {12, 0.0}, {16, 20.0}, {20, 47.0}, {26, 48.0}, {29, 60.0}};
    const auto at = [clean, inward](double t) {
        const Corners c = MovingCorners(t);
        Instant i = CardOnly(c);
        if (clean) return i;
        const Point2d centre = t <= 12.0 ? OnSide(c, 0, 0.45 + 0.55 * t / 12.0, 0.0)
                                         : OnSide(c, 1, 0.75 * (t - 12.0) / 17.0, Keyed(inward, t));
        i.holdouts.push_back(DiscShape(centre.x, centre.y, 45.0));
        return i;
    };
    return Film(at, MovingCorners, 0.5);
}

// A hand (150 px, fingers pointing into the card) coming over the left side, then moving in
// until its palm covers the side and, passing down, the lower-left corner; it leaves below.
Shot Hand(bool clean) {
    // How far the middle of the palm's top edge (the fingers' base) lies outside the left side.
    const std::vector<std::array<double, 2>> outside = {{0, 40.0}, {10, 40.0}, {18, -30.0}};
    const auto at = [clean, outside](double t) {
        const Corners c = MovingCorners(t);
        Instant i = CardOnly(c);
        if (clean) return i;
        // Along the left side from LL (0) up to UL (1); negative: below LL.
        const double along = 0.7 - 1.0 * t / 29.0;
        const double out = Keyed(outside, t);
        Point2d p;
        if (along >= 0.0) {
            p = OnSide(c, 3, along, -out);
        } else {
            const Point2d base = OnSide(c, 3, 0.0, -out);
            const double length = std::hypot(c[0].x - c[3].x, c[0].y - c[3].y);
            p = {base.x - along * length * (c[0].x - c[3].x) / length,
                 base.y - along * length * (c[0].y - c[3].y) / length};
        }
        i.holdouts.push_back(HandShape(p.x, p.y, 150.0, 90.0 - 15.0 * t / 29.0));
        return i;
    };
    return Film(at, MovingCorners, 0.5);
}

// A full-height pole sweeping across the card from left to right, cutting it in two.
Shot PoleAcross(bool clean) {
    const auto at = [clean](double t) {
        const Corners c = MovingCorners(t);
        Instant i = CardOnly(c);
        if (clean) return i;
        const double x = (c[0].x - 40.0) + (c[1].x - c[0].x + 80.0) * t / 29.0;
        i.holdouts.push_back(BarShape(x, -60.0, x, kHeight + 60.0, 20.0));
        return i;
    };
    return Film(at, MovingCorners, 0.5);
}

double ShortestSide(const Corners& c) {
    double s = 1e300;
    for (int k = 0; k < 4; ++k) {
        const Point2d& a = c[static_cast<size_t>(k)];
        const Point2d& b = c[static_cast<size_t>((k + 1) % 4)];
        s = std::min(s, std::hypot(b.x - a.x, b.y - a.y));
    }
    return s;
}

// A phone-like card: radius a share of its shortest side (share > 0) or fixed pixels.
Shot Rounded(double share, double pixels) {
    const auto at = [share, pixels](double t) {
        const Corners c = MovingCorners(t);
        const double x[4] = {c[0].x, c[1].x, c[2].x, c[3].x};
        const double y[4] = {c[0].y, c[1].y, c[2].y, c[3].y};
        Instant i;
        i.card = RoundedQuadShape(x, y, share > 0.0 ? share * ShortestSide(c) : pixels);
        return i;
    };
    return Film(at, MovingCorners, 0.5);
}

Shot Feather(bool) {
    const auto at = [](double t) { return CardOnly(MovingCorners(t)); };
    return Film(at, MovingCorners, 0.5,
                [](int, std::vector<double>& a) { GaussianBlur(a, kWidth, kHeight, 6.0); });
}

// A card moving 16 px a frame, the shutter open the whole interval.
Shot MotionBlur(bool) {
    const auto card = [](double t) {
        CardPose p = MovingCard(t);
        p.centerX = 250.0 + 16.0 * t;
        p.centerY = 220.0 + 4.0 * t;
        p.spinDegrees = 3.0 + 0.5 * t;
        return CardCorners(p);
    };
    return Film([card](double t) { return CardOnly(card(t)); }, card, 1.0);
}

// The usual card moved by a camera path added to its centre.
std::function<Corners(double)> OnPath(CardPose base, MotionPath path) {
    return [base, path](double t) {
        CardPose p = base;
        double dx = 0.0;
        double dy = 0.0;
        PathOffset(path, t, dx, dy);
        p.centerX += dx;
        p.centerY += dy;
        return CardCorners(p);
    };
}

Shot Moved(const CardPose& base, const MotionPath& path) {
    const auto card = OnPath(base, path);
    return Film([card](double t) { return CardOnly(card(t)); }, card, 0.5);
}

// A 130 x 85 px card in a hand-held shot: 3 to 8 px a frame in random directions.
Shot Shake(bool) {
    CardPose base;
    base.width = 130.0;
    base.height = 85.0;
    base.tiltDegrees = 10.0;
    base.turnDegrees = 5.0;
    base.spinDegrees = -6.0;
    base.centerX = 480.0;
    base.centerY = 270.0;
    return Moved(base, ShakePath(kFrames, 3.0, 8.0, 0x5EED));
}

CardPose StartingAt(double x, double y) {
    CardPose p = MovingCard(0.0);
    p.centerX = x;
    p.centerY = y;
    return p;
}

Shot Stop(bool) {
    return Moved(StartingAt(300.0, 230.0),
                 VelocityPath(kFrames, {{0, 12.0, 3.0}, {14, 12.0, 3.0}, {15, 0.0, 0.0}}));
}

Shot Reverse(bool) {
    return Moved(StartingAt(320.0, 230.0),
                 VelocityPath(kFrames, {{0, 12.0, 3.0}, {14, 12.0, 3.0}, {15, -12.0, -3.0}}));
}

// Slow, then up to 90 px a frame over a few frames, then slow again.
Shot Whip(bool) {
    return Moved(
        StartingAt(230.0, 250.0),
        VelocityPath(kFrames, {{0, 2.0, 0.5}, {9, 2.0, 0.5}, {12, 90.0, 6.0}, {15, 2.0, 0.5}}));
}

// A keyer's matte of the usual card: a soft edge whose half-alpha point sits 0.35 px inside the
// true edge, grain, and stray specks all over the frame (the clean twin: the soft edge alone).
Shot Keyer(bool clean) {
    const auto at = [](double t) { return CardOnly(MovingCorners(t)); };
    return Film(at, MovingCorners, 0.5, [clean](int f, std::vector<double>& a) {
        ChokeEdges(a, kWidth, kHeight, 1.5, 0.35);
        if (clean) return;
        AddNoise(a, 0.012, 100 + static_cast<uint64_t>(f));
        AddSpecks(a, kWidth, kHeight, 40, 0.6, 2.2, 200 + static_cast<uint64_t>(f));
    });
}

// A 220 px bar widening from 1 to 3 px, moving and turning.
Shot ThinBar(bool) {
    const auto bar = [](double t) {
        const double angle = (25.0 + 0.4 * t) * 3.14159265358979323846 / 180.0;
        const double cx = 300.0 + 6.0 * t;
        const double cy = 200.0 + 3.0 * t;
        const double dx = 110.0 * std::cos(angle);
        const double dy = 110.0 * std::sin(angle);
        return BarShape(cx - dx, cy - dy, cx + dx, cy + dy, 1.0 + 2.0 * t / 29.0);
    };
    const auto corners = [bar](double t) {
        const CoverageShape shape = bar(t);
        return ToCorners(shape.pieces.front().x, shape.pieces.front().y);
    };
    return Film(
        [bar](double t) {
            Instant i;
            i.card = bar(t);
            return i;
        },
        corners, 0.5);
}

// Frames 11 and 19 come back with alpha 3 everywhere, below the default threshold.
Shot Dropped(bool clean) {
    const auto at = [](double t) { return CardOnly(MovingCorners(t)); };
    return Film(at, MovingCorners, 0.5, [clean](int f, std::vector<double>& a) {
        if (!clean && (f == 11 || f == 19)) std::fill(a.begin(), a.end(), 3.0 / 255.0);
    });
}

// A second card beside the right side: it closes in to 4 px, stays there, then grows (up and
// down, and away) until it is larger than the card.
Shot SecondRegion(bool clean) {
    const std::vector<std::array<double, 2>> gap = {{0, 150.0}, {10, 4.0}};
    const std::vector<std::array<double, 2>> width = {{0, 120.0}, {18, 120.0}, {29, 280.0}};
    const std::vector<std::array<double, 2>> extra = {{0, 20.0}, {18, 20.0}, {29, 200.0}};
    const auto at = [clean, gap, width, extra](double t) {
        const Corners c = MovingCorners(t);
        Instant i = CardOnly(c);
        if (clean) return i;
        const Point2d& ur = c[1];
        const Point2d& lr = c[2];
        const double length = std::hypot(lr.x - ur.x, lr.y - ur.y);
        const double ex = (lr.x - ur.x) / length;
        const double ey = (lr.y - ur.y) / length;
        const Point2d out = OnSide(c, 1, 0.0, -1.0);  // one pixel outward from UR
        const double nx = out.x - ur.x;
        const double ny = out.y - ur.y;
        const double g = Keyed(gap, t);
        const double w = Keyed(width, t);
        const double e = Keyed(extra, t);
        const Point2d a = {ur.x + g * nx - 0.5 * e * ex, ur.y + g * ny - 0.5 * e * ey};
        const double h = length + e;
        const double x[4] = {a.x, a.x + w * nx, a.x + w * nx + h * ex, a.x + h * ex};
        const double y[4] = {a.y, a.y + w * ny, a.y + w * ny + h * ey, a.y + h * ey};
        i.others.push_back(PolygonShape(x, y, 4));
        return i;
    };
    return Film(at, MovingCorners, 0.5);
}

struct Case {
    const char* name;
    Group group;
    bool twin;  // the clean twin differs from the case (else the case is its own)
    const char* what;
    std::function<Shot(bool clean)> build;
};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"clean", Group::kQuiet, false,
         "the usual card: 380 x 240 px, tilted 12-18 deg, turned, drifting 2 px a frame; shutter "
         "half open",
         [](bool) {
             return Film([](double t) { return CardOnly(MovingCorners(t)); }, MovingCorners, 0.5);
         }},
        {"pole", Group::kOccluder, true,
         "the usual card with its right side leaning 2 deg, a 20 px holdout pole up to 45% of "
         "that side: notches the bottom side (frames 0-12), leaves a strip of card beside the "
         "right side narrowing from 10 to 1 px (13-15), covers the lower-right corner with its "
         "left edge 16 to 7 px inside the right side (16-19), then 5 to 1.5 px (20-25), and "
         "leaves (26-29)",
         Pole},
        {"disc", Group::kOccluder, true,
         "a holdout disc, radius 45 px: notches the top side (frames 0-9), covers the "
         "upper-right corner (10-15), notches the right side (16-19), runs down it with its edge "
         "3 px inside it (20-26)",
         Disc},
        {"hand", Group::kOccluder, true,
         "a hand-like holdout (150 px, fingers into the card) over the left side, then its palm "
         "over that side and the lower-left corner (frames 18-24)",
         Hand},
        {"pole across", Group::kOther, true,
         "a full-height 20 px holdout pole sweeping across the card, cutting it in two",
         PoleAcross},
        {"rounded 6%", Group::kQuiet, false,
         "corners rounded by 6% of the shortest side (about 14 px)",
         [](bool) { return Rounded(0.06, 0.0); }},
        {"rounded 30px", Group::kQuiet, false, "corners rounded by 30 px",
         [](bool) { return Rounded(0.0, 30.0); }},
        {"feather", Group::kQuiet, false, "the card's coverage blurred, sigma 6 px", Feather},
        {"motion blur", Group::kQuiet, false,
         "16 px a frame, spinning 0.5 deg a frame, shutter open the whole interval", MotionBlur},
        {"shake", Group::kQuiet, false,
         "a 130 x 85 px card shaken 3-8 px a frame in random directions (seeded)", Shake},
        {"stop", Group::kQuiet, false, "12 px a frame, stopping dead at frame 15", Stop},
        {"reverse", Group::kQuiet, false, "12 px a frame, reversing at frame 15", Reverse},
        {"whip pan", Group::kQuiet, false,
         "2 px a frame, up to 90 px a frame between frames 10 and 15, then 2 px a frame", Whip},
        {"keyer", Group::kOther, true,
         "a keyer's matte: edge blurred 1.5 px with its half point 0.35 px inside, grain "
         "(sd 3 levels), 40 specks of 0.6-2.2 px radius over the frame (clean twin: the soft "
         "edge alone)",
         Keyer},
        {"thin bar", Group::kOther, false,
         "a 220 px bar widening from 1 to 3 px, moving and turning", ThinBar},
        {"dropped frame", Group::kOther, true,
         "the clean card with frames 11 and 19 at alpha 3 everywhere", Dropped},
        {"second region", Group::kOther, true,
         "a second card closing in to 4 px beside the right side (frame 10 on), growing larger "
         "than the card from frame 18",
         SecondRegion},
    };
    return cases;
}

// ---- Running the loop ------------------------------------------------------------------------

class MemorySource : public FrameSource {
public:
    explicit MemorySource(const Shot& shot) : shot_(shot) {}
    FrameFetch Fetch(int32_t index, const RationalTime&) override {
        FrameFetch fetch;
        fetch.status = FetchStatus::kFrame;
        fetch.view = {shot_.frames[static_cast<size_t>(index)].data(), kWidth, kHeight, 0};
        return fetch;
    }
    int32_t Release() override { return 0; }

private:
    const Shot& shot_;
};

class KeepingSink : public CornerSink {
public:
    std::vector<FrameReport> reports;
    std::vector<std::optional<FrameVerdict>> verdicts =
        std::vector<std::optional<FrameVerdict>>(static_cast<size_t>(kFrames));
    void OnFrame(const FrameReport& report) override { reports.push_back(report); }
    void OnVerdict(const FrameVerdict& verdict) override {
        if (verdict.index >= 0 && verdict.index < kFrames) {
            verdicts[static_cast<size_t>(verdict.index)] = verdict;
        }
    }
};

class Onward : public TrackProgress {
public:
    bool Update(int32_t, int32_t) override { return true; }
};

KeepingSink Track(const Shot& shot, int32_t threshold, bool subpixel) {
    TrackLoopSettings settings;
    settings.alphaThreshold = threshold;
    settings.subpixelCorners = subpixel;
    FrameRange range;
    range.count = kFrames;
    MemorySource source(shot);
    KeepingSink sink;
    Onward onward;
    RunTrackLoop(settings, range, source, sink, onward);
    return sink;
}

// ---- Measuring -------------------------------------------------------------------------------

struct FrameFigures {
    bool tracked = false;
    bool turned = false;              // its best-fitting rotation is not the sequence's
    std::array<Point2d, 4> offset{};  // found minus true, per true corner
    std::array<double, 4> error{};
    std::array<double, 4> uncertainty{};
    bool bad = false;
    bool flagged = false;
    std::string flags;    // the verdict's kinds, "+"-joined
    std::string outcome;  // sub-pixel: the refinement's outcome
};

struct RunFigures {
    std::vector<FrameFigures> frames;
    int rotation = 0;
    int tracked = 0;
    int corners = 0;
    double sum = 0.0;
    double worst = 0.0;
    int steps = 0;
    double jitterSq = 0.0;
    int exceeding = 0;  // corners whose error exceeds their uncertainty
    int bad = 0;
    int flagged = 0;
    int hits = 0;  // bad and flagged

    double Mean() const { return corners ? sum / corners : kNan; }
    double Jitter() const { return steps ? std::sqrt(jitterSq / steps) : kNan; }
    double Exceeding() const { return corners ? double(exceeding) / corners : kNan; }
    double Precision() const { return flagged ? double(hits) / flagged : kNan; }
    double Recall() const { return bad ? double(hits) / bad : kNan; }
    int FalseFlags() const { return flagged - hits; }
};

double Distance2(const Point2d& a, const Point2d& b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// The r for which found corner (k + r) mod 4 best matches true corner k.
int BestRotation(const CornerQuad& found, const Corners& truth) {
    int best = 0;
    double bestCost = 1e300;
    for (int r = 0; r < 4; ++r) {
        double cost = 0.0;
        for (int k = 0; k < 4; ++k) {
            cost += Distance2(found.p[(k + r) % 4], truth[static_cast<size_t>(k)]);
        }
        if (cost < bestCost) {
            bestCost = cost;
            best = r;
        }
    }
    return best;
}

// Each pixel-level corner's bias at each frame: its offset from the true corner on the clean
// twin; where the twin has no trusted frame there, the twin's mean offset of that corner.
struct Bias {
    std::vector<std::optional<std::array<Point2d, 4>>> atFrame;
    std::array<Point2d, 4> mean{};

    Point2d At(int frame, int k) const {
        const auto& f = atFrame[static_cast<size_t>(frame)];
        return f ? (*f)[static_cast<size_t>(k)] : mean[static_cast<size_t>(k)];
    }
};

RunFigures Measure(const Shot& shot, const KeepingSink& sink, bool subpixel, const Bias* bias) {
    RunFigures run;
    run.frames.resize(static_cast<size_t>(kFrames));
    int votes[4] = {0, 0, 0, 0};
    for (const FrameReport& r : sink.reports) {
        if (r.status != FrameStatus::kTracked) continue;
        ++votes[BestRotation(r.corners, shot.truth[static_cast<size_t>(r.index)])];
    }
    run.rotation = static_cast<int>(std::max_element(votes, votes + 4) - votes);
    for (const FrameReport& r : sink.reports) {
        FrameFigures& f = run.frames[static_cast<size_t>(r.index)];
        const Corners& truth = shot.truth[static_cast<size_t>(r.index)];
        double shortest = 1e300;
        for (size_t k = 0; k < 4; ++k) {
            shortest = std::min(shortest, std::sqrt(Distance2(truth[k], truth[(k + 1) % 4])));
        }
        const double noCorner = std::max(kNoCornerFloor, kNoCornerShare * shortest);
        if (r.status == FrameStatus::kTracked) {
            f.tracked = true;
            f.turned = BestRotation(r.corners, truth) != run.rotation;
            if (r.subpixelTried) f.outcome = SubpixelOutcomeText(r.subpixel);
            ++run.tracked;
            for (int k = 0; k < 4; ++k) {
                const int j = (k + run.rotation) % 4;
                const auto kk = static_cast<size_t>(k);
                f.offset[kk] = {r.corners.p[j].x - truth[kk].x, r.corners.p[j].y - truth[kk].y};
                f.error[kk] = std::hypot(f.offset[kk].x, f.offset[kk].y);
                f.uncertainty[kk] = r.uncertainty[j].px;
                ++run.corners;
                run.sum += f.error[kk];
                run.worst = std::max(run.worst, f.error[kk]);
                if (f.error[kk] > f.uncertainty[kk]) ++run.exceeding;
                double beyond = f.error[kk];
                if (!subpixel && bias != nullptr) {
                    const Point2d b = bias->At(r.index, k);
                    beyond = std::hypot(f.offset[kk].x - b.x, f.offset[kk].y - b.y);
                }
                if (beyond > (subpixel ? kSubpixelTolerance : kPixelTolerance)) f.bad = true;
                if (f.error[kk] > noCorner) f.bad = true;
            }
            if (f.turned) f.bad = true;
        } else {
            f.bad = true;  // the track has a hole here
        }
        const auto& verdict = sink.verdicts[static_cast<size_t>(r.index)];
        if (verdict && !verdict->notes.empty()) {
            f.flagged = true;
            for (const SuspectNote& note : verdict->notes) {
                if (!f.flags.empty()) f.flags += '+';
                f.flags += SuspectKindKey(note.kind);
            }
        }
        run.bad += f.bad ? 1 : 0;
        run.flagged += f.flagged ? 1 : 0;
        run.hits += f.bad && f.flagged ? 1 : 0;
    }
    for (int i = 1; i < kFrames; ++i) {
        const FrameFigures& a = run.frames[static_cast<size_t>(i - 1)];
        const FrameFigures& b = run.frames[static_cast<size_t>(i)];
        if (!a.tracked || !b.tracked) continue;
        for (size_t k = 0; k < 4; ++k) {
            run.jitterSq += Distance2(
                {b.offset[k].x - a.offset[k].x, b.offset[k].y - a.offset[k].y}, {0.0, 0.0});
            ++run.steps;
        }
    }
    return run;
}

Bias BiasOf(const RunFigures& twin) {
    Bias bias;
    bias.atFrame.resize(static_cast<size_t>(kFrames));
    int count = 0;
    for (int i = 0; i < kFrames; ++i) {
        const FrameFigures& f = twin.frames[static_cast<size_t>(i)];
        if (!f.tracked || f.turned) continue;
        bias.atFrame[static_cast<size_t>(i)] = f.offset;
        for (size_t k = 0; k < 4; ++k) {
            bias.mean[k].x += f.offset[k].x;
            bias.mean[k].y += f.offset[k].y;
        }
        ++count;
    }
    for (Point2d& m : bias.mean) {
        m.x = count ? m.x / count : 0.0;
        m.y = count ? m.y / count : 0.0;
    }
    return bias;
}

// ---- Reporting -------------------------------------------------------------------------------

std::string Percent(double share) {
    return std::isfinite(share) ? Fixed(100.0 * share, 0) + "%" : "-";
}

// "3, 5-7, 12" of the frames for which `pick` holds; "-" for none.
std::string FrameList(const RunFigures& run, const std::function<bool(const FrameFigures&)>& pick) {
    std::string out;
    int i = 0;
    while (i < kFrames) {
        if (!pick(run.frames[static_cast<size_t>(i)])) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 < kFrames && pick(run.frames[static_cast<size_t>(j + 1)])) ++j;
        if (!out.empty()) out += ", ";
        out += std::to_string(i);
        if (j > i) out += "-" + std::to_string(j);
        i = j + 1;
    }
    return out.empty() ? "-" : out;
}

struct Goal {
    const char* name;
    bool met;
};

std::vector<Goal> Goals(Group group, bool subpixel, const RunFigures& run) {
    std::vector<Goal> goals;
    goals.push_back({"recall", run.hits == run.bad});
    if (group == Group::kOccluder) {
        if (subpixel) goals.push_back({"off <= 2", run.bad <= kGoalOffFrames});
        goals.push_back({"right but flagged <= 5", run.FalseFlags() <= kGoalFalseFlags});
    }
    if (group == Group::kQuiet) goals.push_back({"no suspect", run.flagged == 0});
    return goals;
}

std::string GoalText(const std::vector<Goal>& goals) {
    std::string out;
    for (const Goal& g : goals) {
        if (!out.empty()) out += "; ";
        out += std::string(g.name) + (g.met ? " met" : " MISSED");
    }
    return out;
}

const char* const kModeNames[2] = {"pixel", "sub-pixel"};

std::string FrameDump(const Case& c, int32_t threshold, bool subpixel, const Shot& shot,
                      const KeepingSink& sink, const RunFigures& run) {
    std::string out = std::string("### ") + c.name + ", " + kModeNames[subpixel ? 1 : 0] +
                      ", threshold " + std::to_string(threshold) +
                      " (corners by their true names; tracked corner (k + " +
                      std::to_string(run.rotation) + ") mod 4 is true corner k)\n";
    for (const FrameReport& r : sink.reports) {
        const FrameFigures& f = run.frames[static_cast<size_t>(r.index)];
        char line[512];
        if (!f.tracked) {
            std::snprintf(line, sizeof line, "%2d  no track (status %d)%s  flags: %s\n", r.index,
                          static_cast<int>(r.status), f.bad ? "  BAD" : "",
                          f.flags.empty() ? "-" : f.flags.c_str());
            out += line;
            continue;
        }
        std::string corners;
        for (size_t k = 0; k < 4; ++k) {
            const Point2d& t = shot.truth[static_cast<size_t>(r.index)][k];
            corners += "  " + std::string(kCornerLabels[k]) + " " + Fixed(t.x + f.offset[k].x, 2) +
                       "," + Fixed(t.y + f.offset[k].y, 2) + " err " + Fixed(f.error[k], 3) +
                       " unc " + Fixed(f.uncertainty[k], 3);
        }
        std::snprintf(line, sizeof line, "%2d %s%s%s  flags: %s  %s\n", r.index, corners.c_str(),
                      f.turned ? "  TURNED" : "", f.bad ? "  BAD" : "",
                      f.flags.empty() ? "-" : f.flags.c_str(), f.outcome.c_str());
        out += line;
    }
    return out;
}

const char kDefinitions[] =
    "Definitions. Each case is 30 frames of 960 x 540, exact coverage (tests/support/synth.h), run "
    "through the core's track loop (RunTrackLoop) with the boundary shape. True corners are "
    "matched to the tracked ones by the rotation of corner names that fits most frames of the "
    "sequence; a frame whose best-fitting rotation differs has every corner wrong. Error: the "
    "distance from each true corner to its tracked corner (mean and worst over the tracked "
    "frames). Jitter: the root mean square of the frame-to-frame change of tracked minus true, "
    "over consecutive tracked frames. err > unc: the share of corners whose error exceeds their "
    "uncertainty (uncertainty[k].px). A frame is bad when it has no track, its rotation differs, "
    "or a corner is off: with sub-pixel corners more than 0.5 px from the true corner; at pixel "
    "level more than 1.5 px beyond the mode's bias, or in either mode further from the true corner "
    "than a quarter of the card's shortest side and at least 8 px (no corner of the card at "
    "all), where the bias of "
    "corner k in frame f is the "
    "offset (tracked minus true) of the pixel-level corner k of the same frame of the case's "
    "clean twin at the same threshold (the same shot without its holdouts, second region, "
    "dropped frames, or keyer grain and specks; a case without those is its own twin, so its "
    "pixel-level frames are bad only when untracked or turned); the twin's mean offset of that "
    "corner where its frame f has no trusted track. A frame is flagged when its verdict holds a "
    "suspect note (no verdict: not flagged). Precision: bad among flagged; recall: flagged among "
    "bad.\n";

}  // namespace
}  // namespace tfx::bench

int main(int argc, char** argv) {
    using namespace tfx;
    using namespace tfx::bench;
    std::vector<int32_t> thresholds;
    std::vector<std::string> filters;
    std::string summaryPath;
    std::string framesDir;
    bool dump = false;
    const auto usage = [] {
        std::fprintf(stderr,
                     "usage: trust_bench [--case=NAME]... [--threshold=1..255]... [--frames] "
                     "[--write-frames=DIR] [--summary=FILE] [--list]\n"
                     "  --case=NAME         only the cases whose name contains NAME\n"
                     "  --threshold=N       alpha threshold (default: 16 and 128)\n"
                     "  --frames            every frame's corners, errors, uncertainties, flags\n"
                     "  --write-frames=DIR  the cases' frames as PNG files, DIR/CASE/NNNN.png\n");
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--case=", 0) == 0) {
            filters.push_back(arg.substr(7));
        } else if (arg.rfind("--threshold=", 0) == 0) {
            const int t = std::atoi(arg.c_str() + 12);
            if (t < 1 || t > 255) return usage();
            thresholds.push_back(t);
        } else if (arg == "--frames") {
            dump = true;
        } else if (arg.rfind("--write-frames=", 0) == 0) {
            framesDir = arg.substr(15);
        } else if (arg.rfind("--summary=", 0) == 0) {
            summaryPath = arg.substr(10);
        } else if (arg == "--list") {
            for (const Case& c : Cases()) std::printf("%s: %s\n", c.name, c.what);
            return 0;
        } else {
            return usage();
        }
    }
    if (thresholds.empty()) thresholds = {16, 128};

    std::vector<const Case*> chosen;
    for (const Case& c : Cases()) {
        bool take = filters.empty();
        for (const std::string& f : filters)
            take = take || std::string(c.name).find(f) != std::string::npos;
        if (take) chosen.push_back(&c);
    }
    if (chosen.empty()) {
        std::fprintf(stderr, "no case matches; --list names them\n");
        return 2;
    }

    std::string tables[256];
    std::string notes[256];
    std::string dumps;
    int missed = 0;
    for (const Case* c : chosen) {
        std::fprintf(stderr, "%s ...\n", c->name);
        const Shot shot = c->build(false);
        const Shot twin = c->twin ? c->build(true) : Shot{};
        const Shot& clean = c->twin ? twin : shot;
        if (!framesDir.empty()) {
            std::string slug = c->name;
            for (char& ch : slug) {
                if (ch == ' ' || ch == '%') ch = '-';
            }
            const std::filesystem::path dir = std::filesystem::path(framesDir) / slug;
            std::filesystem::create_directories(dir);
            std::ofstream truth(dir / "truth.txt");
            for (int f = 0; f < kFrames; ++f) {
                FrameBuffer frame;
                frame.width = kWidth;
                frame.height = kHeight;
                frame.rowBytes = kWidth * 4;
                // Colour and alpha bytes hold the same value, so the host's order is RGBA too.
                frame.pixels = shot.frames[static_cast<size_t>(f)];
                char name[32];
                std::snprintf(name, sizeof name, "%04d.png", f);
                std::string error;
                if (!WritePngFrame((dir / name).string(), frame, error, kFastPngCompression)) {
                    std::fprintf(stderr, "%s\n", error.c_str());
                    return 1;
                }
                truth << f;
                for (const Point2d& p : shot.truth[static_cast<size_t>(f)]) {
                    truth << ' ' << p.x << ' ' << p.y;
                }
                truth << '\n';
            }
        }
        for (const int32_t threshold : thresholds) {
            const RunFigures twinPixel =
                Measure(clean, Track(clean, threshold, false), false, nullptr);
            const Bias bias = BiasOf(twinPixel);
            std::string& table = tables[threshold];
            std::string& note = notes[threshold];
            note += std::string("- **") + c->name + "**: " + c->what + ".";
            for (const bool subpixel : {false, true}) {
                const KeepingSink sink = Track(shot, threshold, subpixel);
                const RunFigures run = Measure(shot, sink, subpixel, &bias);
                const std::vector<Goal> goals = Goals(c->group, subpixel, run);
                for (const Goal& g : goals) missed += g.met ? 0 : 1;
                table += std::string("| ") + c->name + " | " + kModeNames[subpixel ? 1 : 0] +
                         " | " + std::to_string(run.tracked) + " | " + Fixed(run.Mean(), 3) +
                         " | " + Fixed(run.worst, 3) + " | " + Fixed(run.Jitter(), 3) + " | " +
                         Percent(run.Exceeding()) + " | " + std::to_string(run.bad) + " | " +
                         std::to_string(run.flagged) + " | " + Percent(run.Precision()) + " | " +
                         Percent(run.Recall()) + " | " + GoalText(goals) + " |\n";
                note += std::string(" ") + (subpixel ? "Sub-pixel" : "Pixel level") + ": bad " +
                        FrameList(run, [](const FrameFigures& f) { return f.bad; }) + "; flagged " +
                        FrameList(run, [](const FrameFigures& f) { return f.flagged; });
                const std::string untracked =
                    FrameList(run, [](const FrameFigures& f) { return !f.tracked; });
                if (untracked != "-") note += "; no track " + untracked;
                const std::string turned =
                    FrameList(run, [](const FrameFigures& f) { return f.turned; });
                if (turned != "-") note += "; corner names turned " + turned;
                if (subpixel) {
                    const std::string kept = FrameList(run, [](const FrameFigures& f) {
                        return f.tracked && f.outcome != "refined" &&
                               f.outcome !=
                                   SubpixelOutcomeText(SubpixelOutcome::kRefinedBesideBorder);
                    });
                    if (kept != "-") note += "; pixel-level corners kept " + kept;
                }
                note += ".";
                if (dump) dumps += FrameDump(*c, threshold, subpixel, shot, sink, run);
            }
            note += "\n";
        }
    }

    std::string out =
        std::string(kDefinitions) +
        "\nGoals: recall 100% in both modes (every bad frame flagged); occluder cases (pole, disc, "
        "hand): with sub-pixel corners at most 2 frames of 30 off (\"off <= 2\"; with recall: "
        "no frame off unless flagged), and in both modes at most one frame in six (5 of 30) "
        "flagged while its corners are right; rounded, feathered, blurred and camera-moved cards "
        "(clean, rounded, feather, motion blur, shake, stop, reverse, whip pan): no suspect "
        "frame in either mode.\n";
    for (const int32_t threshold : thresholds) {
        out +=
            "\n## Alpha threshold " + std::to_string(threshold) +
            "\n\n| case | corners | tracked | mean | worst | jitter | err > unc | bad | flagged "
            "| precision | recall | goals |\n|---|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|---|\n" +
            tables[threshold] + "\n" + notes[threshold];
    }
    if (dump) std::printf("%s\n", dumps.c_str());
    std::printf("%s", out.c_str());
    std::printf("\n%d goal%s missed.\n", missed, missed == 1 ? "" : "s");
    if (!summaryPath.empty()) {
        std::ofstream file(summaryPath);
        file << out;
        if (!file) {
            std::fprintf(stderr, "cannot write %s\n", summaryPath.c_str());
            return 1;
        }
    }
    return 0;
}
