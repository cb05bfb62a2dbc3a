/*
 * Counts the pixels whose alpha byte is at least the threshold in a strided image of 32-bit
 * pixels, as the least work any detector must do. Each row is scanned 16 pixels at a time with
 * SSE2, using four 32-bit-lane accumulators. The lanes are folded into a 64-bit total, and the
 * leftover pixels are then checked one by one.
 */
#include "scan_floor.h"

#include <emmintrin.h>

#include <cstddef>

namespace tfx::bench {

int64_t CountForeground(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes,
                        int32_t threshold) {
    // Alpha is the low byte of each little-endian 32-bit pixel: mask it, compare as int32
    // (alpha > threshold - 1 is alpha >= threshold), and subtract the all-ones lanes.
    const __m128i alphaMask = _mm_set1_epi32(0xFF);
    const __m128i below = _mm_set1_epi32(threshold - 1);
    int64_t total = 0;
    for (int32_t y = 0; y < height; ++y) {
        // The multiply is done in size_t so that large strides times large row indices do not
        // overflow int32.
        const uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(rowBytes);
        // Accumulators are reset every row. A lane gains at most one per 16 pixels of a row, so it
        // cannot overflow.
        __m128i count0 = _mm_setzero_si128();
        __m128i count1 = _mm_setzero_si128();
        __m128i count2 = _mm_setzero_si128();
        __m128i count3 = _mm_setzero_si128();
        int32_t x = 0;
        // Each step covers 64 bytes in four unaligned 16-byte loads. With width 1925 that is 120
        // steps, leaving 5 pixels for the scalar tail.
        for (; x + 16 <= width; x += 16) {
            const auto* p = reinterpret_cast<const __m128i*>(row + 4 * static_cast<size_t>(x));
            const __m128i a0 = _mm_and_si128(_mm_loadu_si128(p + 0), alphaMask);
            const __m128i a1 = _mm_and_si128(_mm_loadu_si128(p + 1), alphaMask);
            const __m128i a2 = _mm_and_si128(_mm_loadu_si128(p + 2), alphaMask);
            const __m128i a3 = _mm_and_si128(_mm_loadu_si128(p + 3), alphaMask);
            count0 = _mm_sub_epi32(count0, _mm_cmpgt_epi32(a0, below));
            count1 = _mm_sub_epi32(count1, _mm_cmpgt_epi32(a1, below));
            count2 = _mm_sub_epi32(count2, _mm_cmpgt_epi32(a2, below));
            count3 = _mm_sub_epi32(count3, _mm_cmpgt_epi32(a3, below));
        }
        const __m128i sum =
            _mm_add_epi32(_mm_add_epi32(count0, count1), _mm_add_epi32(count2, count3));
        alignas(16) int32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum);
        // The lanes are widened to int64 before adding, so the image total can exceed int32.
        total += int64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
        // Pixel byte 0 is the alpha byte, matching the low byte masked above. For threshold <= 0
        // both paths count every pixel.
        for (; x < width; ++x) total += row[4 * static_cast<size_t>(x)] >= threshold ? 1 : 0;
    }
    return total;
}

}  // namespace tfx::bench
