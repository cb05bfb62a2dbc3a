#pragma once
// Read-only view of the alpha bytes of an 8-bit frame, with fast searches along a row.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace tfx {

static_assert(std::endian::native == std::endian::little,
              "alpha is read as the low byte of a 32-bit pixel");

// Searches test two pixels per 64-bit word, 32 pixels a step: (alpha + 256 - threshold) carries
// into bit 8 of its 32-bit lane exactly when the pixel is foreground, and never into the next
// lane. Thresholds outside 0..256 behave as their nearest end.
class AlphaPlane {
public:
    AlphaPlane(const uint8_t* pixels, int32_t width, int32_t height, uint32_t rowPixels,
               int32_t threshold)
        : pixels_(pixels),
          width_(width),
          height_(height),
          rowPixels_(rowPixels),
          threshold_(std::clamp(threshold, 0, 256)),
          add_(static_cast<uint64_t>(256 - threshold_) * 0x0000000100000001ull) {}

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    const uint8_t* Row(int32_t y) const {
        return pixels_ + static_cast<uint64_t>(static_cast<uint32_t>(y)) * rowPixels_ * 4u;
    }

    bool Fg(const uint8_t* row, int32_t x) const {
        return row[4 * static_cast<size_t>(x)] >= threshold_;
    }

    bool FgAt(int32_t x, int32_t y) const {
        return x >= 0 && y >= 0 && x < width_ && y < height_ && Fg(Row(y), x);
    }

    // First foreground column in [x, end), or end.
    int32_t FindFg(const uint8_t* row, int32_t x, int32_t end) const {
        // Short gaps (noise, thin shapes) end before a block test would pay off.
        for (const int32_t near = std::min(end, x + kNear); x < near; ++x) {
            if (Fg(row, x)) return x;
        }
        while (end - x >= kBlock && !AnyFg(row + 4 * static_cast<size_t>(x))) x += kBlock;
        while (x < end && !Fg(row, x)) ++x;
        return x;
    }

    // Last foreground column in [begin, end), or -1.
    int32_t FindFgBackward(const uint8_t* row, int32_t begin, int32_t end) const {
        while (end - begin >= kBlock && !AnyFg(row + 4 * static_cast<size_t>(end - kBlock))) {
            end -= kBlock;
        }
        while (end > begin && !Fg(row, end - 1)) --end;
        return end > begin ? end - 1 : -1;
    }

    // First background column in [x, end), or end.
    int32_t FindBg(const uint8_t* row, int32_t x, int32_t end) const {
        for (const int32_t near = std::min(end, x + kNear); x < near; ++x) {
            if (!Fg(row, x)) return x;
        }
        while (end - x >= kBlock && AllFg(row + 4 * static_cast<size_t>(x))) x += kBlock;
        while (x < end && Fg(row, x)) ++x;
        return x;
    }

private:
    static constexpr int32_t kBlock = 32;
    static constexpr int32_t kNear = 8;
    static constexpr uint64_t kAlpha = 0x000000FF000000FFull;
    static constexpr uint64_t kCarry = 0x0000010000000100ull;

    bool AnyFg(const uint8_t* p) const {
        uint64_t any = 0;
        for (int i = 0; i < kBlock / 2; ++i) {
            uint64_t w;
            std::memcpy(&w, p + 8 * i, 8);
            any |= (w & kAlpha) + add_;
        }
        return (any & kCarry) != 0;
    }

    bool AllFg(const uint8_t* p) const {
        uint64_t all = kCarry;
        for (int i = 0; i < kBlock / 2; ++i) {
            uint64_t w;
            std::memcpy(&w, p + 8 * i, 8);
            all &= (w & kAlpha) + add_;
        }
        return all == kCarry;
    }

    const uint8_t* pixels_;
    int32_t width_;
    int32_t height_;
    uint32_t rowPixels_;
    int32_t threshold_;
    uint64_t add_;
};

}  // namespace tfx
