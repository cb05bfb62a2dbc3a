#pragma once
// Pictures of a track: the frame over a grey checker, the tracked quadrilateral and its corner
// labels drawn on top, or a red border and "NO TRACK" where a frame has none; a suspect track in
// amber with the reasons.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "frame_buffer.h"

namespace tfx {

// Corners UL, UR, LR, LL in composition space, which is the frame's pixel space here: continuous
// coordinates with the frame's top-left corner at (0, 0).
using OverlayQuad = std::array<std::array<double, 2>, 4>;

// An opaque picture of the frame (host layout, alpha first) with the track drawn over it. With
// warnings the quadrilateral and a border are amber and each warning is a line under the caption.
FrameBuffer DrawOverlay(const FrameBuffer& frame, const std::optional<OverlayQuad>& quad,
                        const std::string& caption, const std::vector<std::string>& warnings = {});

}  // namespace tfx
