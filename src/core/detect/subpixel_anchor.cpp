#include "core/detect/subpixel_anchor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/detect/subpixel_line.h"
#include "core/detect/subpixel_stretch.h"

namespace tfx::detail {
namespace {

// Below this sine two sides meet too flat for the clearance at their corner to grow further.
constexpr double kMinClearanceSine = 0.1;

// How far beyond a side's measured stretch a corner lies, in pixels along the side, and whether
// the side's edge bends away from its line there without a step (a rounded corner): its first
// point past the stretch lies inside the line, within a pixel of it.
struct CornerGap {
    double beyond = 0.0;
    bool bends = false;
};

CornerGap GapTo(const Side& side, Point2d corner) {
    const double u = side.columns ? corner.x : corner.y;
    CornerGap gap;
    const bool low = u < side.uMin;
    const double from = low ? u : side.uMax;
    const double to = low ? side.uMin : u;
    if (!(to > from)) return gap;
    gap.beyond = (to - from) * AlongScale(side.axis);
    // Walking from the stretch's end toward the corner over every point there (the stretch near a
    // corner may miss the band, not the line: a corner's own rendering): how far the edge keeps
    // within a pixel of the line, and whether the first clear point past the end bends inside.
    const double step = kBendStep * AlongScale(side.axis);
    const std::vector<EdgePoint>& pts = side.points;
    const size_t n = pts.size();
    const EdgePoint* first = nullptr;
    double kept = low ? to : from;  // the last u along the way still within a pixel of the line
    bool on = true;
    for (size_t j = 0; j < n; ++j) {
        const EdgePoint& p = pts[low ? n - 1 - j : j];
        if (!(p.u > from && p.u < to)) continue;
        const double d = Beyond(side, side.axis, p);
        if (p.clear && !first) first = &p;
        on = on && std::fabs(d) <= step;
        if (on) kept = p.u;
    }
    gap.beyond = (low ? kept - u : u - kept) * AlongScale(side.axis);
    if (first) {
        const double d = Beyond(side, side.axis, *first);
        gap.bends = d < 0.0 && d >= -step;
    }
    return gap;
}

// How far from a corner a side's measured stretch may end and still reach it: the blur of both
// sides and the clearance left out beside each, over the corner's sine, and two places.
double CornerClearance(const Side& side, const Side& neighbour) {
    const double sine = std::fabs(side.line.a * neighbour.line.b - side.line.b * neighbour.line.a);
    return (side.reach + neighbour.reach + kCornerClearance) / std::max(sine, kMinClearanceSine) +
           2.0 * side.step * AlongScale(side.axis) + 1.0;
}

// Whether the card's corner could be where `line` meets the neighbour's line: not when the
// neighbour's own edge runs on past that point, well inside its measured stretch.
bool NeighbourAllows(const Line2d& line, const Side& side, const Side& neighbour) {
    Point2d corner{};
    if (!Intersect(line, neighbour.line, corner)) return true;
    const double u = neighbour.columns ? corner.x : corner.y;
    const double tolerance = CornerClearance(neighbour, side) / AlongScale(neighbour.axis);
    return !(u > neighbour.uMin + tolerance && u < neighbour.uMax - tolerance);
}

// Whether side k's alternative (`line`, `axis`) could be the side: its stretch runs on to one of
// the corners it would make (an occluder's edge that turns away inside the card is a notch's),
// and no neighbour's own edge runs on past either of them.
bool AlternativeAllowed(const Side sides[4], int k, const Line2d& line, const AxisLine& axis) {
    const Side& side = sides[k];
    double uLow = kUnbounded, uHigh = -kUnbounded;
    for (const EdgePoint& p : side.points) {
        if (!p.clear || std::fabs(p.v - axis.At(p.u)) > side.band) continue;
        uLow = std::min(uLow, p.u);
        uHigh = std::max(uHigh, p.u);
    }
    if (!(uHigh >= uLow)) return false;
    bool reaches = false;
    for (int other : {(k + 3) % 4, (k + 1) % 4}) {
        const Side& neighbour = sides[other];
        if (neighbour.state != SideState::kMeasured) {
            reaches = true;
            continue;
        }
        if (!NeighbourAllows(line, side, neighbour)) return false;
        Point2d corner{};
        if (!Intersect(line, neighbour.line, corner)) continue;
        const double u = side.columns ? corner.x : corner.y;
        const double beyond = std::max({0.0, uLow - u, u - uHigh}) * AlongScale(axis);
        reaches = reaches || beyond <= CornerClearance(side, neighbour);
    }
    return reaches;
}

// The rough line of a few points at one end of a side (end 0: at corner k, 1: at corner k + 1)
// that leave its line without a step and by more than a pixel, in a straight line (a rounded
// corner curves; an occluder cutting in leaves a notch). False when they do not.
bool EndStretchLine(const Side& side, int end, AxisLine& axis, std::vector<double>& scratch) {
    const Run run = EndRun(side, end == 1);
    if (run.count < kMinOutsideRun || Fittable(run, side.axis)) return false;
    const double step = kBendStep * AlongScale(side.axis);
    const EdgePoint& leaving = side.points[end == 1 ? run.first : run.last];
    if (-Beyond(side, side.axis, leaving) > step || run.farthest <= step) return false;
    if (!FitRun(side, run, side.axis, side.band, -1, axis, scratch)) return false;
    for (size_t i = run.first; i <= run.last; ++i) {
        const EdgePoint& p = side.points[i];
        if (p.clear && !(std::fabs(p.v - axis.At(p.u)) <= kOutlierMads * side.band)) return false;
    }
    return !Fittable(LongestRun(side, axis, side.band, +1), axis);
}

// A side without an alternative whose end leaves its line where the corner is not rounded: the
// side's own edge showing over too little of its length to fit, beside an occluder's edge taken
// for the side. Their rough line is the side's alternative.
void FindEndAlternatives(Side sides[4], const bool placed[4], const CornerGap gaps[4][2],
                         std::vector<double>& scratch) {
    for (int k = 0; k < 4; ++k) {
        Side& side = sides[k];
        if (side.state != SideState::kMeasured || side.hasAlternative) continue;
        for (int end = 0; end < 2 && !side.hasAlternative; ++end) {
            const int corner = (k + end) % 4;
            const int other = end == 0 ? (k + 3) % 4 : (k + 1) % 4;
            if (!placed[corner]) continue;
            if (gaps[k][end].bends && gaps[other][end == 0 ? 1 : 0].bends) continue;
            AxisLine axis;
            if (!EndStretchLine(side, end, axis, scratch)) continue;
            const Line2d line = LineOf(side, axis);
            if (!std::isfinite(line.a) || !std::isfinite(line.b) || !std::isfinite(line.k) ||
                !AlternativeAllowed(sides, k, line, axis)) {
                continue;
            }
            side.hasAlternative = true;
            side.alternative = line;
            side.alternativeAxis = axis;
        }
    }
}

void MarkAnchored(const AlphaPlane& alpha, Side sides[4], const Point2d corners[4],
                  const bool placed[4], const CornerGap gaps[4][2]) {
    for (int k = 0; k < 4; ++k) {
        Side& side = sides[k];
        side.anchored = true;
        if (side.state != SideState::kMeasured) continue;
        bool reached = false;
        for (int end = 0; end < 2 && !reached; ++end) {
            const int corner = (k + end) % 4;
            const int other = end == 0 ? (k + 3) % 4 : (k + 1) % 4;  // the side across the corner
            if (!placed[corner] || !InsideFrame(alpha, corners[corner])) {
                reached = true;
                continue;
            }
            const double clearance = CornerClearance(side, sides[other]);
            const CornerGap& mine = gaps[k][end];
            const CornerGap& theirs = gaps[other][end == 0 ? 1 : 0];
            reached = mine.beyond <= clearance || (mine.bends && theirs.bends);
        }
        side.anchored = reached;
    }
}

}  // namespace

void Anchor(const AlphaPlane& alpha, Side sides[4], const Point2d corners[4], const bool placed[4],
            std::vector<double>& scratch) {
    CornerGap gaps[4][2];  // [side][0: its first corner, 1: its second]
    for (int k = 0; k < 4; ++k) {
        if (sides[k].state != SideState::kMeasured) continue;
        gaps[k][0] = GapTo(sides[k], corners[k]);
        gaps[k][1] = GapTo(sides[k], corners[(k + 1) % 4]);
    }
    for (int k = 0; k < 4; ++k) {
        Side& side = sides[k];
        if (side.state == SideState::kMeasured && side.hasAlternative &&
            !AlternativeAllowed(sides, k, side.alternative, side.alternativeAxis)) {
            side.hasAlternative = false;
        }
    }
    FindEndAlternatives(sides, placed, gaps, scratch);
    MarkAnchored(alpha, sides, corners, placed, gaps);
}

}  // namespace tfx::detail
