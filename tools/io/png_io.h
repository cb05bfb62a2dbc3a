#pragma once
// PNG files to and from the host's pixel layout.
#include <cstdint>
#include <string>

#include "core/detect/detector.h"
#include "tools/io/frame_buffer.h"

namespace tfx {

enum class PixelOrder {
    kAlphaFirst,  // the host's layout: A, R, G, B
    kRgba,        // straight R, G, B, A, as PNG stores it
};

// Accepts every PNG that carries alpha: RGBA and gray+alpha of 8 or 16 bits, and palette, gray or
// RGB with a transparency chunk. 16-bit samples become round(v x 255 / 65535). A file without
// any alpha is refused saying so. The header's size is checked against maxPixels before anything
// is decoded or allocated. Rows come out packed (rowBytes = 4 x width); the frame's own buffer is
// reused when it holds as many bytes. On failure the frame is left empty and error holds a
// one-line reason.
bool ReadPngFrame(const std::string& path, FrameBuffer& frame, std::string& error,
                  int64_t maxPixels = kMaxDetectPixels, PixelOrder order = PixelOrder::kAlphaFirst);

// The same checks from the chunks before the image data, without decoding a pixel. hasAlpha, when
// given, receives whether the file carries alpha, and a file without it is then accepted.
bool ReadPngInfo(const std::string& path, int32_t& width, int32_t& height, std::string& error,
                 int64_t maxPixels = kMaxDetectPixels, bool* hasAlpha = nullptr);

// A picture that needs no alpha (a plate, not a frame to track): a file without alpha reads as
// fully opaque. Otherwise as ReadPngFrame, in the host's layout.
bool ReadPngOpaqueOrAlpha(const std::string& path, FrameBuffer& frame, std::string& error,
                          int64_t maxPixels = kMaxDetectPixels);

// zlib levels: the library's default, and the fastest that still compresses.
constexpr int kDefaultPngCompression = -1;
constexpr int kFastPngCompression = 1;

// Writes 8-bit RGBA. A file that could not be written completely is removed.
bool WritePngFrame(const std::string& path, const FrameBuffer& frame, std::string& error,
                   int compression = kDefaultPngCompression);

}  // namespace tfx
