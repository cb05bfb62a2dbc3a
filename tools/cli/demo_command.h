#pragma once
// `tetrafix demo`: a synthetic sequence with known corners, tracked as `tetrafix track` tracks,
// and the track's error against the truth.
#include <cstdio>
#include <string>
#include <vector>

#include "core/corner_quad.h"
#include "tools/io/frame_buffer.h"

namespace tfx {

// Corners UL, UR, LR, LL of the card at frame i of n, in continuous coordinates: the frame's
// top-left corner is (0, 0) and pixel (x, y) covers x..x+1, y..y+1. The card moves across the
// frame and turns from 0 to 70 degrees; its top edge is shorter than its bottom edge, as a card
// tilted away from the camera.
CornerQuad DemoCardCorners(int32_t width, int32_t height, int frame, int frames);

// Straight alpha is each pixel's covered fraction, from 16 x 16 samples about its centre.
FrameBuffer RenderDemoCard(int32_t width, int32_t height, const CornerQuad& corners);

int RunDemoCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace tfx
