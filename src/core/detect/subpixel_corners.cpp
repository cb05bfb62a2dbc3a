#include "core/detect/subpixel_corners.h"

namespace tfx {

const char* SubpixelOutcomeText(SubpixelOutcome outcome) {
    switch (outcome) {
        case SubpixelOutcome::kRefined:
            return "refined";
        case SubpixelOutcome::kTooFewEdgePoints:
            return "a side has too few usable edge points";
    }
    return "";
}

SubpixelOutcome RefineCorners(const uint8_t*, int32_t, int32_t, int32_t, int32_t, DetectorResult&) {
    return SubpixelOutcome::kTooFewEdgePoints;
}

}  // namespace tfx
