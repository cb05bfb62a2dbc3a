#pragma once
// Corners on the edge of the alpha itself, to a fraction of a pixel.
#include <cstdint>

#include "core/detect/types.h"

namespace tfx {

// Why a frame kept its pixel-level corners.
enum class SubpixelOutcome : uint8_t {
    kRefined,
    kTooFewEdgePoints,
};

// One line, plain ASCII: "refined", or why the pixel-level corners were kept.
const char* SubpixelOutcomeText(SubpixelOutcome outcome);

// Starts from a found DetectorResult of the same frame (same pixels, threshold as DetectCorners)
// and moves its corners onto the sub-pixel edge of the alpha. On any outcome but kRefined the
// result is left exactly as it was. Never throws; allocates only temporary buffers.
SubpixelOutcome RefineCorners(const uint8_t* pixels, int32_t width, int32_t height,
                              int32_t rowBytes, int32_t threshold, DetectorResult& result);

}  // namespace tfx
