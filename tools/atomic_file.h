#pragma once
// Outputs appear whole or not at all: written beside their destination, then renamed over it.
#include <string>

#include "frame_buffer.h"
#include "png_io.h"

namespace tfx {

// A name in the destination's folder that no other run of this process uses.
std::string TemporarySibling(const std::string& path);

bool WriteTextAtomically(const std::string& path, const std::string& text, std::string& error);
bool WritePngAtomically(const std::string& path, const FrameBuffer& frame, std::string& error,
                        int compression = kDefaultPngCompression);

}  // namespace tfx
