#pragma once
// How far each corner of a track may lie from the true corner, and what makes it so.
//
// Sub-pixel corners (RefineCorners). Each side's line comes from its edge points; at a corner:
// - scatter: three robust deviations of the side's points about its line (at least 0.02 px along
//   the profile: 8-bit coverage measures no finer), over the square root of their number;
// - lever: how that grows away from the points (the line's slope error times the distance from
//   their middle to the corner), or, when larger, how far the lines of the measured stretch's two
//   halves lie from the side's line there: a long extrapolation or a bent edge shows in it;
// - blur: 1 % of the edge's blur width (a blurred edge is measured at the middle of its mass, the
//   true edge only as far as the blur is symmetric);
// each of these across the two sides, divided by the sine of the corner's angle. Added to them:
// - the distance to where the corner would be if a side were its alternative: another straight
//   stretch of that side's points that could as well be the side (an occluder's edge crossing it
//   at a shallow angle, or a few points of the side's own edge beside an occluder's);
// - how far beyond its line a stretch of points too short to fit lies (over the sine);
// - for a side whose measured stretch reaches neither of its corners (not even through a rounded
//   corner: it may be another region's edge), how far the corner lies beyond that stretch.
// px is 0.02 px plus the root sum of squares of scatter and lever, plus the rest.
//
// Pixel-level corners (EstimatePixelLevelUncertainty, or RefineCorners when it keeps them). The
// frame's edges are measured as for sub-pixel corners; the boundary shape's side is expected a
// pixel beyond the outermost pixels at the threshold, which lie the blur's reach outside the edge
// (both measured along the side). px is the corner's distance from the measured corner plus that
// corner's own estimate; biasPx is the part the expected sides explain: all of it but what lies
// more than 0.5 px beyond the expected corner. Where the edges could not be measured the bias is
// the margin alone (1 / sin(angle / 2) px), and where they contradict the corners (other alpha
// against a side, the refinement straying, a side's own edge hidden, a side's edge unmeasurable)
// px adds a quarter of the corner's shorter side, at least 2 px. A corner beside the frame's
// border gets the margin alone: the border is its reason.
#include <cstdint>

namespace tfx {

// The largest contribution to a corner's uncertainty.
enum class UncertaintySource : uint8_t {
    kEdgeScatter,   // the scatter of its sides' edge points about their lines
    kPartialSide,   // one of its sides was measured over only part of its length
    kExtrapolated,  // it lies beyond its sides' measured stretches
    kBlur,          // the width of a blurred edge (sub-pixel)
    kPixelLevel,    // pixel-level corners: the fit's margin and how far the blur reaches
};

struct CornerUncertainty {
    double px = 0.0;  // the distance to the true corner this corner may be off by
    // The part of px that is the corner mode's known outward bias (pixel level: the fit's margin
    // and the blur's reach beyond the threshold); 0 with sub-pixel corners.
    double biasPx = 0.0;
    // How far the edge's blur reaches beyond the threshold (pixel level) or its width (sub-pixel).
    double blurPx = 0.0;
    UncertaintySource source = UncertaintySource::kEdgeScatter;
    double measuredShare = 1.0;    // of the less measured of its two sides, 0 to 1
    double extrapolationPx = 0.0;  // beyond the measured stretches of its sides
};

namespace detail {

struct FrameFit;  // what the refinement measured of a frame's sides (core/detect/edge_fit.h)

// Each corner's uncertainty when the refinement placed it (FrameFit::placed); the others, left at
// pixel level beside the frame's border, get the pixel-level estimate.
void EstimateRefinedUncertainty(const FrameFit& fit, CornerUncertainty out[4]);

// Each pixel-level corner's uncertainty, from how its two sides lie against the measured edges.
// `doubt`: the corners could not be checked against the frame's own edges, or the edges
// contradict them.
void EstimatePixelLevel(const FrameFit& fit, bool doubt, CornerUncertainty out[4]);

}  // namespace detail

}  // namespace tfx
