#pragma once
// The same job done the common way with OpenCV: alpha, threshold, outer contours, hull, rectangle.
#include <cstdint>

namespace tfx::bench {

// Returns the rectangle's area (0 when there is no contour), so that nothing is optimised away.
double OpenCvMinAreaRect(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes,
                         int32_t threshold);

}  // namespace tfx::bench
