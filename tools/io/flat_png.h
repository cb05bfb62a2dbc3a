#pragma once
// A PNG writer for pictures that are mostly flat, such as the overlays: every row filtered Up
// (a row equal to the one above is all zeros), the filtered bytes coded as runs and literals in
// one fixed-Huffman deflate block. No search for matches, so it costs a pass over the picture,
// about a tenth of what zlib's fastest level takes; a flat picture comes out as small as zlib
// makes it, a noisy one about as large as the raw pixels.
#include <cstdint>
#include <string>

namespace tfx {

// 8-bit RGB from packed rows of 3 bytes a pixel. A file that could not be written completely is
// removed; false with a one-line reason.
bool WriteFlatPng(const std::string& path, int32_t width, int32_t height, const uint8_t* rgb,
                  std::string& error);

}  // namespace tfx
