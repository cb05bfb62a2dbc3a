#pragma once
// What the sub-pixel refinement measured of a frame's four sides: the record the uncertainty
// model reads.
#include "core/detect/geometry.h"

namespace tfx::detail {

// The boundary shape's sides lie about this far outside the centres of the outermost pixels at
// the threshold: its fit moves each side a pixel outward from a line through the outline.
constexpr double kPixelSideMargin = 1.0;

// A side's line as v = offset + slope (u - centre) in the axes its profiles were taken in: u
// along the pixel columns' x (or the rows' y), v across the side.
struct AxisLine {
    double centre = 0.0;
    double offset = 0.0;
    double slope = 0.0;
    double At(double u) const { return offset + slope * (u - centre); }
};

struct SideFit {
    bool measured = false;  // its own edge points gave it a line
    bool columns = true;    // u is x (profiles are pixel columns), else u is y
    Line2d line{};          // its normal points out of the region
    AxisLine axis{};
    int inliers = 0;
    double uMean = 0.0;
    double uSpread = 0.0;  // sum of (u - uMean)^2 over the inliers
    double uMin = 0.0;     // the measured stretch
    double uMax = 0.0;
    double scatter = 0.0;  // robust deviation of the inliers about the line, along v
    bool halves = false;   // the lines of the measured stretch's two halves
    AxisLine firstHalf{};
    AxisLine secondHalf{};
    double blurWidth = 0.0;  // pixels across the edge's transition (median)
    // Pixels outward from the edge to the outermost pixel at or above the threshold, as a line
    // along the side (a motion-blurred edge's threshold reaches further at one end).
    AxisLine thresholdReach{};
    bool hasAlternative = false;  // another straight stretch of its points could be the side
    Line2d alternative{};
    double outsideGap = 0.0;  // pixels: how far beyond the line a stretch too short to fit lies
    // Its measured stretch reaches one of its corners; one that reaches neither could be any
    // straight edge between them.
    bool anchored = true;
};

struct FrameFit {
    bool analysed = false;  // the sides were measured (a usable quadrilateral and interior)
    Point2d quad[4]{};      // the pixel-level corners
    Point2d corners[4]{};
    bool placed[4]{};  // corner k is where its two measured sides meet
    SideFit sides[4];  // side k runs from corner k to corner k + 1
};

}  // namespace tfx::detail
