#pragma once
// Corners on the edge of the alpha itself, to a fraction of a pixel.
#include <cstdint>

#include "core/detect/corner_uncertainty.h"
#include "core/detect/types.h"

namespace tfx {

// How a frame's corners came out. Only the first two move any corner.
enum class SubpixelOutcome : uint8_t {
    kRefined,              // all four corners refined
    kRefinedBesideBorder,  // refined, but a corner at the frame's border kept its own
    kTooFewEdgePoints,     // a side's edge could not be measured at enough places
    kNoCorners,            // nothing to refine: not found, or unusable arguments
    kDegenerateQuad,       // the pixel-level quadrilateral is not convex, or is far off the frame
    kNoInterior,           // the region's interior alpha could not be measured
    kSideTooShort,         // a side is too short between its corners to fit a line
    kOtherAlpha,           // other alpha (a second region, say) lies against a side
    kSideOnBorder,         // every corner has a side on the frame's border
    kImplausible,          // the refined corners strayed too far from the pixel-level ones
    kFailed,               // out of memory or another failure inside
    // Points of a side's own edge lie beyond the line the rest of its points give (another
    // edge: an occluder's, say), too few of them to give the side a line.
    kSideHidden,
};

// One line, plain ASCII: "refined", or why the pixel-level corners were kept.
const char* SubpixelOutcomeText(SubpixelOutcome outcome);

// Starts from a found DetectorResult of the same frame (same pixels and threshold as
// DetectCorners; pixel-centre coordinates, so the frame's top-left corner is (0, 0)) and moves
// its corners onto the edge of the alpha, to a fraction of a pixel. The detector's quadrilateral
// keeps deciding which region, which four sides and which corner is which.
//
// - An edge lies where the alpha reaches half of the region's own interior alpha (the median of
//   the middle of the quadrilateral): a layer at 60% opacity is measured at its edge. Each edge
//   point is the alpha mass across the edge along one pixel column (or row), which is exact for
//   box-filtered coverage and stays centred under motion blur and a soft edge.
// - The region must stand on transparent pixels. A place along a side is left out when its
//   profile meets the frame's border, other alpha beyond the edge, no interior plateau, or the
//   blur of a neighbouring side (the stretch near each corner). Each side's line is fitted to the
//   rest; neighbouring lines meet at the corners.
// - A side's line comes from its own edge: the card is convex and an occluder only takes alpha
//   away, so the line is the outermost straight stretch of the side's points, and points inside
//   it (an occluder's edge, a notch, a rounded corner) are left out. Another straight stretch
//   inside it that could as well be the side (an occluder's edge crossing it at a shallow angle)
//   is kept as its alternative, for the corners' uncertainty; the one nearer the pixel-level side
//   is the line. Points beyond the line too few to fit a line to mean the side's own edge shows
//   over too little of its length: kSideHidden.
// - A side along or beyond the frame's border is never fitted to the border; what shows of its
//   edge inside the frame is still measured. A corner outside the frame is extrapolated from its
//   two sides when their measured stretches are long enough for the distance; otherwise, and at a
//   side with nothing measurable, the corner keeps its pixel-level position (kRefinedBesideBorder).
// - When a side is not on the border and has too few usable edge points, or the result strays
//   from the pixel-level quadrilateral, the frame keeps its pixel-level corners and the outcome
//   says why.
//
// With kRefined all four corners are replaced; with kRefinedBesideBorder those it could place;
// any other outcome leaves the result exactly as it was. Reads only pixels near the
// four sides and a bounded sample of the interior. Deterministic; never throws; allocates only
// temporary buffers.
SubpixelOutcome RefineCorners(const uint8_t* pixels, int32_t width, int32_t height,
                              int32_t rowBytes, int32_t threshold, DetectorResult& result);

// The same, also estimating each returned corner's uncertainty (detector order), whether the
// corners were refined or kept at pixel level (the model is in corner_uncertainty.h).
SubpixelOutcome RefineCorners(const uint8_t* pixels, int32_t width, int32_t height,
                              int32_t rowBytes, int32_t threshold, DetectorResult& result,
                              CornerUncertainty uncertainty[4]);

// Each pixel-level corner's uncertainty (detector order) for a found result of the same frame.
// It measures the frame's edges as RefineCorners does, at about the same cost.
void EstimatePixelLevelUncertainty(const uint8_t* pixels, int32_t width, int32_t height,
                                   int32_t rowBytes, int32_t threshold,
                                   const DetectorResult& result, CornerUncertainty uncertainty[4]);

}  // namespace tfx
