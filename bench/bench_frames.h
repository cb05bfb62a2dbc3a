#pragma once
// The benchmark's frames, in the host's layout with padded rows.
#include <cstdint>
#include <vector>

namespace tfx::bench {

enum class FrameKind { kQuad, kFull, kEmpty, kNoise, kSpecks, kChecker };

const char* FrameKindName(FrameKind kind);
bool IsAdversarial(FrameKind kind);

struct BenchFrame {
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;  // 4 x width + 64, as a host world may pad its rows
    std::vector<uint8_t> pixels;
};

BenchFrame MakeBenchFrame(FrameKind kind, int32_t width, int32_t height);

}  // namespace tfx::bench
