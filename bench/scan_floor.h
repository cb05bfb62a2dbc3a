#pragma once
// The least any detector must do: read every alpha byte once and compare it with the threshold.
#include <cstdint>

namespace tfx::bench {

int64_t CountForeground(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes,
                        int32_t threshold);

}  // namespace tfx::bench
