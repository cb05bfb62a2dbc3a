/*
 * Builds synthetic frames in a four-byte-per-pixel layout with padded rows. Each pixel's four
 * bytes get a single alpha value chosen by the frame kind, and each row's padding is filled with a
 * marker byte. The quad kind is left at alpha 0 by the loop and then painted by the drawing tools.
 * Noise comes from an xorshift generator reseeded on every call, so the same kind and size always
 * give the same bytes.
 */
#include "bench_frames.h"

#include <cstddef>
#include <cstring>

#include "tools/drawing/sample_quad.h"

namespace tfx::bench {
namespace {

// Extra bytes after the 4 x width bytes of each row; rowBytes is 4 x width + 64.
constexpr int32_t kRowPadding = 64;
constexpr uint8_t kPaddingByte = 0xA5;  // shows up in the corners if padding is ever read

// Xorshift with shifts 13, 7 and 17; a nonzero state never becomes zero, and the fixed seed is
// nonzero.
uint64_t NextRandom(uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

}  // namespace

// These names form the middle part of the benchmark keys; "?" only for a value outside the enum.
const char* FrameKindName(FrameKind kind) {
    switch (kind) {
        case FrameKind::kQuad:
            return "quad";
        case FrameKind::kFull:
            return "full";
        case FrameKind::kEmpty:
            return "empty";
        case FrameKind::kNoise:
            return "noise";
        case FrameKind::kSpecks:
            return "specks";
        case FrameKind::kChecker:
            return "checker";
    }
    return "?";
}

// Noise, specks and checker; bench_main gives these fewer repetitions on its largest frame.
bool IsAdversarial(FrameKind kind) {
    return kind == FrameKind::kNoise || kind == FrameKind::kSpecks || kind == FrameKind::kChecker;
}

BenchFrame MakeBenchFrame(FrameKind kind, int32_t width, int32_t height) {
    BenchFrame frame;
    frame.width = width;
    frame.height = height;
    frame.rowBytes = 4 * width + kRowPadding;
    // Zero-filled first, so empty and quad frames start at alpha 0 everywhere.
    frame.pixels.assign(static_cast<size_t>(frame.rowBytes) * static_cast<size_t>(height), 0);
    // Reseeded on each call, so two noise frames of the same size are identical.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = frame.pixels.data() + static_cast<size_t>(y) * frame.rowBytes;
        std::memset(row + 4 * static_cast<size_t>(width), kPaddingByte, kRowPadding);
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* pixel = row + 4 * static_cast<size_t>(x);
            uint8_t alpha = 0;
            switch (kind) {
                case FrameKind::kFull:
                    alpha = 255;
                    break;
                case FrameKind::kNoise:
                    // The top 8 bits of the 64-bit value become the alpha byte.
                    alpha = static_cast<uint8_t>(NextRandom(state) >> 56);
                    break;
                case FrameKind::kSpecks:
                    // One lit pixel in each 2 x 2 block, at even x and even y: a 1920 x 1080 frame
                    // has 960 x 540 = 518,400 specks.
                    alpha = (x % 2 == 0 && y % 2 == 0) ? 255 : 0;
                    break;
                case FrameKind::kChecker:
                    // Neighbours along a row or a column always differ, so every lit pixel stands
                    // alone.
                    alpha = ((x + y) % 2 == 0) ? 255 : 0;
                    break;
                case FrameKind::kQuad:
                case FrameKind::kEmpty:
                    break;
            }
            pixel[0] = alpha;
            pixel[1] = pixel[2] = pixel[3] = alpha;
        }
    }
    if (kind == FrameKind::kQuad) {
        // A quadrilateral turned 12 degrees and covering 0.4 of the frame, as PoseQuad places it
        // for this width and height.
        QuadPose pose;
        pose.angleDegrees = 12.0;
        pose.areaFraction = 0.4;
        double x[4];
        double y[4];
        PoseQuad(width, height, pose, x, y);
        PaintQuad(frame.pixels.data(), width, height, frame.rowBytes, x, y, 200, 200, 200);
    }
    return frame;
}

}  // namespace tfx::bench
