#pragma once
// A small frame in the host's 8-bit layout, described by the fuzzer's bytes. The buffer ends
// exactly after the last pixel of the last row, so any read past the frame is caught.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tfx::fuzz {

constexpr int32_t kMaxSide = 48;

struct FrameInput {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stridePixels = 0;  // distance between row starts
    std::vector<uint8_t> bytes;
};

inline FrameInput ReadFrame(FuzzedDataProvider& in, int32_t maxSide = kMaxSide) {
    FrameInput frame;
    frame.width = in.ConsumeIntegralInRange<int32_t>(1, maxSide);
    frame.height = in.ConsumeIntegralInRange<int32_t>(1, maxSide);
    frame.stridePixels = frame.width + in.ConsumeIntegralInRange<int32_t>(0, 3);
    const size_t size =
        (static_cast<size_t>(frame.height) - 1) * frame.stridePixels * 4 + frame.width * 4;
    frame.bytes.assign(size, 0);
    // Pixels come either one alpha byte each, or as runs (value, length), which reach shapes
    // and large regions with few input bytes.
    const bool runs = in.ConsumeBool();
    size_t pixel = 0;
    const size_t pixelCount = static_cast<size_t>(frame.width) * frame.height;
    while (pixel < pixelCount && in.remaining_bytes() > 0) {
        const uint8_t alpha = in.ConsumeIntegral<uint8_t>();
        size_t length = runs ? in.ConsumeIntegralInRange<size_t>(1, 64) : 1;
        for (; length > 0 && pixel < pixelCount; --length, ++pixel) {
            const size_t x = pixel % frame.width;
            const size_t y = pixel / frame.width;
            uint8_t* p = &frame.bytes[(y * frame.stridePixels + x) * 4];
            p[0] = alpha;
            p[1] = p[2] = p[3] = static_cast<uint8_t>(~alpha);  // colour is never read
        }
    }
    return frame;
}

}  // namespace tfx::fuzz
