#pragma once
// Read-only view of the alpha bytes of an 8-bit frame, behind the one check of its arguments,
// with fast searches along a row.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/detect/frame_limits.h"

namespace tfx {

static_assert(std::endian::native == std::endian::little,
              "alpha is read as the low byte of a 32-bit pixel");

namespace detail {

// Whether any, or every, pixel of a block of 32 has alpha >= threshold (0..256). Both forms are
// compiled everywhere so that tests can hold them against each other.
inline constexpr int32_t kBlockPixels = 32;

inline uint64_t PortableAdd(int32_t threshold) {
    return static_cast<uint64_t>(256 - threshold) * 0x0000000100000001ull;
}

inline bool BlockAnyFgPortable(const uint8_t* p, int32_t threshold) {
    const uint64_t add = PortableAdd(threshold);
    uint64_t any = 0;
    for (int i = 0; i < kBlockPixels / 2; ++i) {
        uint64_t w;
        std::memcpy(&w, p + 8 * i, 8);
        any |= (w & 0x000000FF000000FFull) + add;
    }
    return (any & 0x0000010000000100ull) != 0;
}

inline bool BlockAllFgPortable(const uint8_t* p, int32_t threshold) {
    const uint64_t add = PortableAdd(threshold);
    uint64_t all = 0x0000010000000100ull;
    for (int i = 0; i < kBlockPixels / 2; ++i) {
        uint64_t w;
        std::memcpy(&w, p + 8 * i, 8);
        all &= (w & 0x000000FF000000FFull) + add;
    }
    return all == 0x0000010000000100ull;
}

#if defined(__SSE2__)
// Eight 16-byte loads cover the block; the byte-wise fold keeps every pixel's alpha in the low
// byte of its lane, so one masked signed compare against threshold - 1 decides.
template <class Fold>
int BlockFoldedMaskSse2(const uint8_t* p, int32_t threshold, Fold fold) {
    const auto* v = reinterpret_cast<const __m128i*>(p);
    const __m128i a = fold(fold(_mm_loadu_si128(v + 0), _mm_loadu_si128(v + 1)),
                           fold(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
    const __m128i b = fold(fold(_mm_loadu_si128(v + 4), _mm_loadu_si128(v + 5)),
                           fold(_mm_loadu_si128(v + 6), _mm_loadu_si128(v + 7)));
    const __m128i alpha = _mm_and_si128(fold(a, b), _mm_set1_epi32(0xFF));
    return _mm_movemask_epi8(_mm_cmpgt_epi32(alpha, _mm_set1_epi32(threshold - 1)));
}

inline bool BlockAnyFgSse2(const uint8_t* p, int32_t threshold) {
    return BlockFoldedMaskSse2(p, threshold,
                               [](__m128i x, __m128i y) { return _mm_max_epu8(x, y); }) != 0;
}

inline bool BlockAllFgSse2(const uint8_t* p, int32_t threshold) {
    return BlockFoldedMaskSse2(p, threshold,
                               [](__m128i x, __m128i y) { return _mm_min_epu8(x, y); }) == 0xFFFF;
}
#endif

}  // namespace detail

// Searches test a block of 32 pixels a step: with SSE2 the block's byte-wise maximum (any
// foreground) or minimum (all foreground) is taken and only its alpha lanes are compared.
// Elsewhere two pixels share a 64-bit word: (alpha + 256 - threshold) carries into bit 8 of its
// 32-bit lane exactly when the pixel is foreground, and never into the next lane. Thresholds
// outside 0..256 behave as their nearest end.
class AlphaPlane {
public:
    // The one check of a frame's arguments, for every reader of them: nothing when `pixels` is
    // null, a side is below 1, the frame is too large (IsFrameTooLarge), or rows lie closer
    // together than a row's width, which would send the reads past the caller's buffer. rowBytes 0:
    // rows follow each other without padding.
    static std::optional<AlphaPlane> OfFrame(const uint8_t* pixels, int32_t width, int32_t height,
                                             int32_t rowBytes, int32_t threshold) {
        if (!pixels || width < 1 || height < 1 || IsFrameTooLarge(width, height)) return {};
        if (rowBytes < 0 || (rowBytes != 0 && (static_cast<uint32_t>(rowBytes) >> 2) <
                                                  static_cast<uint32_t>(width))) {
            return {};
        }
        const uint32_t rowPixels =
            rowBytes == 0 ? static_cast<uint32_t>(width) : static_cast<uint32_t>(rowBytes) >> 2;
        return AlphaPlane(pixels, width, height, rowPixels, threshold);
    }

    // Alpha is byte 0 of each 4-byte pixel; row y starts y * rowPixels pixels in.
    AlphaPlane(const uint8_t* pixels, int32_t width, int32_t height, uint32_t rowPixels,
               int32_t threshold)
        : pixels_(pixels),
          width_(width),
          height_(height),
          rowPixels_(rowPixels),
          threshold_(std::clamp(threshold, 0, 256)) {}

    const uint8_t* pixels() const { return pixels_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    uint32_t rowPixels() const { return rowPixels_; }
    int32_t threshold() const { return threshold_; }  // within 0..256

    // Bytes from a pixel to the one below it.
    ptrdiff_t RowStep() const { return static_cast<ptrdiff_t>(rowPixels_) * 4; }

    const uint8_t* Row(int32_t y) const {
        return pixels_ + static_cast<uint64_t>(static_cast<uint32_t>(y)) * rowPixels_ * 4u;
    }

    bool Fg(const uint8_t* row, int32_t x) const {
        return row[4 * static_cast<size_t>(x)] >= threshold_;
    }

    bool FgAt(int32_t x, int32_t y) const {
        return x >= 0 && y >= 0 && x < width_ && y < height_ && Fg(Row(y), x);
    }

    // The alpha of a pixel inside the frame.
    int At(int32_t x, int32_t y) const { return Row(y)[4 * static_cast<size_t>(x)]; }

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
    static constexpr int32_t kBlock = detail::kBlockPixels;
    static constexpr int32_t kNear = 8;

    bool AnyFg(const uint8_t* p) const {
#if defined(__SSE2__)
        return detail::BlockAnyFgSse2(p, threshold_);
#else
        return detail::BlockAnyFgPortable(p, threshold_);
#endif
    }

    bool AllFg(const uint8_t* p) const {
#if defined(__SSE2__)
        return detail::BlockAllFgSse2(p, threshold_);
#else
        return detail::BlockAllFgPortable(p, threshold_);
#endif
    }

    const uint8_t* pixels_;
    int32_t width_;
    int32_t height_;
    uint32_t rowPixels_;
    int32_t threshold_;
};

}  // namespace tfx
