#pragma once
// Exact arithmetic on the host's rational time. Generic over the time record so that the core needs
// no host header: any struct with a signed 32-bit `value` and an unsigned 32-bit `scale` works
// (the host's A_Time is one). All arithmetic is done in 64-bit integers; stored values wrap to
// 32 bits like the host's own. The one rounding rule is RescaleTime's, and every change of scale
// goes through it; the only other inexact step is the frame count, which truncates.
#include <cstdint>
#include <limits>
#include <type_traits>

namespace tfx {

namespace time_detail {

inline uint32_t Gcd(uint32_t a, uint32_t b) {
    while (b != 0) {
        const uint32_t rest = a % b;
        a = b;
        b = rest;
    }
    return a;
}

// Low 32 bits as a signed value. Going through unsigned keeps the wrap free of overflow.
inline int32_t Wrap32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

template <class Time>
constexpr void CheckTimeRecord() {
    static_assert(sizeof(Time::value) == 4 && std::is_signed_v<decltype(Time::value)>,
                  "time value must be a signed 32-bit integer");
    static_assert(sizeof(Time::scale) == 4 && std::is_unsigned_v<decltype(Time::scale)>,
                  "time scale must be an unsigned 32-bit integer");
}

template <class Time>
Time MakeTime(int32_t value, uint32_t scale) {
    CheckTimeRecord<Time>();
    Time t{};
    t.value = value;
    t.scale = scale;
    return t;
}

}  // namespace time_detail

// Rounds to nearest with halves away from zero; a zero scale on either side gives value 0.
template <class Time>
Time RescaleTime(const Time* t, uint32_t scale) {
    Time result = time_detail::MakeTime<Time>(0, scale != 0 ? scale : 1);
    if (t == nullptr || t->scale == 0 || scale == 0) return result;
    if (t->scale == scale) {
        result.value = t->value;
        return result;
    }
    const uint32_t g = time_detail::Gcd(t->scale, scale);
    const int64_t n = scale / g;
    const int64_t d = t->scale / g;
    // |value| < 2^31 and n < 2^32, so neither the product nor the rounding offset overflows.
    const int64_t p = static_cast<int64_t>(t->value) * n;
    const int64_t h = d / 2;
    const int64_t q = p >= 0 ? (p + h) / d : (p - h) / d;
    result.value = time_detail::Wrap32(q);
    return result;
}

// The sum at the larger scale; a missing or scale-0 operand is ignored.
template <class Time>
Time AddTimes(const Time* a, const Time* b) {
    if (a == nullptr || a->scale == 0) {
        return b != nullptr ? *b : time_detail::MakeTime<Time>(0, 1);
    }
    if (b == nullptr || b->scale == 0) return *a;
    const uint32_t scale = a->scale > b->scale ? a->scale : b->scale;
    const int64_t sum = static_cast<int64_t>(RescaleTime(b, scale).value) +
                        static_cast<int64_t>(RescaleTime(a, scale).value);
    return time_detail::MakeTime<Time>(time_detail::Wrap32(sum), scale);
}

// first gets the frame duration's scale; count is at least 1 on success. Either out may be null.
template <class Time>
bool ComputeFrameRange(const Time* start, const Time* end, const Time* frameDuration, Time* first,
                       int32_t* count) {
    if (first != nullptr) *first = time_detail::MakeTime<Time>(0, 1);
    if (count != nullptr) *count = 0;
    if (start == nullptr || end == nullptr || frameDuration == nullptr) return false;
    if (frameDuration->scale == 0 || frameDuration->value <= 0) return false;

    const Time s = RescaleTime(start, frameDuration->scale);
    const Time e = RescaleTime(end, frameDuration->scale);
    const int64_t span = static_cast<int64_t>(e.value) - static_cast<int64_t>(s.value);
    if (span <= 0) return false;

    // One tick of slack lets a span that is a tick short of whole frames still count them all.
    const int64_t tick = frameDuration->value > 2 ? 1 : 0;
    int64_t frames = (span + tick) / frameDuration->value;
    if (frames < 1) frames = 1;
    if (frames > std::numeric_limits<int32_t>::max()) frames = std::numeric_limits<int32_t>::max();

    if (first != nullptr) *first = s;
    if (count != nullptr) *count = static_cast<int32_t>(frames);
    return true;
}

// a < b exactly, compared by cross-multiplication: a 32-bit value times a 32-bit scale fits in 64
// bits, so no scale is lost to rounding. A time with scale 0 is unusable and orders before nothing.
template <class Time>
bool IsEarlier(const Time& a, const Time& b) {
    time_detail::CheckTimeRecord<Time>();
    if (a.scale == 0 || b.scale == 0) return false;
    return static_cast<int64_t>(a.value) * static_cast<int64_t>(b.scale) <
           static_cast<int64_t>(b.value) * static_cast<int64_t>(a.scale);
}

// first must already be at the frame duration's scale, as ComputeFrameRange leaves it.
template <class Time>
Time FrameTimeAt(const Time* first, const Time* frameDuration, int32_t i) {
    if (first == nullptr || frameDuration == nullptr) return time_detail::MakeTime<Time>(0, 1);
    const int64_t value = static_cast<int64_t>(i) * static_cast<int64_t>(frameDuration->value) +
                          static_cast<int64_t>(first->value);
    return time_detail::MakeTime<Time>(time_detail::Wrap32(value),
                                       frameDuration->scale != 0 ? frameDuration->scale : 1);
}

// The AnalyzeRange setting's values.
inline constexpr int32_t kRangeComposition = 0;
inline constexpr int32_t kRangeWorkArea = 1;
inline constexpr int32_t kRangeCurrentFrame = 2;

// Any analyzeRange other than the composition or the work area is the current frame. A span that
// gives no frames falls back to the single frame at the current time; count is always at least 1.
template <class Time>
void ComputeAnalysisRange(int32_t analyzeRange, const Time* compDuration, const Time* workAreaStart,
                          const Time* workAreaDuration, const Time* currentTime,
                          const Time* frameDuration, Time* first, int32_t* count) {
    Time start = time_detail::MakeTime<Time>(0, 1);
    Time end = start;
    bool haveSpan = false;
    if (analyzeRange == kRangeComposition) {
        if (compDuration != nullptr && compDuration->value != 0) {
            start.scale = compDuration->scale != 0 ? compDuration->scale : 1;
            end = *compDuration;
            haveSpan = true;
        }
    } else if (analyzeRange == kRangeWorkArea) {
        if (workAreaStart != nullptr && workAreaDuration != nullptr &&
            workAreaDuration->value != 0) {
            start = *workAreaStart;
            end = AddTimes(workAreaStart, workAreaDuration);
            haveSpan = true;
        }
    } else if (currentTime != nullptr) {
        start = *currentTime;
        end = AddTimes(currentTime, frameDuration);
        haveSpan = true;
    }

    Time rangeFirst = time_detail::MakeTime<Time>(0, 1);
    int32_t rangeCount = 0;
    if (!haveSpan || !ComputeFrameRange(&start, &end, frameDuration, &rangeFirst, &rangeCount)) {
        rangeFirst = RescaleTime(currentTime, frameDuration != nullptr ? frameDuration->scale : 0);
        rangeCount = 1;
    }
    if (first != nullptr) *first = rangeFirst;
    if (count != nullptr) *count = rangeCount;
}

}  // namespace tfx
