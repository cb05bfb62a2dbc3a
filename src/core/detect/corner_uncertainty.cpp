#include "core/detect/corner_uncertainty.h"

#include <algorithm>
#include <cmath>

#include "core/detect/edge_fit.h"

namespace tfx::detail {
namespace {

// Sub-pixel corners.
constexpr double kSigmas = 3.0;         // the estimate is this many standard deviations
constexpr double kScatterFloor = 0.02;  // px along v: 8-bit coverage measures no finer
constexpr double kFloorPx = 0.02;
constexpr double kMinSine = 1e-3;
// A blurred edge is measured at the middle of its mass, which is the true edge only as far as the
// blur is symmetric about it (a turning card's motion blur is not quite): this share of the
// blur's width.
constexpr double kBlurShare = 0.01;

// Pixel-level corners: how far a corner may lie from where the margin and the blur put it without
// being wrong (the fit's sides wander by a few tenths of a pixel).
constexpr double kAllowance = 0.5;
// A corner that could not be checked may be off by a good part of its sides: the share the
// refinement calls implausible, at least this many pixels.
constexpr double kUncheckedShare = 0.25;
constexpr double kUncheckedFloor = 2.0;

double Across(const SideFit& s) {
    return 1.0 / std::sqrt(1.0 + s.axis.slope * s.axis.slope);
}

double Along(const SideFit& s) {
    return std::sqrt(1.0 + s.axis.slope * s.axis.slope);
}

double U(const SideFit& s, Point2d p) {
    return s.columns ? p.x : p.y;
}

double Distance(Point2d p, Point2d q) {
    return std::hypot(q.x - p.x, q.y - p.y);
}

// The threshold's reach where the side's points measured it, nearest to u.
double ReachAt(const SideFit& s, double u) {
    return s.thresholdReach.At(std::clamp(u, s.uMin, s.uMax));
}

double Sine(const Line2d& l1, const Line2d& l2) {
    return std::max(kMinSine, std::fabs(l1.a * l2.b - l1.b * l2.a));
}

// How far a side's line may lie from the true side at u, across it: the part its points' scatter
// gives where they are (offset) and the part that grows away from them (lever), which the two
// halves of the stretch disagreeing also show.
void LineError(const SideFit& s, double u, double& offset, double& lever) {
    const double sigma = std::max(s.scatter, kScatterFloor);
    const double n = std::max(1, s.inliers);
    offset = kSigmas * sigma / std::sqrt(n) * Across(s);
    const double du = u - s.uMean;
    lever =
        s.uSpread > 0.0 ? kSigmas * sigma * std::fabs(du) / std::sqrt(s.uSpread) * Across(s) : 0.0;
    if (s.halves) {
        const double at = s.axis.At(u);
        const double split =
            std::max(std::fabs(s.firstHalf.At(u) - at), std::fabs(s.secondHalf.At(u) - at)) *
            Across(s);
        lever = std::max(lever, split);
    }
}

double MeasuredShare(const FrameFit& fit, int side) {
    const SideFit& s = fit.sides[side];
    const double extent = std::fabs(U(s, fit.corners[(side + 1) % 4]) - U(s, fit.corners[side]));
    if (!(extent > 0.0)) return 1.0;
    return std::clamp((s.uMax - s.uMin) / extent, 0.0, 1.0);
}

double Extrapolation(const SideFit& s, Point2d c) {
    const double u = U(s, c);
    return std::max({0.0, s.uMin - u, u - s.uMax}) * Along(s);
}

double Diagonal(const FrameFit& fit) {
    return std::max(Distance(fit.quad[0], fit.quad[2]), Distance(fit.quad[1], fit.quad[3]));
}

// Where corner k would lie if the other of its sides were a side's alternative.
double Ambiguity(const FrameFit& fit, int k) {
    const SideFit& before = fit.sides[(k + 3) % 4];
    const SideFit& after = fit.sides[k];
    if (!before.hasAlternative && !after.hasAlternative) return 0.0;
    double worst = 0.0;
    for (int choice = 1; choice < 4; ++choice) {
        const bool altBefore = (choice & 1) != 0;
        const bool altAfter = (choice & 2) != 0;
        if ((altBefore && !before.hasAlternative) || (altAfter && !after.hasAlternative)) continue;
        Point2d other{};
        if (!Intersect(altBefore ? before.alternative : before.line,
                       altAfter ? after.alternative : after.line, other)) {
            return Diagonal(fit);
        }
        worst = std::max(worst, Distance(other, fit.corners[k]));
    }
    return std::min(worst, Diagonal(fit));
}

CornerUncertainty Refined(const FrameFit& fit, int k) {
    const SideFit& before = fit.sides[(k + 3) % 4];
    const SideFit& after = fit.sides[k];
    const Point2d c = fit.corners[k];
    const double sine = Sine(before.line, after.line);
    double offset1 = 0.0, lever1 = 0.0, offset2 = 0.0, lever2 = 0.0;
    LineError(before, U(before, c), offset1, lever1);
    LineError(after, U(after, c), offset2, lever2);
    const double scatter = std::hypot(offset1, offset2) / sine;
    const double lever = std::hypot(lever1, lever2) / sine;
    // A side anchored at neither end may be another edge: its corners may be as far off as they
    // lie beyond the measured stretches of their sides.
    const double loose = before.anchored && after.anchored
                             ? 0.0
                             : Extrapolation(before, c) + Extrapolation(after, c);
    const double other = Ambiguity(fit, k) + (before.outsideGap + after.outsideGap) / sine + loose;

    CornerUncertainty u;
    u.blurPx = std::max(before.blurWidth, after.blurWidth);
    const double blur = kBlurShare * u.blurPx / sine;
    u.px = kFloorPx + std::hypot(scatter, lever) + blur + other;
    u.biasPx = 0.0;
    u.measuredShare = std::min(MeasuredShare(fit, (k + 3) % 4), MeasuredShare(fit, k));
    u.extrapolationPx = std::max(Extrapolation(before, c), Extrapolation(after, c));
    u.source = UncertaintySource::kEdgeScatter;
    if (blur > std::max({scatter, lever, other})) {
        u.source = UncertaintySource::kBlur;
    } else if (other > std::max(scatter, lever)) {
        u.source = UncertaintySource::kPartialSide;
    } else if (lever > scatter) {
        u.source = u.extrapolationPx > 0.0 && u.measuredShare >= 0.5
                       ? UncertaintySource::kExtrapolated
                       : UncertaintySource::kPartialSide;
    }
    return u;
}

double CornerSine(const Point2d q[4], int k) {
    const Point2d& c = q[k];
    const Point2d& p = q[(k + 3) % 4];
    const Point2d& n = q[(k + 1) % 4];
    const double ax = p.x - c.x, ay = p.y - c.y, bx = n.x - c.x, by = n.y - c.y;
    const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    if (!(la > 0.0 && lb > 0.0)) return 1.0;
    const double cosine = std::clamp((ax * bx + ay * by) / (la * lb), -1.0, 1.0);
    // sin(angle / 2) = sqrt((1 - cos) / 2)
    return std::max(kMinSine, std::sqrt(0.5 * (1.0 - cosine)));
}

double Unchecked(const FrameFit& fit, int k) {
    const double shorter = std::min(Distance(fit.quad[k], fit.quad[(k + 1) % 4]),
                                    Distance(fit.quad[k], fit.quad[(k + 3) % 4]));
    const double v = std::max(kUncheckedFloor, kUncheckedShare * shorter);
    return std::isfinite(v) ? v : kUncheckedFloor;
}

CornerUncertainty PixelLevel(const FrameFit& fit, bool doubt, int k) {
    CornerUncertainty u;
    u.source = UncertaintySource::kPixelLevel;
    const Point2d p = fit.quad[k];
    const SideFit& before = fit.sides[(k + 3) % 4];
    const SideFit& after = fit.sides[k];
    if (!fit.analysed || !fit.placed[k] || !before.measured || !after.measured) {
        // The documented margin alone: each side about a pixel outside.
        u.biasPx = kPixelSideMargin / CornerSine(fit.quad, k);
        if (!std::isfinite(u.biasPx)) u.biasPx = 0.0;
        u.px = u.biasPx + (doubt ? Unchecked(fit, k) : 0.0);
        return u;
    }
    // Where the pixel-level corner would be if each side lay where the boundary shape puts it:
    // about a pixel beyond the outermost pixels at the threshold, which lie the blur's reach
    // outside the edge. The mode's bias is the offset that explains; what lies more than
    // kAllowance beyond it may be wrong.
    const SideFit* sides[2] = {&before, &after};
    Line2d shifted[2];
    for (int i = 0; i < 2; ++i) {
        const SideFit& s = *sides[i];
        const double expected = kPixelSideMargin + ReachAt(s, U(s, p));
        shifted[i] = {s.line.a, s.line.b, s.line.k - expected};
    }
    Point2d expected{};
    if (!Intersect(shifted[0], shifted[1], expected)) expected = fit.corners[k];
    const CornerUncertainty refined = Refined(fit, k);
    const double offset = Distance(p, fit.corners[k]);
    // A blurred outline lets the fit take any line of a smeared corner: up to twice the blur's
    // reach beyond the threshold (a motion blur's sweep spans both ways) is the mode's too.
    const double reach =
        std::max({0.0, ReachAt(before, U(before, p)), ReachAt(after, U(after, p))});
    const double excess = std::max(0.0, Distance(p, expected) - kAllowance - 2.0 * reach);
    u.px = offset + refined.px + (doubt ? Unchecked(fit, k) : 0.0);
    u.biasPx = std::max(0.0, offset - excess);
    u.blurPx = reach;
    u.measuredShare = refined.measuredShare;
    u.extrapolationPx = refined.extrapolationPx;
    return u;
}

}  // namespace

void EstimateRefinedUncertainty(const FrameFit& fit, CornerUncertainty out[4]) {
    // A corner left at pixel level beside the border: the border is its reason, not doubt.
    for (int k = 0; k < 4; ++k)
        out[k] = fit.placed[k] ? Refined(fit, k) : PixelLevel(fit, false, k);
}

void EstimatePixelLevel(const FrameFit& fit, bool doubt, CornerUncertainty out[4]) {
    for (int k = 0; k < 4; ++k) out[k] = PixelLevel(fit, doubt, k);
}

}  // namespace tfx::detail
