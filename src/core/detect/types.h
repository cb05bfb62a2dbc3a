#pragma once
// Plain records shared by the corner detector and its callers.
#include <cstdint>
#include <vector>

namespace tfx {

// Pixel index coordinates: (5, 7) is the pixel in column 5 of row 7, not its centre.
struct Point2d {
    double x;
    double y;
};

using PointList = std::vector<Point2d>;

// Corner order depends on the producer; OrderCorners brings it to UL, UR, LR, LL.
struct Quadrilateral {
    Point2d p[4];
};

// Whether the shape was judged rectangular on an earlier frame: a caller keeps one across the
// frames of a run (the track loop does) so the judgement holds steady; only the boundary fit reads
// and writes it.
struct RectangularityHint {
    uint8_t known;
    uint8_t rectangular;
};

// x then y as two groups of four (UL, UR, LR, LL), pixel-centre coordinates.
struct DetectorResult {
    double x[4];
    double y[4];
    uint8_t found;
};

}  // namespace tfx
