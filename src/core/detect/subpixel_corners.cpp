#include "core/detect/subpixel_corners.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/detect/alpha_scan.h"
#include "core/detect/edge_fit.h"
#include "core/detect/subpixel_anchor.h"
#include "core/detect/subpixel_line.h"
#include "core/detect/subpixel_profile.h"
#include "core/detect/subpixel_side.h"
#include "core/detect/subpixel_stretch.h"

namespace tfx {
namespace {

using detail::FrameFit;
using detail::Side;
using detail::SideState;

constexpr int kMinInteriorAlpha = 32;      // below it the coverage would be too coarse to measure
constexpr int kCornerRounds = 2;           // refits after leaving out the corner stretches
constexpr double kMaxExtrapolation = 4.0;  // a corner at most this many spans beyond its points

// Sanity of the whole.
constexpr double kMinQuadArea = 4.0;          // square pixels
constexpr double kMaxCornerMoveShare = 0.25;  // of the shorter side at the corner
constexpr double kMaxCornerMoveFloor = 4.0;   // pixels, whatever the sides
constexpr double kFarOutside = 4.0;  // corners beyond this many (width + height) from the frame

double Cross(const Point2d& o, const Point2d& p, const Point2d& q) {
    return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x);
}

double Length(const Point2d& p, const Point2d& q) {
    return std::hypot(q.x - p.x, q.y - p.y);
}

bool IsConvex(const Point2d q[4], double orientation) {
    for (int k = 0; k < 4; ++k) {
        if (!(Cross(q[k], q[(k + 1) % 4], q[(k + 2) % 4]) * orientation > 0.0)) return false;
    }
    return true;
}

double SignedArea(const Point2d q[4]) {
    double twice = 0.0;
    for (int k = 0; k < 4; ++k) {
        twice += q[k].x * q[(k + 1) % 4].y - q[(k + 1) % 4].x * q[k].y;
    }
    return 0.5 * twice;
}

// The pixel-level corners, when they make a quadrilateral to measure sides from: not far off the
// frame, of some area, convex. `orientation` is the sign of its area.
bool ReadQuad(const AlphaPlane& alpha, const DetectorResult& result, Point2d quad[4],
              double& orientation) {
    const double far = kFarOutside * (double(alpha.width()) + double(alpha.height()));
    for (int k = 0; k < 4; ++k) {
        quad[k] = {result.x[k], result.y[k]};
        // Also keeps every count of places along a side within range.
        if (!(std::fabs(quad[k].x) <= far && std::fabs(quad[k].y) <= far)) return false;
    }
    const double area = SignedArea(quad);
    if (!(std::fabs(area) >= kMinQuadArea)) return false;
    orientation = area > 0.0 ? 1.0 : -1.0;
    return IsConvex(quad, orientation);
}

// Side k runs from corner k to corner k + 1; each is measured across from its pixel-level line.
void MeasureSides(const AlphaPlane& alpha, const Point2d quad[4], double orientation, int interior,
                  Side sides[4]) {
    for (int k = 0; k < 4; ++k) {
        Side& side = sides[k];
        side.p0 = quad[k];
        side.p1 = quad[(k + 1) % 4];
        const double dx = side.p1.x - side.p0.x;
        const double dy = side.p1.y - side.p0.y;
        const double len = std::hypot(dx, dy);
        // Outward: to the right of the direction for a positive orientation (y grows down).
        side.predicted = {orientation * dy / len, -orientation * dx / len, 0.0};
        side.predicted.k = -(side.predicted.a * side.p0.x + side.predicted.b * side.p0.y);
        side.columns = std::fabs(dx) >= std::fabs(dy);
        const double normalV = side.columns ? side.predicted.b : side.predicted.a;
        side.inward = normalV < 0.0 ? 1 : -1;
        detail::MeasureSide(alpha, interior, side);
    }
}

// Fits each side's line from the middle of its points, then again without the points that come
// within the neighbours' blur, and counts how many places each side has clear of it.
void FitSides(Side (&sides)[4], std::vector<double>& scratch) {
    const auto fitSide = [&scratch](Side& side) {
        if (detail::FitSide(side, scratch)) detail::HoldOutermost(side, scratch);
    };
    for (Side& side : sides) fitSide(side);
    Line2d lines[4];
    double reaches[4];
    // An unfitted side stands at its pixel-level line, with the widest blur of the others.
    const auto currentLines = [&] {
        double fallbackReach = 0.0;
        for (const Side& side : sides) {
            if (side.fitted) fallbackReach = std::max(fallbackReach, side.reach);
        }
        for (int k = 0; k < 4; ++k) {
            lines[k] = sides[k].fitted ? sides[k].line : sides[k].predicted;
            reaches[k] = sides[k].fitted ? sides[k].reach : fallbackReach;
        }
    };
    for (int round = 0; round < kCornerRounds; ++round) {
        currentLines();
        for (int k = 0; k < 4; ++k) {
            const int before = (k + 3) % 4;
            const int after = (k + 1) % 4;
            if (detail::MarkClear(sides[k], lines[before], reaches[before], lines[after],
                                  reaches[after]) ||
                round == 0) {
                fitSide(sides[k]);
            }
        }
    }
    currentLines();
    for (int k = 0; k < 4; ++k) {
        const int before = (k + 3) % 4;
        const int after = (k + 1) % 4;
        sides[k].clearCapacity =
            detail::ClearCapacity(sides[k], lines[k], reaches[k], lines[before], reaches[before],
                                  lines[after], reaches[after]);
    }
}

// Why a side that is not on the border could not be measured.
SubpixelOutcome WhyUnmeasured(const Side& side) {
    if (side.clearCapacity < detail::kMinEdgePoints) return SubpixelOutcome::kSideTooShort;
    if (side.fitted && side.inliers >= detail::kMinEdgePoints)
        return SubpixelOutcome::kSideTooShort;
    if (side.otherAlpha > 0 && side.otherAlpha >= side.noEdge) return SubpixelOutcome::kOtherAlpha;
    return SubpixelOutcome::kTooFewEdgePoints;
}

// Each side measured (enough edge points, far enough apart), on the border (most of its places
// lost to it) or failed. False, with the first failed side's reason, when a side failed.
bool JudgeSides(Side (&sides)[4], SubpixelOutcome& why) {
    for (Side& side : sides) {
        const double scale = side.fitted ? std::hypot(side.line.a, side.line.b) /
                                               std::fabs(side.columns ? side.line.b : side.line.a)
                                         : 0.0;
        const bool enough = side.fitted && side.inliers >= detail::kMinEdgePoints &&
                            (side.uMax - side.uMin) * scale >= detail::kMinEdgeSpan;
        if (enough) {
            side.state = SideState::kMeasured;
        } else if (2 * side.border >= side.candidates && side.candidates > 0) {
            side.state = SideState::kOnBorder;
        } else {
            side.state = SideState::kFailed;
        }
    }
    for (const Side& side : sides) {
        if (side.state == SideState::kFailed) {
            why = WhyUnmeasured(side);
            return false;
        }
    }
    return true;
}

// Points beyond a side's line that are too few to fit a line to, further out than a pixel (what a
// corner's own rendering or two edges sharing a pixel could explain): its own edge shows there
// and the line is another edge's.
bool AnySideHidden(const Side (&sides)[4]) {
    for (const Side& side : sides) {
        if (side.state == SideState::kMeasured && side.outsideRun >= detail::kMinOutsideRun &&
            side.outsideGap > detail::kBendStep * detail::AlongScale(side.axis)) {
            return true;
        }
    }
    return false;
}

// Corner k where its two measured sides meet (moved[k]), the others left where they were. False,
// with the reason, when two sides do not meet or a corner inside the frame lies too far beyond
// the points that place it; a corner outside the frame that would lie so far stays instead.
bool PlaceCorners(const AlphaPlane& alpha, const Side sides[4], const Point2d quad[4],
                  Point2d refined[4], bool moved[4], SubpixelOutcome& why) {
    for (int k = 0; k < 4; ++k) {
        refined[k] = quad[k];
        moved[k] = false;
        const Side& before = sides[(k + 3) % 4];
        const Side& after = sides[k];
        if (before.state != SideState::kMeasured || after.state != SideState::kMeasured) continue;
        Point2d corner{};
        if (!Intersect(before.line, after.line, corner)) {
            why = SubpixelOutcome::kImplausible;
            return false;
        }
        // A corner far beyond the points that place it would be a guess.
        bool nearEnough = true;
        for (const Side* side : {&before, &after}) {
            const double u = side->columns ? corner.x : corner.y;
            const double beyond = std::max({0.0, side->uMin - u, u - side->uMax});
            nearEnough = nearEnough && beyond <= kMaxExtrapolation * (side->uMax - side->uMin);
        }
        if (!nearEnough) {
            if (detail::InsideFrame(alpha, corner)) {
                why = SubpixelOutcome::kTooFewEdgePoints;
                return false;
            }
            continue;
        }
        refined[k] = corner;
        moved[k] = true;
    }
    return true;
}

// The refined quadrilateral is convex, and no corner inside the frame moved more than a share of
// its shorter side. A corner outside the frame was placed by its two lines alone; the
// pixel-level one there is where the region meets the border, so it says nothing about how far
// the corner may move.
bool Plausible(const AlphaPlane& alpha, const Point2d quad[4], const Point2d refined[4],
               const bool moved[4], double orientation) {
    if (!IsConvex(refined, orientation)) return false;
    for (int k = 0; k < 4; ++k) {
        if (!moved[k] || !detail::InsideFrame(alpha, refined[k])) continue;
        const double shorter =
            std::min(Length(quad[k], quad[(k + 1) % 4]), Length(quad[k], quad[(k + 3) % 4]));
        const double limit = std::max(kMaxCornerMoveFloor, kMaxCornerMoveShare * shorter);
        if (!(Length(quad[k], refined[k]) <= limit)) return false;
    }
    return true;
}

// Measures the four sides from the pixel-level quadrilateral and places the corners; `fit`
// receives what was measured. The outcome is kRefined or kRefinedBesideBorder when the corners
// in `fit` are to replace the pixel-level ones.
SubpixelOutcome Analyse(const AlphaPlane& alpha, const DetectorResult& result, FrameFit& fit) {
    Point2d quad[4];
    double orientation = 0.0;
    if (!ReadQuad(alpha, result, quad, orientation)) return SubpixelOutcome::kDegenerateQuad;
    int interior = 0;
    if (!detail::InteriorAlpha(alpha, quad, orientation, interior) ||
        interior < std::max<int32_t>(alpha.threshold(), kMinInteriorAlpha)) {
        return SubpixelOutcome::kNoInterior;
    }

    Side sides[4];
    MeasureSides(alpha, quad, orientation, interior, sides);
    std::vector<double> scratch;
    FitSides(sides, scratch);
    SubpixelOutcome why = SubpixelOutcome::kRefined;
    if (!JudgeSides(sides, why)) return why;
    for (Side& side : sides) {
        if (side.state != SideState::kMeasured) continue;
        detail::FindAlternative(side, detail::kPixelSideMargin, scratch);
    }
    fit.analysed = true;
    for (int k = 0; k < 4; ++k) {
        if (sides[k].state != SideState::kMeasured) continue;
        fit.sides[k] = detail::Describe(sides[k], scratch);
    }
    if (AnySideHidden(sides)) return SubpixelOutcome::kSideHidden;

    Point2d refined[4];
    bool moved[4];
    if (!PlaceCorners(alpha, sides, quad, refined, moved, why)) return why;
    const int movedCount = static_cast<int>(std::count(moved, moved + 4, true));
    for (int k = 0; k < 4; ++k) {
        fit.corners[k] = refined[k];
        fit.placed[k] = moved[k];
    }
    if (movedCount == 0) return SubpixelOutcome::kSideOnBorder;
    detail::Anchor(alpha, sides, refined, moved, scratch);
    for (int k = 0; k < 4; ++k) {
        fit.sides[k].anchored = sides[k].anchored;
        fit.sides[k].hasAlternative = sides[k].hasAlternative;
        fit.sides[k].alternative = sides[k].alternative;
    }
    if (!Plausible(alpha, quad, refined, moved, orientation)) return SubpixelOutcome::kImplausible;
    return movedCount == 4 ? SubpixelOutcome::kRefined : SubpixelOutcome::kRefinedBesideBorder;
}

bool Moves(SubpixelOutcome outcome) {
    return outcome == SubpixelOutcome::kRefined || outcome == SubpixelOutcome::kRefinedBesideBorder;
}

void TakeCorners(const FrameFit& fit, DetectorResult& result) {
    for (int k = 0; k < 4; ++k) {
        result.x[k] = fit.corners[k].x;
        result.y[k] = fit.corners[k].y;
    }
}

// The pixel-level corners cannot be held against the frame's edges, or the edges contradict
// them: a corner may be off by more than the mode's bias.
bool Doubtful(SubpixelOutcome outcome) {
    switch (outcome) {
        case SubpixelOutcome::kRefined:
        case SubpixelOutcome::kRefinedBesideBorder:
        case SubpixelOutcome::kNoCorners:
        case SubpixelOutcome::kNoInterior:
        case SubpixelOutcome::kSideTooShort:
        case SubpixelOutcome::kSideOnBorder:  // the border is the reason, said as such
            return false;
        case SubpixelOutcome::kTooFewEdgePoints:
        case SubpixelOutcome::kDegenerateQuad:
        case SubpixelOutcome::kOtherAlpha:
        case SubpixelOutcome::kImplausible:
        case SubpixelOutcome::kSideHidden:
        case SubpixelOutcome::kFailed:
            return true;
    }
    return true;
}

// Measures when there is something to measure: a found result and a frame AlphaPlane::OfFrame
// reads; kNoCorners otherwise.
SubpixelOutcome Measure(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes,
                        int32_t threshold, const DetectorResult& result, FrameFit& fit) {
    for (int k = 0; k < 4; ++k) fit.quad[k] = fit.corners[k] = {result.x[k], result.y[k]};
    if (result.found != 1) return SubpixelOutcome::kNoCorners;
    const std::optional<AlphaPlane> alpha =
        AlphaPlane::OfFrame(pixels, width, height, rowBytes, threshold);
    if (!alpha) return SubpixelOutcome::kNoCorners;
    try {
        return Analyse(*alpha, result, fit);
    } catch (...) {
        fit.analysed = false;
        for (int k = 0; k < 4; ++k) {
            fit.corners[k] = fit.quad[k];
            fit.placed[k] = false;
        }
        return SubpixelOutcome::kFailed;
    }
}

}  // namespace

const char* SubpixelOutcomeText(SubpixelOutcome outcome) {
    switch (outcome) {
        case SubpixelOutcome::kRefined:
            return "refined";
        case SubpixelOutcome::kRefinedBesideBorder:
            return "refined; a corner at the frame's border kept its pixel-level position";
        case SubpixelOutcome::kTooFewEdgePoints:
            return "a side has too few usable edge points";
        case SubpixelOutcome::kNoCorners:
            return "no pixel-level corners to refine";
        case SubpixelOutcome::kDegenerateQuad:
            return "the pixel-level quadrilateral is degenerate or far outside the frame";
        case SubpixelOutcome::kNoInterior:
            return "the region's interior alpha could not be measured";
        case SubpixelOutcome::kSideTooShort:
            return "a side is too short between its corners";
        case SubpixelOutcome::kOtherAlpha:
            return "other alpha lies against a side";
        case SubpixelOutcome::kSideOnBorder:
            return "every corner has a side on the frame's border";
        case SubpixelOutcome::kImplausible:
            return "the refined corners strayed from the pixel-level ones";
        case SubpixelOutcome::kSideHidden:
            return "a side's own edge shows over too little of its length to place it";
        case SubpixelOutcome::kFailed:
            return "the refinement failed";
    }
    return "";
}

SubpixelOutcome RefineCorners(const uint8_t* pixels, int32_t width, int32_t height,
                              int32_t rowBytes, int32_t threshold, DetectorResult& result) {
    FrameFit fit;
    const SubpixelOutcome outcome =
        Measure(pixels, width, height, rowBytes, threshold, result, fit);
    if (Moves(outcome)) TakeCorners(fit, result);
    return outcome;
}

SubpixelOutcome RefineCorners(const uint8_t* pixels, int32_t width, int32_t height,
                              int32_t rowBytes, int32_t threshold, DetectorResult& result,
                              CornerUncertainty uncertainty[4]) {
    FrameFit fit;
    const SubpixelOutcome outcome =
        Measure(pixels, width, height, rowBytes, threshold, result, fit);
    if (Moves(outcome)) {
        TakeCorners(fit, result);
        detail::EstimateRefinedUncertainty(fit, uncertainty);
    } else {
        detail::EstimatePixelLevel(fit, Doubtful(outcome), uncertainty);
    }
    return outcome;
}

void EstimatePixelLevelUncertainty(const uint8_t* pixels, int32_t width, int32_t height,
                                   int32_t rowBytes, int32_t threshold,
                                   const DetectorResult& result, CornerUncertainty uncertainty[4]) {
    FrameFit fit;
    const SubpixelOutcome outcome =
        Measure(pixels, width, height, rowBytes, threshold, result, fit);
    detail::EstimatePixelLevel(fit, Doubtful(outcome), uncertainty);
}

}  // namespace tfx
