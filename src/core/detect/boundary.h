#pragma once
// Outer contours of the largest 8-connected foreground regions of an 8-bit frame.
#include <cstddef>
#include <cstdint>

#include "core/detect/types.h"

namespace tfx {

// One 8-connected region of pixels at or above the threshold, as the sweep that finds the regions
// counts it; bounds are pixel indices, inclusive.
struct RegionSummary {
    uint64_t pixels = 0;
    int32_t minX = 0;
    int32_t minY = 0;
    int32_t maxX = 0;
    int32_t maxY = 0;
    bool traced = false;  // part of the returned outline: the largest region or grouped with it
};

// The largest regions, largest first (equal sizes in raster order of their first pixel).
inline constexpr size_t kMaxRegionSummaries = 16;
struct RegionSummaries {
    size_t count = 0;
    RegionSummary items[kMaxRegionSummaries];
};

constexpr int32_t kBoundaryFound = 0;
constexpr int32_t kBoundaryNoForeground = 1;
constexpr int32_t kBoundaryTooLong = 2;

// Alpha is byte 0 of each 4-byte pixel; row y starts y * rowPixels pixels in.
// Out of memory propagates as std::bad_alloc. With `regions` (reset first), the regions found on
// the way are summarised there when the call returns kBoundaryFound.
int32_t ExtractBoundary(const uint8_t* pixels, int32_t width, int32_t height, uint32_t rowPixels,
                        int32_t threshold, PointList& out, RegionSummaries* regions = nullptr);

namespace detail {

// Working limits of ExtractBoundary, open so tests can reach the rare paths on small frames.
struct BoundaryLimits {
    uint64_t maxContourPoints;  // a longer contour makes the call return kBoundaryTooLong
    uint64_t traceDroppedFrom;  // regions left out of the sixteen are traced only from this size
};

BoundaryLimits DefaultBoundaryLimits();

int32_t ExtractBoundaryWithLimits(const uint8_t* pixels, int32_t width, int32_t height,
                                  uint32_t rowPixels, int32_t threshold,
                                  const BoundaryLimits& limits, PointList& out,
                                  RegionSummaries* regions = nullptr);

}  // namespace detail

}  // namespace tfx
