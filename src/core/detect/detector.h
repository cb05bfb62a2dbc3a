#pragma once
// The detector entry: one frame of 8-bit pixels in, four ordered corners out.
#include <cstdint>

#include "core/detect/boundary.h"
#include "core/detect/frame_limits.h"
#include "core/detect/types.h"
#include "core/settings_table.h"

namespace tfx {


// Which way a call found its corners.
enum class DetectPath : uint8_t {
    kNone,               // no corners
    kRowExtent,          // the row-extent shape
    kRectangleSeeded,    // sides fitted near the minimum-area rectangle's
    kOutlineSeeded,      // sides fitted near the outline's own dominant edges
    kRectangleFallback,  // no four sides: the hull's rectangle, grown by a pixel
};

// What one call saw besides its corners, for callers that judge the track.
struct DetectorDiagnostics {
    DetectPath path = DetectPath::kNone;
    // A stretch of the outline lies far from every side of the returned quadrilateral: at least
    // kOutlineStretch consecutive points more than kOutlineTolerance pixels away (the rule is in
    // core/detect/outline_check.h). The boundary shape reads its traced outline; the row-extent
    // shape reads its row ends, the first foreground pixels down the left and the last ones up
    // the right. A disc, a blob, a second region nearby or a card cut by the border usually does.
    bool outlineDisagrees = false;
    // How far that stretch lies from the nearest side at its farthest, in pixels; 0 when none.
    double outlineGap = 0.0;
    // The same rule for the outline outside the quadrilateral alone: how far beyond its sides a
    // stretch of the outline reaches, 0 when none does. An outline inside the sides (rounded
    // corners, a feather, a notch) leaves it 0; a part of the shape the sides leave out does not.
    double outlineOutside = 0.0;
    // With a disagreeing outline: the largest over the sides of the median distance from a side
    // to the outline points nearest it (the tenth next to each corner left out). A side that
    // follows its edge keeps it within kOutlineTolerance whatever a notch or a rounded corner
    // adds; a side fitted to a tab or spanning a blob beside the card does not. 0 otherwise.
    double outlineSideOffset = 0.0;
    // The boundary shape: the frame's largest regions as its one labelling pass found them, the
    // traced ones marked. The row-extent shape reads row ends only and labels nothing: none there.
    RegionSummaries regions;
};

// Returns 0 (found set or clear) or 1; never throws. A non-null result is zeroed first. 1 also
// for arguments AlphaPlane::OfFrame cannot read, and for an unknown target shape.
int DetectCorners(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes,
                  int32_t threshold, int32_t targetShape, RectangularityHint* hint,
                  DetectorResult* result);

// The same, also filling `diagnostics` when it is not null (reset first).
int DetectCorners(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes,
                  int32_t threshold, int32_t targetShape, RectangularityHint* hint,
                  DetectorResult* result, DetectorDiagnostics* diagnostics);

}  // namespace tfx
