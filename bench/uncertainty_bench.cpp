// Each corner's uncertainty against its true error, in both corner modes, on card sequences built
// here: occluders (a pole, a bar, a disc, a hand) crossing sides and corners, rounded corners, a
// feather, motion blur, shake, a keyer-like matte and a second card beside a side. Prints the
// figures per sequence; nothing is timed.
//
// A frame is bad when a corner is more than 0.5 px off with sub-pixel corners, or more than 1.5 px
// beyond the mode's bias at pixel level: the same corner's pixel-level error in the same frame
// without its occluder or second card (the sequences without one are their own clean version).
// It is flagged when a corner's uncertainty is over 1 px (sub-pixel) or over 1 px beyond its
// bias (pixel level), as the track's judge flags it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_figures.h"
#include "card_camera.h"
#include "core/detect/detector.h"
#include "core/detect/subpixel_corners.h"
#include "support/synth.h"

namespace tfx::bench {
namespace {

constexpr int32_t kWidth = 960;
constexpr int32_t kHeight = 540;
constexpr int kFrames = 30;
constexpr int32_t kThreshold = 16;
constexpr double kTolerance = 1.0;    // the judge's default
constexpr double kBadSubpixel = 0.5;  // px off
constexpr double kBadBeyondBias = 1.5;
constexpr double kPi = 3.14159265358979323846;

struct Pt {
    double x;
    double y;
};
using Corners = std::array<Pt, 4>;
using Polygon = std::vector<Pt>;

// A point of the card's plane, (hx, hy) in [-0.5, 0.5] of its width and height, on the frame.
Pt Project(const CardPose& pose, double hx, double hy) {
    const double kDeg = kPi / 180.0;
    const double cs = std::cos(pose.spinDegrees * kDeg), ss = std::sin(pose.spinDegrees * kDeg);
    const double ct = std::cos(pose.tiltDegrees * kDeg), st = std::sin(pose.tiltDegrees * kDeg);
    const double cu = std::cos(pose.turnDegrees * kDeg), su = std::sin(pose.turnDegrees * kDeg);
    const double px = hx * pose.width * cs - hy * pose.height * ss;
    const double py = hx * pose.width * ss + hy * pose.height * cs;
    const double ty = py * ct;
    const double tz = py * st;
    const double ux = px * cu + tz * su;
    const double uz = -px * su + tz * cu;
    const double depth = pose.focal + uz;
    return {pose.centerX + pose.focal * ux / depth, pose.centerY + pose.focal * ty / depth};
}

Corners CardCorners(const CardPose& pose) {
    return {Project(pose, -0.5, -0.5), Project(pose, 0.5, -0.5), Project(pose, 0.5, 0.5),
            Project(pose, -0.5, 0.5)};
}

// The card's outline with its corners rounded by `radius` (in the card's own pixels), as a convex
// polygon on the frame.
Polygon CardOutline(const CardPose& pose, double radius) {
    if (radius <= 0.0) {
        const Corners c = CardCorners(pose);
        return {c[0], c[1], c[2], c[3]};
    }
    Polygon out;
    const double rx = radius / pose.width;
    const double ry = radius / pose.height;
    const double cx[4] = {-0.5 + rx, 0.5 - rx, 0.5 - rx, -0.5 + rx};
    const double cy[4] = {-0.5 + ry, -0.5 + ry, 0.5 - ry, 0.5 - ry};
    const double start[4] = {kPi, 1.5 * kPi, 0.0, 0.5 * kPi};
    constexpr int kArc = 16;
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i <= kArc; ++i) {
            const double a = start[k] + 0.5 * kPi * i / kArc;
            out.push_back(Project(pose, cx[k] + rx * std::cos(a), cy[k] + ry * std::sin(a)));
        }
    }
    return out;
}

Polygon Disc(double cx, double cy, double r, int n = 48) {
    Polygon p;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * kPi * i / n;
        p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return p;
}

// A bar `width` wide from a to b.
Polygon Bar(Pt a, Pt b, double width) {
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    const double nx = -(b.y - a.y) / len * 0.5 * width;
    const double ny = (b.x - a.x) / len * 0.5 * width;
    return {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
}

// A bar with round ends.
Polygon Capsule(Pt a, Pt b, double r) {
    const double dir = std::atan2(b.y - a.y, b.x - a.x);
    Polygon p;
    constexpr int kEnd = 10;
    for (int i = 0; i <= kEnd; ++i) {
        const double t = dir - 0.5 * kPi + kPi * i / kEnd;
        p.push_back({b.x + r * std::cos(t), b.y + r * std::sin(t)});
    }
    for (int i = 0; i <= kEnd; ++i) {
        const double t = dir + 0.5 * kPi + kPi * i / kEnd;
        p.push_back({a.x + r * std::cos(t), a.y + r * std::sin(t)});
    }
    return p;
}

// Exact coverage of a convex polygon of any size: a fan of triangles from its centroid.
void AddConvex(const Polygon& poly, double weight, std::vector<double>& plane) {
    if (poly.size() <= 8) {
        std::vector<double> x, y;
        for (const Pt& p : poly) {
            x.push_back(p.x);
            y.push_back(p.y);
        }
        AddPolygonCoverage(x.data(), y.data(), int(poly.size()), kWidth, kHeight, weight, plane);
        return;
    }
    Pt c{0, 0};
    for (const Pt& p : poly) {
        c.x += p.x / double(poly.size());
        c.y += p.y / double(poly.size());
    }
    for (size_t i = 0; i < poly.size(); ++i) {
        const Pt& a = poly[i];
        const Pt& b = poly[(i + 1) % poly.size()];
        const double x[3] = {c.x, a.x, b.x};
        const double y[3] = {c.y, a.y, b.y};
        AddPolygonCoverage(x, y, 3, kWidth, kHeight, weight, plane);
    }
}

// ---- The sequences ----

enum class Kind {
    kPoleFromBelow,  // a pole standing in front: notches the bottom, covers a corner, clips a side
    kPoleAcross,     // the same pole through the whole frame
    kBarAlongSide,   // a short bar close and parallel to a side, a few px inside it
    kBarAcrossCorner,  // a tilted bar sweeping over a corner
    kDiscOverCorner,   // a disc crossing a corner
    kHandOverSide,     // a hand-like blob reaching over the bottom side
    kRounded6,         // a phone-like card: corners rounded by 6% of the short side
    kRounded15to30,    // corners rounded by 15 to 30 px
    kFeather,          // a Gaussian feather of sigma 5 to 7 px
    kMotionBlur,       // fast travel and spin, the shutter open the whole frame
    kShake,            // a 60 to 170 px card shaken 3 to 8 px a frame, with stops and reversals
    kKeyer,            // noise, an edge whose half-alpha point sits inside, stray specks
    kSecondCard,       // a second card 3 to 6 px beside a side
    kGrainyKeyer,      // the synthetic shots' keyer: a choked soft edge, grain and specks
    kHandHoldout,      // the synthetic shots' hand, crossing the bottom side and a corner
};

struct Sequence {
    Kind kind;
    const char* name;
    bool occluded;  // has a clean version without its occluder or second card
};

const Sequence kSequences[] = {
    {Kind::kPoleFromBelow, "pole from below", true},
    {Kind::kPoleAcross, "pole across", true},
    {Kind::kBarAlongSide, "bar along a side", true},
    {Kind::kBarAcrossCorner, "bar across a corner", true},
    {Kind::kDiscOverCorner, "disc over a corner", true},
    {Kind::kHandOverSide, "hand over a side", true},
    {Kind::kRounded6, "rounded 6%", false},
    {Kind::kRounded15to30, "rounded 15-30 px", false},
    {Kind::kFeather, "feather 5-7 px", false},
    {Kind::kMotionBlur, "motion blur", false},
    {Kind::kShake, "shake", false},
    {Kind::kKeyer, "keyer matte", false},
    {Kind::kSecondCard, "second card", true},
    {Kind::kGrainyKeyer, "grainy keyer", false},
    {Kind::kHandHoldout, "hand holdout", true},
};

struct Built {
    std::vector<uint8_t> pixels;  // host layout, rows packed
    Corners truth;
};

// The occluders' pole: 20 px wide, left edge at x, from y down (or through the whole frame).
constexpr double kPoleWidth = 20.0;

CardPose OccludedPose(double t) {
    CardPose pose;
    pose.width = 300.0;
    pose.height = 190.0;
    pose.tiltDegrees = 20.0 + 6.0 * t;
    pose.turnDegrees = 12.0 - 4.0 * t;
    pose.spinDegrees = 3.0 - 1.5 * t;
    pose.centerX = 470.0 - 150.0 * (1.0 - (1.0 - t) * (1.0 - t));
    pose.centerY = 250.0 + 12.0 * t;
    pose.focal = 1100.0;
    return pose;
}

Built Build(Kind kind, int frame, bool clean) {
    const double t = frame / double(kFrames - 1);
    Draw draw(static_cast<uint64_t>(kind) * 1000 + static_cast<uint64_t>(frame));
    std::vector<double> card(size_t(kWidth) * kHeight, 0.0);
    std::vector<double> occluder;  // coverage of what hides the card, when any
    std::vector<double> extra;     // other alpha added on top
    Built out;
    const auto occlude = [&](const Polygon& poly) {
        if (clean) return;
        if (occluder.empty()) occluder.assign(card.size(), 0.0);
        AddConvex(poly, 1.0, occluder);
    };
    double sigma = 0.0;
    bool keyer = false;
    switch (kind) {
        case Kind::kPoleFromBelow: {
            const CardPose pose = OccludedPose(t);
            AddConvex(CardOutline(pose, 0.0), 1.0, card);
            out.truth = CardCorners(pose);
            // The pole stands where the card's bottom middle starts and its right side ends.
            const double x = 452.0;
            occlude({{x, 300.0},
                     {x + kPoleWidth, 300.0},
                     {x + kPoleWidth, kHeight + 10.0},
                     {x, kHeight + 10.0}});
            break;
        }
        case Kind::kPoleAcross: {
            const CardPose pose = OccludedPose(t);
            AddConvex(CardOutline(pose, 0.0), 1.0, card);
            out.truth = CardCorners(pose);
            // Its left edge closes in on the right side from 12 px outside its lower end to 1 px;
            // the side leans 5 px, so from the middle of the sequence the pole hides its upper
            // part and its edge runs on from the side's lower part at a shallow angle.
            const double x = out.truth[2].x + 12.0 - 11.0 * t;
            occlude({{x, -10.0},
                     {x + kPoleWidth, -10.0},
                     {x + kPoleWidth, kHeight + 10.0},
                     {x, kHeight + 10.0}});
            break;
        }
        case Kind::kBarAlongSide: {
            CardPose pose = OccludedPose(0.3 + 0.2 * t);
            pose.centerX = 480.0 + 30.0 * t;
            AddConvex(CardOutline(pose, 0.0), 1.0, card);
            out.truth = CardCorners(pose);
            // Parallel to the right side, over its middle, from 6 px outside to 8 px inside.
            const Pt a = out.truth[1];
            const Pt b = out.truth[2];
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            const double ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
            const double nx = uy, ny = -ux;  // outward for a clockwise card
            const double offset = kPoleWidth / 2 + 6.0 - 14.0 * t;
            const Pt from{a.x + ux * 0.25 * len + nx * offset, a.y + uy * 0.25 * len + ny * offset};
            const Pt to{a.x + ux * 0.8 * len + nx * offset, a.y + uy * 0.8 * len + ny * offset};
            occlude(Bar(from, to, kPoleWidth));
            break;
        }
        case Kind::kBarAcrossCorner: {
            CardPose pose = OccludedPose(0.5);
            pose.spinDegrees = 8.0 + 10.0 * t;
            pose.centerX = 470.0 + 20.0 * t;
            AddConvex(CardOutline(pose, 0.0), 1.0, card);
            out.truth = CardCorners(pose);
            const double x = 560.0 + 100.0 * t;
            occlude(Bar({x - 120.0, -20.0}, {x + 60.0, 560.0}, 24.0));
            break;
        }
        case Kind::kDiscOverCorner: {
            CardPose pose = OccludedPose(0.4);
            pose.centerY = 260.0 + 20.0 * t;
            AddConvex(CardOutline(pose, 0.0), 1.0, card);
            out.truth = CardCorners(pose);
            const Pt c = out.truth[1];
            occlude(Disc(c.x - 70.0 + 120.0 * t, c.y + 40.0 - 70.0 * t, 36.0));
            break;
        }
        case Kind::kHandOverSide: {
            CardPose pose = OccludedPose(0.6);
            pose.spinDegrees = -6.0 + 4.0 * t;
            AddConvex(CardOutline(pose, 0.0), 1.0, card);
            out.truth = CardCorners(pose);
            const Pt l = out.truth[3];
            const Pt r = out.truth[2];
            const double s = 0.25 + 0.5 * t;
            const Pt palm{l.x + (r.x - l.x) * s, l.y + (r.y - l.y) * s + 70.0};
            occlude(Disc(palm.x, palm.y, 38.0));
            for (int f = 0; f < 4; ++f) {
                const double a = -kPi / 2 + (f - 1.5) * 0.28;
                const double len = 70.0 + 12.0 * (f == 1 || f == 2);
                occlude(
                    Capsule(palm, {palm.x + len * std::cos(a), palm.y + len * std::sin(a)}, 8.5));
            }
            occlude(Capsule(palm, {palm.x - 60.0, palm.y - 10.0}, 9.0));  // the thumb
            break;
        }
        case Kind::kRounded6:
        case Kind::kRounded15to30: {
            CardPose pose;
            pose.width = kind == Kind::kRounded6 ? 180.0 : 340.0;
            pose.height = kind == Kind::kRounded6 ? 360.0 : 210.0;
            pose.tiltDegrees = 10.0 + 25.0 * t;
            pose.turnDegrees = -15.0 + 25.0 * t;
            pose.spinDegrees = -8.0 + 30.0 * t;
            pose.centerX = 400.0 + 150.0 * t;
            pose.centerY = 270.0 + 10.0 * t;
            const double radius = kind == Kind::kRounded6 ? 0.06 * std::min(pose.width, pose.height)
                                                          : 15.0 + 15.0 * t;
            AddConvex(CardOutline(pose, radius), 1.0, card);
            out.truth = CardCorners(pose);
            break;
        }
        case Kind::kFeather:
        case Kind::kKeyer: {
            CardPose pose;
            pose.width = 320.0;
            pose.height = 200.0;
            pose.tiltDegrees = 15.0 + 20.0 * t;
            pose.turnDegrees = 10.0 - 20.0 * t;
            pose.spinDegrees = 5.0 + 25.0 * t;
            pose.centerX = 420.0 + 120.0 * t;
            pose.centerY = 260.0 + 20.0 * t;
            out.truth = CardCorners(pose);
            if (kind == Kind::kFeather) {
                AddConvex(CardOutline(pose, 0.0), 1.0, card);
                sigma = 5.0 + 2.0 * t;
            } else {
                // The matte's edge sits 0.6 px inside the true edge, softened.
                CardPose inner = pose;
                inner.width -= 1.2;
                inner.height -= 1.2;
                AddConvex(CardOutline(inner, 0.0), 1.0, card);
                sigma = 1.2;
                keyer = true;
            }
            break;
        }
        case Kind::kMotionBlur: {
            constexpr int kSteps = 24;
            for (int s = 0; s < kSteps; ++s) {
                const double ts = t + ((s + 0.5) / kSteps - 0.5) / (kFrames - 1);
                CardPose pose;
                pose.width = 320.0;
                pose.height = 210.0;
                pose.tiltDegrees = 15.0 + 25.0 * ts;
                pose.turnDegrees = -10.0 + 20.0 * ts;
                pose.spinDegrees = -20.0 + 60.0 * ts;
                pose.centerX = 260.0 + 440.0 * ts;
                pose.centerY = 200.0 + 140.0 * ts;
                AddConvex(CardOutline(pose, 0.0), 1.0 / kSteps, card);
            }
            // True corners: the shutter's middle.
            CardPose mid;
            mid.width = 320.0;
            mid.height = 210.0;
            mid.tiltDegrees = 15.0 + 25.0 * t;
            mid.turnDegrees = -10.0 + 20.0 * t;
            mid.spinDegrees = -20.0 + 60.0 * t;
            mid.centerX = 260.0 + 440.0 * t;
            mid.centerY = 200.0 + 140.0 * t;
            out.truth = CardCorners(mid);
            break;
        }
        case Kind::kShake: {
            // The card grows from 60 to 170 px; its path stops dead and reverses.
            CardPose pose;
            pose.width = 60.0 + 110.0 * t;
            pose.height = 0.62 * pose.width;
            pose.tiltDegrees = 20.0;
            pose.turnDegrees = 10.0;
            pose.spinDegrees = 12.0;
            const double path = t < 0.4 ? t : (t < 0.6 ? 0.4 : 0.4 - (t - 0.6));
            pose.centerX = 300.0 + 500.0 * path + draw.Uniform(-1, 1) * 0.0;
            pose.centerY = 280.0;
            const double a = draw.Uniform(0.0, 2.0 * kPi);
            const double d = draw.Uniform(3.0, 8.0);
            pose.centerX += d * std::cos(a);
            pose.centerY += d * std::sin(a);
            AddConvex(CardOutline(pose, 0.0), 1.0, card);
            out.truth = CardCorners(pose);
            break;
        }
        case Kind::kSecondCard: {
            CardPose pose = OccludedPose(0.5);
            pose.spinDegrees = 4.0 + 8.0 * t;
            AddConvex(CardOutline(pose, 0.0), 1.0, card);
            out.truth = CardCorners(pose);
            if (!clean) {
                // A smaller card 3 to 6 px beyond the right side, parallel to it.
                const Pt a = out.truth[1];
                const Pt b = out.truth[2];
                const double len = std::hypot(b.x - a.x, b.y - a.y);
                const double ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
                const double nx = uy, ny = -ux;
                const double gap = 3.0 + 3.0 * t;
                const double depth = 70.0;
                const Pt p0{a.x + ux * 0.2 * len + nx * gap, a.y + uy * 0.2 * len + ny * gap};
                const Pt p1{a.x + ux * 0.75 * len + nx * gap, a.y + uy * 0.75 * len + ny * gap};
                extra.assign(card.size(), 0.0);
                AddConvex({p0,
                           p1,
                           {p1.x + nx * depth, p1.y + ny * depth},
                           {p0.x + nx * depth, p0.y + ny * depth}},
                          1.0, extra);
            }
            break;
        }
        case Kind::kGrainyKeyer:
        case Kind::kHandHoldout: {
            CardPose pose = OccludedPose(0.5);
            pose.spinDegrees = -4.0 + 12.0 * t;
            pose.centerY = 250.0 + 30.0 * t;
            out.truth = CardCorners(pose);
            double x[4], y[4];
            for (int k = 0; k < 4; ++k) {
                x[k] = out.truth[k].x;
                y[k] = out.truth[k].y;
            }
            Instant shot;
            shot.card = PolygonShape(x, y, 4);
            if (kind == Kind::kHandHoldout && !clean) {
                shot.holdouts.push_back(HandShape(out.truth[2].x - 150.0 + 160.0 * t,
                                                  out.truth[2].y + 10.0, 150.0, -20.0 + 30.0 * t));
            }
            RenderInstant(shot, kWidth, kHeight, card);
            if (kind == Kind::kGrainyKeyer) {
                ChokeEdges(card, kWidth, kHeight, 1.5, 0.5);
                AddNoise(card, 0.006, 7 + static_cast<uint64_t>(frame));
                AddSpecks(card, kWidth, kHeight, 30, 1.0, 2.5, 11 + static_cast<uint64_t>(frame));
            }
            break;
        }
    }
    if (sigma > 0.0) GaussianBlur(card, kWidth, kHeight, sigma);
    out.pixels.assign(card.size() * 4, 0);
    for (size_t i = 0; i < card.size(); ++i) {
        double a = std::clamp(card[i], 0.0, 1.0);
        if (!occluder.empty()) a *= 1.0 - std::clamp(occluder[i], 0.0, 1.0);
        if (!extra.empty()) a = std::max(a, std::clamp(extra[i], 0.0, 1.0));
        double level = a * 255.0;
        if (keyer && a > 0.02) level += draw.Uniform(-4.0, 4.0) * std::min(1.0, 4.0 * a);
        out.pixels[4 * i] = static_cast<uint8_t>(std::lround(std::clamp(level, 0.0, 255.0)));
    }
    if (keyer) {
        // Stray specks of the keyer in the background.
        for (int s = 0; s < 40; ++s) {
            const int32_t x = static_cast<int32_t>(draw.Uniform(0, kWidth - 3));
            const int32_t y = static_cast<int32_t>(draw.Uniform(0, kHeight - 3));
            const int size = 1 + static_cast<int>(draw.Uniform(0, 2.99));
            const uint8_t level = static_cast<uint8_t>(draw.Uniform(20, 200));
            for (int dy = 0; dy < size; ++dy) {
                for (int dx = 0; dx < size; ++dx) {
                    uint8_t& p = out.pixels[4 * (size_t(y + dy) * kWidth + x + dx)];
                    p = std::max(p, level);
                }
            }
        }
    }
    return out;
}

// ---- Measuring ----

struct CornerFigure {
    double error;
    double px;
    double bias;
};

// Found corner k' paired with true corner k by the cyclic relabelling nearest to the truth.
std::array<int, 4> Pairing(const DetectorResult& r, const Corners& truth) {
    int best = 0;
    double bestCost = 1e300;
    for (int rot = 0; rot < 4; ++rot) {
        double cost = 0.0;
        for (int k = 0; k < 4; ++k) {
            const int j = (k + rot) % 4;
            cost += std::pow(r.x[j] - truth[k].x, 2) + std::pow(r.y[j] - truth[k].y, 2);
        }
        if (cost < bestCost) {
            bestCost = cost;
            best = rot;
        }
    }
    return {best % 4, (best + 1) % 4, (best + 2) % 4, (best + 3) % 4};
}

struct ModeStats {
    int frames = 0;
    int corners = 0;
    double sum = 0.0;
    double worst = 0.0;
    int uncovered = 0;  // corners whose error exceeds their uncertainty
    int bad = 0;
    int flagged = 0;
    int badUnflagged = 0;
    int goodFlagged = 0;
    double pxWorstGood = 0.0;  // the largest uncertainty (beyond bias) on a good frame
    std::string missed;        // bad frames left unflagged
    std::string wrongFlags;    // good frames flagged
    std::string outcomes;      // sub-pixel outcomes other than refined, once each
};

struct FrameResult {
    bool found = false;
    Corners truth{};
    std::array<CornerFigure, 4> pixel{};
    std::array<CornerFigure, 4> sub{};
    SubpixelOutcome outcome = SubpixelOutcome::kRefined;
};

int g_onlyFrame = -1;  // --frame=N: that frame alone, for a closer look

std::vector<FrameResult> RunSequence(Kind kind, bool clean) {
    std::vector<FrameResult> results;
    RectangularityHint hint{};
    for (int frame = 0; frame < kFrames; ++frame) {
        if (g_onlyFrame >= 0 && frame != g_onlyFrame) {
            results.push_back(FrameResult{});
            continue;
        }
        const Built b = Build(kind, frame, clean);
        FrameResult fr;
        fr.truth = b.truth;
        DetectorResult r{};
        DetectCorners(b.pixels.data(), kWidth, kHeight, 0, kThreshold, kTargetShapeBoundary, &hint,
                      &r);
        if (r.found) {
            fr.found = true;
            CornerUncertainty pu[4];
            EstimatePixelLevelUncertainty(b.pixels.data(), kWidth, kHeight, 0, kThreshold, r, pu);
            const std::array<int, 4> pp = Pairing(r, b.truth);
            for (int k = 0; k < 4; ++k) {
                const int j = pp[k];
                fr.pixel[k] = {std::hypot(r.x[j] - b.truth[k].x, r.y[j] - b.truth[k].y), pu[j].px,
                               pu[j].biasPx};
            }
            DetectorResult s = r;
            CornerUncertainty su[4];
            fr.outcome = RefineCorners(b.pixels.data(), kWidth, kHeight, 0, kThreshold, s, su);
            const std::array<int, 4> sp = Pairing(s, b.truth);
            for (int k = 0; k < 4; ++k) {
                const int j = sp[k];
                fr.sub[k] = {std::hypot(s.x[j] - b.truth[k].x, s.y[j] - b.truth[k].y), su[j].px,
                             su[j].biasPx};
            }
        }
        results.push_back(fr);
    }
    return results;
}

void Tally(const std::vector<FrameResult>& results, bool subpixel,
           const std::vector<FrameResult>& clean, ModeStats& st) {
    for (size_t f = 0; f < results.size(); ++f) {
        const FrameResult& fr = results[f];
        if (!fr.found) continue;
        ++st.frames;
        bool bad = false;
        bool flagged = false;
        double excessWorst = 0.0;
        for (int k = 0; k < 4; ++k) {
            const CornerFigure& c = subpixel ? fr.sub[k] : fr.pixel[k];
            ++st.corners;
            st.sum += c.error;
            st.worst = std::max(st.worst, c.error);
            if (c.error > c.px) ++st.uncovered;
            const double excess = subpixel ? c.px : c.px - c.bias;
            excessWorst = std::max(excessWorst, excess);
            const double cleanError = clean[f].found ? clean[f].pixel[k].error : 0.0;
            bad =
                bad || (subpixel ? c.error > kBadSubpixel : c.error > cleanError + kBadBeyondBias);
            flagged = flagged || excess > kTolerance;
        }
        st.bad += bad;
        st.flagged += flagged;
        if (bad && !flagged) {
            ++st.badUnflagged;
            st.missed += ' ';
            st.missed += std::to_string(f);
        }
        if (!bad && flagged) {
            ++st.goodFlagged;
            st.wrongFlags += ' ';
            st.wrongFlags += std::to_string(f);
        }
        if (!bad) st.pxWorstGood = std::max(st.pxWorstGood, excessWorst);
        if (subpixel && fr.outcome != SubpixelOutcome::kRefined) {
            const std::string why = SubpixelOutcomeText(fr.outcome);
            if (st.outcomes.find(why) == std::string::npos) {
                st.outcomes += (st.outcomes.empty() ? "" : "; ") + why;
            }
        }
    }
}

}  // namespace
}  // namespace tfx::bench

int main(int argc, char** argv) {
    using namespace tfx::bench;
    bool verbose = false;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--verbose") == 0) {
            verbose = true;
        } else if (std::strncmp(argv[i], "--frame=", 8) == 0) {
            g_onlyFrame = std::atoi(argv[i] + 8);
        } else if (std::strncmp(argv[i], "--only=", 7) == 0) {
            only = argv[i] + 7;
        } else {
            std::fprintf(stderr, "usage: uncertainty_bench [--verbose] [--only=NAME]\n");
            return 2;
        }
    }
    std::string table =
        "| sequence | mode | mean px | worst px | error > uncertainty | bad | flagged "
        "| bad unflagged | good flagged | worst excess on good |\n"
        "|---|---|--:|--:|--:|--:|--:|--:|--:|--:|\n";
    int corners = 0;
    int uncovered = 0;
    for (const Sequence& seq : kSequences) {
        if (!only.empty() && only != seq.name) continue;
        const std::vector<FrameResult> results = RunSequence(seq.kind, false);
        const std::vector<FrameResult> clean = seq.occluded ? RunSequence(seq.kind, true) : results;
        for (bool subpixel : {false, true}) {
            ModeStats st;
            Tally(results, subpixel, clean, st);
            corners += st.corners;
            uncovered += st.uncovered;
            table += std::string("| ") + seq.name + " | " + (subpixel ? "sub-pixel" : "pixel") +
                     " | " + Fixed(st.corners ? st.sum / st.corners : 0.0, 3) + " | " +
                     Fixed(st.worst, 2) + " | " + std::to_string(st.uncovered) + " / " +
                     std::to_string(st.corners) + " | " + std::to_string(st.bad) + " | " +
                     std::to_string(st.flagged) + " | " + std::to_string(st.badUnflagged) +
                     (st.missed.empty() ? "" : " (" + st.missed.substr(1) + ")") + " | " +
                     std::to_string(st.goodFlagged) +
                     (st.wrongFlags.empty() ? "" : " (" + st.wrongFlags.substr(1) + ")") + " | " +
                     Fixed(st.pxWorstGood, 2) + " |\n";
            if (subpixel && !st.outcomes.empty()) {
                std::fprintf(stderr, "%s: kept or partly: %s\n", seq.name, st.outcomes.c_str());
            }
        }
        if (verbose) {
            for (size_t f = 0; f < results.size(); ++f) {
                const FrameResult& fr = results[f];
                std::printf(
                    "%s frame %zu: %s; truth (%.1f %.1f) (%.1f %.1f) (%.1f %.1f) (%.1f %.1f)\n",
                    seq.name, f, fr.found ? SubpixelOutcomeText(fr.outcome) : "not found",
                    fr.truth[0].x, fr.truth[0].y, fr.truth[1].x, fr.truth[1].y, fr.truth[2].x,
                    fr.truth[2].y, fr.truth[3].x, fr.truth[3].y);
                for (int k = 0; k < 4 && fr.found; ++k) {
                    std::printf(
                        "  corner %d  pixel err %6.2f px %6.2f bias %5.2f   sub err %7.3f px "
                        "%6.3f\n",
                        k, fr.pixel[k].error, fr.pixel[k].px, fr.pixel[k].bias, fr.sub[k].error,
                        fr.sub[k].px);
                }
            }
        }
    }
    std::printf("%s\nCorners whose error exceeds their uncertainty: %d of %d (%s %%)\n",
                table.c_str(), uncovered, corners,
                Fixed(corners ? 100.0 * uncovered / corners : 0.0, 1).c_str());
    return 0;
}
