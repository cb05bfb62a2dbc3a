#pragma once
// Whether a quadrilateral follows the outline it was fitted to.
#include <cstddef>

#include "core/detect/types.h"

namespace tfx {

// The rule: a quadrilateral disagrees with an outline when at least kOutlineStretch consecutive
// outline points each lie more than kOutlineTolerance pixels from every side (segment) of it,
// inside or outside. A right fit keeps its outline within about two pixels of its sides (the
// one-pixel outward margin plus the stairs of the pixel grid), rounded corners included.
constexpr double kOutlineTolerance = 3.0;
constexpr size_t kOutlineStretch = 4;

// How far the farthest point of any such stretch lies from the nearest side, or 0 when the
// quadrilateral (any corner order that is cyclic, in the outline's coordinates) agrees.
//
// A traced outline (ExtractBoundary's points, in traced order) is split into its contours where
// consecutive points are not 8-neighbours; a contour that closes on itself is read cyclically.
double OutlineGap(const Quadrilateral& quad, const PointList& outline);

// The same for one closed sequence of points read cyclically as it is (a shape's row ends: the
// left ends top to bottom, then the right ends bottom to top).
double ClosedOutlineGap(const Quadrilateral& quad, const PointList& points);

// A side may also follow its outline within the tolerance and still be tilted: one end a few
// pixels out, the other a few in. The side the outline plainly has is the least-squares line of
// the outline points nearest that side (the tenth next to each corner left out); a side whose end
// lies more than kSideDrift pixels from that line, beyond the fit's one-pixel outward margin, is
// not that side. Right fits stay within about two pixels of it.
constexpr double kSideDrift = 2.5;

// The largest such distance over the four sides; a side with fewer than 2 x kOutlineStretch
// points of its own counts 0.
double SideDrift(const Quadrilateral& quad, const PointList& outline);

// OutlineGap and SideDrift of a traced outline in one pass over it.
struct OutlineFit {
    double gap;
    double drift;
};
OutlineFit MeasureOutlineFit(const Quadrilateral& quad, const PointList& outline);

// Whether a fit follows its traced outline by both rules.
inline bool Follows(const OutlineFit& fit) {
    return fit.gap == 0.0 && fit.drift <= kSideDrift;
}

// A fit that does not follow its outline either may still be far closer to it than another: its
// sides drift no more than kSideDrift and its gap is at most kGapShrink of the other's. A shape
// whose outline no four sides follow (a disc, a blob) gets about the same gap from any of them;
// a card whose edges are smeared (motion blur) gets a few pixels from its own sides against tens
// from a wrong one.
constexpr double kGapShrink = 0.5;
inline bool IsFarCloser(const OutlineFit& fit, const OutlineFit& than) {
    return fit.drift <= kSideDrift && fit.gap <= kGapShrink * than.gap;
}

}  // namespace tfx
