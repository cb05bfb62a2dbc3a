/*
 * Exact time arithmetic on value/scale pairs. Every change of scale goes through RescaleTime's
 * rounding, while sums and frame times are computed in 64 bits and wrapped back to 32. Frame
 * ranges are counted at the frame duration's scale, which ComputeFrameRange hands on to
 * FrameTimeAt through its first output.
 */
#include "core/time/rational_time.h"

#include <limits>

namespace tfx {
namespace {

// Euclid's algorithm. Both inputs are nonzero where it is called, so the result is at least 1 and
// the divisions below never divide by zero.
uint32_t Gcd(uint32_t a, uint32_t b) {
    while (b != 0) {
        const uint32_t rest = a % b;
        a = b;
        b = rest;
    }
    return a;
}

// Low 32 bits as a signed value. Going through unsigned keeps the wrap free of overflow.
int32_t Wrap32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

}  // namespace

RationalTime RescaleTime(const RationalTime* t, uint32_t scale) {
    RationalTime result{0, scale != 0 ? scale : 1};
    if (t == nullptr || t->scale == 0 || scale == 0) return result;
    if (t->scale == scale) {
        result.value = t->value;
        return result;
    }
    // Dividing both scales by their gcd keeps n and d small: 1001 at scale 30000 rescaled to 24000
    // uses n = 4 and d = 5, giving (4004 + 2) / 5 = 801.
    const uint32_t g = Gcd(t->scale, scale);
    const int64_t n = scale / g;
    const int64_t d = t->scale / g;
    // |value| < 2^31 and n < 2^32, so neither the product nor the rounding offset overflows.
    const int64_t p = static_cast<int64_t>(t->value) * n;
    const int64_t h = d / 2;
    // Moving half the divisor away from zero before truncating rounds halves away from zero: 5/2
    // to scale 1 gives (5 + 1) / 2 = 3, and -5/2 gives -3.
    const int64_t q = p >= 0 ? (p + h) / d : (p - h) / d;
    result.value = Wrap32(q);
    return result;
}

RationalTime AddTimes(const RationalTime* a, const RationalTime* b) {
    // A missing or scale-0 a yields b unchanged, even when b also has scale 0.
    if (a == nullptr || a->scale == 0) return b != nullptr ? *b : RationalTime{0, 1};
    if (b == nullptr || b->scale == 0) return *a;
    // When neither scale divides the other, the operand at the smaller scale is rounded by
    // RescaleTime before the sum.
    const uint32_t scale = a->scale > b->scale ? a->scale : b->scale;
    const int64_t sum = static_cast<int64_t>(RescaleTime(b, scale).value) +
                        static_cast<int64_t>(RescaleTime(a, scale).value);
    return RationalTime{Wrap32(sum), scale};
}

bool ComputeFrameRange(const RationalTime* start, const RationalTime* end,
                       const RationalTime* frameDuration, RationalTime* first, int32_t* count) {
    // The outputs are reset first, so a failing call leaves 0/1 and 0 rather than stale values.
    if (first != nullptr) *first = RationalTime{0, 1};
    if (count != nullptr) *count = 0;
    if (start == nullptr || end == nullptr || frameDuration == nullptr) return false;
    if (frameDuration->scale == 0 || frameDuration->value <= 0) return false;

    const RationalTime s = RescaleTime(start, frameDuration->scale);
    const RationalTime e = RescaleTime(end, frameDuration->scale);
    const int64_t span = static_cast<int64_t>(e.value) - static_cast<int64_t>(s.value);
    if (span <= 0) return false;

    // One tick of slack lets a span that is a tick short of whole frames still count them all.
    const int64_t tick = frameDuration->value > 2 ? 1 : 0;
    int64_t frames = (span + tick) / frameDuration->value;
    // Reached only when the span is shorter than one frame; a partial frame still counts as one.
    if (frames < 1) frames = 1;
    // Clamped so the count fits its 32-bit output.
    if (frames > std::numeric_limits<int32_t>::max()) frames = std::numeric_limits<int32_t>::max();

    if (first != nullptr) *first = s;
    if (count != nullptr) *count = static_cast<int32_t>(frames);
    return true;
}

RationalTime FrameTimeAt(const RationalTime* first, const RationalTime* frameDuration, int32_t i) {
    if (first == nullptr || frameDuration == nullptr) return RationalTime{0, 1};
    // Index times duration plus first, computed in 64 bits, then wrapped to 32 bits like the
    // host's own values.
    const int64_t value = static_cast<int64_t>(i) * static_cast<int64_t>(frameDuration->value) +
                          static_cast<int64_t>(first->value);
    return RationalTime{Wrap32(value), frameDuration->scale != 0 ? frameDuration->scale : 1};
}

bool IsEarlier(const RationalTime& a, const RationalTime& b) {
    if (a.scale == 0 || b.scale == 0) return false;
    // 1/24 against 1/25 compares 1 x 25 < 1 x 24, which is false, so 1/24 is not earlier.
    return static_cast<int64_t>(a.value) * static_cast<int64_t>(b.scale) <
           static_cast<int64_t>(b.value) * static_cast<int64_t>(a.scale);
}

}  // namespace tfx
