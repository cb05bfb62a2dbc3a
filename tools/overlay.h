#pragma once
// Pictures of a track: the frame over a grey checker, the tracked quadrilateral and its corner
// labels drawn on top, or a red border and "NO TRACK" where a frame has none; a suspect track in
// amber with the reasons.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/corner_quad.h"
#include "frame_buffer.h"

namespace tfx {

// An opaque picture, 3 bytes a pixel (R, G, B), rows packed.
struct RgbPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::unique_ptr<uint8_t[]> pixels;  // not cleared when made: every byte is drawn
    uint8_t* Row(int32_t y) { return pixels.get() + static_cast<size_t>(y) * width * 3; }
    const uint8_t* Row(int32_t y) const {
        return pixels.get() + static_cast<size_t>(y) * width * 3;
    }
};

// The frame (host layout, alpha first; null: fully transparent) of width x height over the
// checker, with the track drawn over it. quad is in composition space, which is the frame's
// pixel space here: continuous coordinates, the frame's top-left corner at (0, 0). With
// warnings the quadrilateral and a border are amber and each warning is a line under the caption.
RgbPicture DrawOverlay(const FrameBuffer* frame, int32_t width, int32_t height,
                       const std::optional<CornerQuad>& quad, const std::string& caption,
                       const std::vector<std::string>& warnings = {});

}  // namespace tfx
