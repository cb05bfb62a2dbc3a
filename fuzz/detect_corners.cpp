// DetectCorners on small frames of any shape, threshold and row stride, with both target shapes
// and invalid ones.
#include <cmath>
#include <cstring>

#include "core/detect/detector.h"
#include "frame_input.h"
#include "fuzz_check.h"

namespace {

bool IsZeroed(const tfx::DetectorResult& r) {
    for (int i = 0; i < 4; ++i) {
        if (r.x[i] != 0.0 || r.y[i] != 0.0) return false;
    }
    return r.found == 0;
}

// Compares the coordinates byte by byte rather than with ==, so two runs must produce identical
// bit patterns; 0.0 against -0.0 counts as a difference.
bool SameResult(const tfx::DetectorResult& a, const tfx::DetectorResult& b) {
    return std::memcmp(a.x, b.x, sizeof a.x) == 0 && std::memcmp(a.y, b.y, sizeof a.y) == 0 &&
           a.found == b.found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // Half the inputs take a threshold in 1..255; the rest take any int32, including zero,
    // negatives and values above 255.
    const int32_t threshold = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(1, 255)
                                               : in.ConsumeIntegral<int32_t>();
    const uint8_t shapeByte = in.ConsumeIntegral<uint8_t>();
    const int32_t targetShape = shapeByte < 120 ? 0 : (shapeByte < 240 ? 1 : shapeByte - 240 + 2);
    tfx::RectangularityHint hint{};
    hint.known = in.ConsumeIntegral<uint8_t>() & 1;
    hint.rectangular = in.ConsumeIntegral<uint8_t>() & 1;
    const bool withHint = in.ConsumeIntegral<uint8_t>() != 0;
    const bool packed = in.ConsumeBool();
    tfx::fuzz::FrameInput frame = tfx::fuzz::ReadFrame(in);
    // rowBytes 0 means packed rows; only a packed frame may say so.
    const int32_t rowBytes =
        packed && frame.stridePixels == frame.width ? 0 : frame.stridePixels * 4;

    tfx::DetectorResult result;
    std::memset(&result, 0x5A, sizeof result);  // a stale record must be overwritten
    tfx::RectangularityHint hintCopy = hint;
    const int ret = tfx::DetectCorners(frame.bytes.data(), frame.width, frame.height, rowBytes,
                                       threshold, targetShape, withHint ? &hint : nullptr, &result);
    FUZZ_CHECK(ret == 0 || ret == 1);
    FUZZ_CHECK(result.found == 0 || result.found == 1);
    // A failed call or an empty result must clear the whole record, not leave the stale fill.
    if (ret != 0 || result.found == 0) FUZZ_CHECK(IsZeroed(result));
    if (targetShape != 0 && targetShape != 1) FUZZ_CHECK(ret == 1);
    if (ret == 0 && result.found == 1) {
        for (int i = 0; i < 4; ++i) {
            FUZZ_CHECK(std::isfinite(result.x[i]) && std::isfinite(result.y[i]));
        }
    }

    // Deterministic: the same frame and hint give the same corners and leave the same hint.
    tfx::DetectorResult again;
    std::memset(&again, 0xA5, sizeof again);
    const int retAgain =
        tfx::DetectCorners(frame.bytes.data(), frame.width, frame.height, rowBytes, threshold,
                           targetShape, withHint ? &hintCopy : nullptr, &again);
    FUZZ_CHECK(retAgain == ret);
    FUZZ_CHECK(SameResult(result, again));
    if (withHint)
        FUZZ_CHECK(hint.known == hintCopy.known && hint.rectangular == hintCopy.rectangular);

    // A null result pointer must be rejected with 1.
    FUZZ_CHECK(tfx::DetectCorners(frame.bytes.data(), frame.width, frame.height, rowBytes,
                                  threshold, targetShape, nullptr, nullptr) == 1);
    return 0;
}
