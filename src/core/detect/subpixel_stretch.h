#pragma once
// Which straight stretch of a side's points is the side. The card is convex and whatever hides
// part of it only takes alpha away, so the card's own side is the outermost line a stretch of its
// points supports: a stretch of points beyond the fitted line is the side, and what lies inside
// it is an occluder's edge, a notch or a rounded corner.
#include <cstddef>
#include <vector>

#include "core/detect/subpixel_side.h"

namespace tfx::detail {

// A run of consecutive clear points, each more than `band` beyond `axis` (sign +1) or inside it
// (sign -1): where in the points it lies and how far out its farthest point is.
struct Run {
    size_t first = 0;
    size_t last = 0;
    int count = 0;
    double span = 0.0;      // along u
    double farthest = 0.0;  // along v
};

Run LongestRun(const Side& side, const AxisLine& axis, double band, int sign);

// The clear points at one end of the side (high: the end of larger u) that lie inside its line,
// counted back from the last clear point.
Run EndRun(const Side& side, bool high);

// Long enough to place a line: the same as a side needs.
bool Fittable(const Run& run, const AxisLine& axis);

// The line of a run of points on one side of `axis`: first through its farther half (where two
// edges come within a pixel, a column holds some of each and the nearer points are pulled
// toward the other edge), then through the run's points within the side's band of that line.
bool FitRun(const Side& side, const Run& run, const AxisLine& axis, double band, int sign,
            AxisLine& out, std::vector<double>& scratch);

// Moves the line out to a stretch of points beyond it, as long as there is one long enough to
// fit. A shorter one at an end of the side is remembered: the side's own edge, showing beside an
// occluder's edge taken for the side (one in the middle is a tab or a speck on the side).
void HoldOutermost(Side& side, std::vector<double>& scratch);

// Another straight stretch of the side's points, inside its line, with no stretch beyond it
// either: the side could as well be that one (an occluder's edge that crosses the side at a
// shallow angle leaves two such stretches). The one nearer the pixel-level side, expected
// `pixelMargin` beyond the edge's threshold, is kept as the line, the other as the alternative.
void FindAlternative(Side& side, double pixelMargin, std::vector<double>& scratch);

}  // namespace tfx::detail
