#pragma once
// Pictures of a track: the frame over a grey checker, the tracked quadrilateral and its corner
// labels drawn on top, or a red border and "NO TRACK" where a frame has none; a suspect track in
// amber with the reasons. Each corner's uncertainty is a ring around it with its figure by the
// label: the ring's radius is 8 x sqrt(px) overlay-scale pixels (4 px for 0.25 px, 8 for 1, 16
// for 4: true size from 64 px on), so that a tenth of a pixel still shows and a corner that may
// be 40 px off does not cover the frame. A corner over the tolerance is drawn in amber.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/corner_quad.h"
#include "tools/io/frame_buffer.h"

namespace tfx {

// A tracked frame as drawn: corners in composition space, their uncertainties in pixels, and the
// corners over the tolerance (bit k: corner k).
struct OverlayTrack {
    CornerQuad quad{};
    double uncertaintyPx[kCornerCount]{};
    uint8_t doubtful = 0;
};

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
// The same with each corner's uncertainty drawn.
RgbPicture DrawTrackOverlay(const FrameBuffer* frame, int32_t width, int32_t height,
                            const std::optional<OverlayTrack>& track, const std::string& caption,
                            const std::vector<std::string>& warnings = {});

}  // namespace tfx
