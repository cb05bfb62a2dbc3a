#pragma once
// Exact arithmetic on the host's rational time. Generic over the time record so that the core needs
// no host header: any struct with a signed 32-bit `value` and an unsigned 32-bit `scale` works
// (the host's A_Time is one).
#include <cstdint>

namespace tfx {

// Declarations to be completed in this header (templates):
//   template <class Time> Time RescaleTime(const Time* t, uint32_t scale);
//   template <class Time> Time AddTimes(const Time* a, const Time* b);
//   template <class Time> bool ComputeFrameRange(const Time* start, const Time* end,
//                                                const Time* frameDuration, Time* first,
//                                                int32_t* count);
//   template <class Time> Time FrameTimeAt(const Time* first, const Time* frameDuration, int32_t i);
//   template <class Time> void ComputeAnalysisRange(int32_t analyzeRange, ... , Time* first,
//                                                   int32_t* count);

}  // namespace tfx
