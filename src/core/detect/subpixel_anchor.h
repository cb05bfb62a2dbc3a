#pragma once
// Whether each side's measured stretch reaches its corners, and which of the sides' alternative
// lines could be sides at all.
#include <vector>

#include "core/detect/subpixel_side.h"

namespace tfx::detail {

// With the corners placed (placed[k]: corner k is where its two measured sides meet):
// - an alternative stays one only as a side would be: its stretch runs on to one of the corners
//   it would make, and no neighbour's own edge runs on past either of them;
// - a few points at a side's end that leave its line where the corner is not rounded (the side's
//   own edge, showing beside an occluder's edge taken for the side) give the side an alternative;
// - a side is anchored when its measured stretch reaches one of its corners: up to the blur of
//   both sides, or up to where both sides bend smoothly away from their lines (a rounded corner).
//   One anchored at neither end could be any straight edge between them (another region's,
//   joined to the card's outline); corners outside the frame count as reached.
void Anchor(const AlphaPlane& alpha, Side sides[4], const Point2d corners[4], const bool placed[4],
            std::vector<double>& scratch);

}  // namespace tfx::detail
