#pragma once
// Outer contours of the largest 8-connected foreground regions of an 8-bit frame.
#include <cstdint>

#include "core/detect/types.h"

namespace tfx {

struct BoundaryComponent {
    PointList points;
    uint64_t pixelCount;
    double minX;
    double minY;
    double maxX;
    double maxY;
};

constexpr int32_t kBoundaryFound = 0;
constexpr int32_t kBoundaryNoForeground = 1;
constexpr int32_t kBoundaryTooLong = 2;

// Alpha is byte 0 of each 4-byte pixel; row y starts y * rowPixels pixels in.
// Out of memory propagates as std::bad_alloc.
int32_t ExtractBoundary(const uint8_t* pixels, int32_t width, int32_t height, uint32_t rowPixels,
                        int32_t threshold, PointList& out);

namespace detail {

// Working limits of ExtractBoundary, open so tests can reach the rare paths on small frames.
struct BoundaryLimits {
    uint64_t maxContourPoints;  // a longer contour makes the call return kBoundaryTooLong
    uint64_t traceDroppedFrom;  // regions left out of the sixteen are traced only from this size
};

BoundaryLimits DefaultBoundaryLimits();

int32_t ExtractBoundaryWithLimits(const uint8_t* pixels, int32_t width, int32_t height,
                                  uint32_t rowPixels, int32_t threshold,
                                  const BoundaryLimits& limits, PointList& out);

}  // namespace detail

}  // namespace tfx
