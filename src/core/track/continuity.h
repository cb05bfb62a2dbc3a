#pragma once
// Keeps each output corner on the same physical corner from frame to frame.
#include <cstdint>

#include "core/settings_table.h"

namespace tfx {

// Zeroed once per run, kept across frames without corners.
struct CornerTrackState {
    double refX[4];
    double refY[4];
    uint8_t valid;
    int32_t held;  // rejected or failed frames in a row since the reference was last replaced
};

// The output is always a cyclic rotation of the input: out[k] = in[(r + k) mod 4]. The first
// frame of a run keeps its order and becomes the reference; later frames take the rotation that
// best matches the reference, kTrackByFit by rigid fit, any other mode by centroid-relative
// distance with the long sides of long, thin shapes kept long. A frame whose corners moved little
// against the reference's size becomes the new reference; an outlier does not, unless the one
// before it was one too. Raises nothing, allocates nothing.
void MatchCornerOrder(const double inX[4], const double inY[4], int32_t mode,
                      CornerTrackState& state, double outX[4], double outY[4]);

// Building blocks of MatchCornerOrder, open for tests.

// a = |P0P1| + |P2P3|, b = |P1P2| + |P3P0|.
void SidePairLengths(const double x[4], const double y[4], double& a, double& b);

// Shortest side; NaN sides are ignored and 0 means no side was below 1e300.
double MinSideLength(const double x[4], const double y[4]);

// Side pairs whose lengths differ by this ratio or more make a long, thin quadrilateral, whose
// long sides must stay long from frame to frame.
inline constexpr double kElongationRatio = 1.75;
// A side pair no longer than this has no length to compare: the quadrilateral is degenerate.
inline constexpr double kDegenerateSidePair = 1e-9;

// Side pairs differ by kElongationRatio or more, or the shorter pair is at most
// kDegenerateSidePair long.
bool IsElongated(const double x[4], const double y[4]);

struct RotationChoice {
    int32_t rotation;
    double jump;
};

// Bit r of allowedMask allows rotation r. Keeps the cheapest allowed rotation, retries with all
// four when none qualifies, and gives rotation 0 with an infinite jump when nothing does.
RotationChoice ChooseRotationByCentroid(const double qx[4], const double qy[4], const double rx[4],
                                        const double ry[4], unsigned allowedMask);

// False only when no rotation has a finite comparison (non-finite coordinates).
bool ChooseRotationByFit(const double qx[4], const double qy[4], const double rx[4],
                         const double ry[4], RotationChoice& choice);

}  // namespace tfx
