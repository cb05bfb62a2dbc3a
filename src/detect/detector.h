#pragma once
// The detector entry: one frame of 8-bit pixels in, four ordered corners out.
#include <cstdint>

#include "detect/types.h"

namespace tfx {

constexpr int64_t kMaxDetectPixels = 67108864;  // 2^26, e.g. 8192 x 8192

constexpr int32_t kTargetShapeBoundary = 0;
constexpr int32_t kTargetShapeRowExtent = 1;

bool IsFrameTooLarge(int32_t width, int32_t height);

// Returns 0 (found set or clear) or 1; never throws. A non-null result is zeroed first.
int DetectCorners(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes,
                  int32_t threshold, int32_t targetShape, RectangularityHint* hint,
                  DetectorResult* result);

}  // namespace tfx
