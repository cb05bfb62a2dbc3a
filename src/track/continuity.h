#pragma once
// Keeps each output corner on the same physical corner from frame to frame.
#include <cstdint>

namespace tfx {

struct CornerTrackState {
    double refX[4];
    double refY[4];
    uint8_t valid;
    int32_t held;
};

// The output is always a cyclic rotation of the input. Raises nothing, allocates nothing.
void MatchCornerOrder(const double inX[4], const double inY[4], int32_t mode,
                      CornerTrackState& state, double outX[4], double outY[4]);

}  // namespace tfx
