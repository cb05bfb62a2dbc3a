#pragma once
// The largest frame the detector reads.
#include <cstdint>

namespace tfx {

constexpr int64_t kMaxDetectPixels = 67108864;  // 2^26, e.g. 8192 x 8192

// Both sides at least 1 and more than kMaxDetectPixels pixels in all.
inline bool IsFrameTooLarge(int32_t width, int32_t height) {
    return width >= 1 && height >= 1 &&
           static_cast<int64_t>(width) * static_cast<int64_t>(height) > kMaxDetectPixels;
}

}  // namespace tfx
