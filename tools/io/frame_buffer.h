#pragma once
// One frame in the host's 8-bit layout: 4 bytes per pixel, alpha in byte 0, then R, G, B.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tfx {

struct FrameBuffer {
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    std::vector<uint8_t> pixels;

    uint8_t* Row(int32_t y) { return pixels.data() + static_cast<size_t>(y) * rowBytes; }
    const uint8_t* Row(int32_t y) const {
        return pixels.data() + static_cast<size_t>(y) * rowBytes;
    }
};

// Every pixel fully transparent.
inline FrameBuffer BlankFrame(int32_t width, int32_t height) {
    FrameBuffer frame;
    frame.width = width;
    frame.height = height;
    frame.rowBytes = width * 4;
    frame.pixels.assign(static_cast<size_t>(frame.rowBytes) * static_cast<size_t>(height), 0);
    return frame;
}

}  // namespace tfx
