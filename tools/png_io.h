#pragma once
// PNG files to and from the host's pixel layout.
#include <cstdint>
#include <string>

#include "detect/detector.h"
#include "frame_buffer.h"

namespace tfx {

// Accepts 8-bit RGBA and 8-bit gray+alpha only. The header's size is checked against maxPixels
// before anything is decoded or allocated. Rows come out packed (rowBytes = 4 x width). On failure
// the frame is left empty and error holds a one-line reason.
bool ReadPngFrame(const std::string& path, FrameBuffer& frame, std::string& error,
                  int64_t maxPixels = kMaxDetectPixels);

// Writes 8-bit RGBA. A file that could not be written completely is removed.
bool WritePngFrame(const std::string& path, const FrameBuffer& frame, std::string& error);

}  // namespace tfx
