/*
 * Chooses which straight stretch of a side's measured edge points stands for the side. ForEachRun
 * groups consecutive clear points lying more than a band beyond or inside a line. LongestRun,
 * EndRun and Fittable pick and judge those runs, and FitRun places a line through one.
 * HoldOutermost moves a fitted side's line out to a fittable run beyond it, while FindAlternative
 * weighs a fittable stretch inside it against the pixel-level corners. Both read side.axis and
 * side.band and act only on a side whose fitted flag is set; the scratch vector passed to each
 * call is overwritten and reordered.
 */
#include "core/detect/subpixel_stretch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/detect/subpixel_line.h"

namespace tfx::detail {
namespace {

// Caps how many times one HoldOutermost call moves the line outward, bounding the number of
// refits.
constexpr int kOutermostRounds = 3;

// Calls visit(run) for each run of clear points beyond `axis` (sign +1) or inside it (sign -1).
template <class Visit>
void ForEachRun(const Side& side, const AxisLine& axis, double band, int sign, Visit visit) {
    Run run;
    // Reports a non-empty run and resets it. It is called at each point that breaks the run and
    // once after the loop, so a run reaching the last point is not lost.
    const auto close = [&] {
        if (run.count > 0) visit(run);
        run = Run{};
    };
    const std::vector<EdgePoint>& pts = side.points;
    for (size_t i = 0; i < pts.size(); ++i) {
        // Points that are not clear are skipped without breaking a run, so a run can bridge them;
        // its count covers clear points only.
        if (!pts[i].clear) continue;
        const double d = sign * Beyond(side, axis, pts[i]);
        // Written as !(d > band) so that a NaN distance also ends the run.
        if (!(d > band)) {
            close();
            continue;
        }
        if (run.count == 0) run.first = i;
        run.last = i;
        ++run.count;
        // The span runs from the run's first point to the newest, growing as the run extends: u
        // from 10.5 to 17.5 gives 7.
        run.span = pts[i].u - pts[run.first].u;
        run.farthest = std::max(run.farthest, d);
    }
    close();
}

// Whether a run takes in the side's first or last clear point.
bool AtAnEnd(const Side& side, const Run& run) {
    const std::vector<EdgePoint>& pts = side.points;
    bool first = true;
    // Only clear points count here, so a run with only non-clear points before it still lies at
    // the first end.
    for (size_t i = 0; i < run.first; ++i) first = first && !pts[i].clear;
    bool last = true;
    for (size_t i = run.last + 1; i < pts.size(); ++i) last = last && !pts[i].clear;
    return first || last;
}

// How far the pixel-level side lies from `line` at its two corners, beyond where the pixel-level
// fit puts a side: about a pixel outside the outermost pixels at the threshold.
double PixelSideDeviation(const Side& side, const Line2d& line, double margin) {
    // The larger of the two corners' misfits. The margin is subtracted because the pixel-level
    // side is expected that far from the edge line, so a corner exactly margin away scores 0.
    return std::max(std::fabs(SignedDistance(line, side.p0) - margin),
                    std::fabs(SignedDistance(line, side.p1) - margin));
}

// Median reach over the inlier points, or 0 when none is marked.
double MedianReach(const Side& side, std::vector<double>& scratch) {
    scratch.clear();
    for (const EdgePoint& p : side.points) {
        if (p.inlier) scratch.push_back(p.reach);
    }
    return scratch.empty() ? 0.0 : MedianOf(scratch);
}

// The inside stretch with the most points that could be the side: long enough to fit, with no
// stretch beyond its own line long enough to fit either. False when there is none.
bool BestInsideStretch(const Side& side, AxisLine& best, std::vector<double>& scratch) {
    int bestSupport = 0;
    std::vector<Run> runs;
    ForEachRun(side, side.axis, side.band, -1, [&](const Run& r) {
        if (Fittable(r, side.axis)) runs.push_back(r);
    });
    for (const Run& run : runs) {
        AxisLine axis;
        if (!FitRun(side, run, side.axis, side.band, -1, axis, scratch)) continue;
        // A stretch whose own line still has a fittable run beyond it is not an outermost line, so
        // it cannot be the side.
        if (Fittable(LongestRun(side, axis, side.band, +1), axis)) continue;
        int support = 0;
        double uLow = kUnbounded, uHigh = -kUnbounded;
        for (const EdgePoint& p : side.points) {
            // Support counts every clear point of the side within the band of the new line, not
            // only the run's points.
            if (!p.clear || std::fabs(p.v - axis.At(p.u)) > side.band) continue;
            ++support;
            uLow = std::min(uLow, p.u);
            uHigh = std::max(uHigh, p.u);
        }
        // The same minimum that Fittable sets, now applied to the supporting points. With equal
        // support, the earlier run is kept.
        if (support < kMinEdgePoints || (uHigh - uLow) * AlongScale(axis) < kMinEdgeSpan) continue;
        if (support > bestSupport) {
            best = axis;
            bestSupport = support;
        }
    }
    // bestSupport starts at 0, so best is written only when true is returned.
    return bestSupport > 0;
}

}  // namespace

Run LongestRun(const Side& side, const AxisLine& axis, double band, int sign) {
    Run longest;
    ForEachRun(side, axis, band, sign, [&](const Run& r) {
        // The strict comparison keeps the first of equally long runs.
        if (r.count > longest.count) longest = r;
    });
    return longest;
}

Run EndRun(const Side& side, bool high) {
    Run run;
    const std::vector<EdgePoint>& pts = side.points;
    const size_t n = pts.size();
    for (size_t j = 0; j < n; ++j) {
        // Walks from the chosen end. Non-clear points are skipped, and the first clear point not
        // inside the band stops the walk.
        const size_t i = high ? n - 1 - j : j;
        if (!pts[i].clear) continue;
        const double d = -Beyond(side, side.axis, pts[i]);
        if (!(d > side.band)) break;
        // The first point met becomes last and each later one becomes first. Walking from the low
        // end leaves them reversed, so they are swapped below.
        if (run.count == 0) run.last = i;
        run.first = i;
        ++run.count;
        run.farthest = std::max(run.farthest, d);
    }
    if (run.count > 0) {
        if (run.first > run.last) std::swap(run.first, run.last);
        // An empty run keeps count 0 and span 0.
        run.span = pts[run.last].u - pts[run.first].u;
    }
    return run;
}

bool Fittable(const Run& run, const AxisLine& axis) {
    // Example: points spread over 5 in u on a line of slope 0.75 span 5 × 1.25 = 6.25 pixels along
    // the side, which is enough. With slope 0 they fall short of 6.
    return run.count >= kMinEdgePoints && run.span * AlongScale(axis) >= kMinEdgeSpan;
}

bool FitRun(const Side& side, const Run& run, const AxisLine& axis, double band, int sign,
            AxisLine& out, std::vector<double>& scratch) {
    const auto inRun = [&](const EdgePoint& p) {
        return p.clear && sign * Beyond(side, axis, p) > band;
    };
    scratch.clear();
    for (size_t i = run.first; i <= run.last; ++i) {
        if (inRun(side.points[i])) scratch.push_back(sign * Beyond(side, axis, side.points[i]));
    }
    // The median split needs at least two distances.
    if (scratch.size() < 2) return false;
    // Points at or beyond the median form the farther half. Distances 1.2, 2.0, 2.4, 3.1 give 2.4
    // (the upper middle), which keeps the last two.
    const double median = MedianOf(scratch);
    AxisLine start;
    if (!LeastSquares(
            side.points, run.first, run.last + 1,
            [&](const EdgePoint& p) { return inRun(p) && sign * Beyond(side, axis, p) >= median; },
            start)) {
        return false;
    }
    // The second fit takes back every run point within the band of the first line, nearer ones
    // included. The range is half-open, hence run.last + 1.
    return LeastSquares(
        side.points, run.first, run.last + 1,
        [&](const EdgePoint& p) { return inRun(p) && std::fabs(p.v - start.At(p.u)) <= band; },
        out);
}

void HoldOutermost(Side& side, std::vector<double>& scratch) {
    // Cleared first, so a side that finds no short end run reports none.
    side.outsideRun = 0;
    side.outsideGap = 0.0;
    for (int round = 0; round < kOutermostRounds && side.fitted; ++round) {
        const Run run = LongestRun(side, side.axis, side.band, +1);
        // A run too short to fit ends the loop. It is remembered only if it has kMinOutsideRun
        // points and takes in the side's first or last clear point.
        if (!Fittable(run, side.axis)) {
            if (run.count >= kMinOutsideRun && AtAnEnd(side, run)) {
                side.outsideRun = run.count;
                side.outsideGap = run.farthest;
            }
            return;
        }
        AxisLine start;
        // Copies of the line and band from before this round let a failed round refit from them,
        // leaving the side where the round began.
        const AxisLine before = side.axis;
        const double band = side.band;
        if (!FitRun(side, run, side.axis, band, +1, start, scratch) ||
            !RefitFrom(side, start, band, scratch)) {
            RefitFrom(side, before, band, scratch);
            return;
        }
    }
}

void FindAlternative(Side& side, double pixelMargin, std::vector<double>& scratch) {
    // Cleared first, so a side with no second stretch reports none.
    side.hasAlternative = false;
    if (!side.fitted) return;
    AxisLine best{};
    if (!BestInsideStretch(side, best, scratch)) return;

    const Line2d mainLine = side.line;
    const AxisLine mainAxis = side.axis;
    // The refit works on a copy, so the side is left untouched unless the other stretch wins.
    Side trial = side;
    if (!RefitFrom(trial, best, side.band, scratch)) return;
    // The reach comes from the current side's inliers and is used for both lines, so both are
    // judged against the same expected offset.
    const double margin = pixelMargin + MedianReach(side, scratch);
    // A tie keeps the current line. Either way, the losing line becomes the alternative.
    if (PixelSideDeviation(side, trial.line, margin) < PixelSideDeviation(side, mainLine, margin)) {
        // The whole refitted copy replaces the side, not just its line.
        side = std::move(trial);
        side.alternative = mainLine;
        side.alternativeAxis = mainAxis;
    } else {
        side.alternative = trial.line;
        side.alternativeAxis = trial.axis;
    }
    side.hasAlternative = true;
}

}  // namespace tfx::detail
