#pragma once
// The host's A_Time and the core's RationalTime are one record: value / scale seconds, a signed
// and an unsigned 32-bit field in that order. The plug-in computes on RationalTime with
// core/time/ and converts here, where a time comes from the host or goes to it.
#include <cstddef>
#include <type_traits>

#include "ae_sdk.h"
#include "core/time/rational_time.h"

namespace tfx {

static_assert(sizeof(A_Time) == sizeof(RationalTime), "A_Time and RationalTime differ in size");
static_assert(offsetof(A_Time, value) == offsetof(RationalTime, value) &&
                  offsetof(A_Time, scale) == offsetof(RationalTime, scale),
              "A_Time and RationalTime differ in layout");
static_assert(sizeof(A_Time::value) == sizeof(RationalTime::value) &&
                  std::is_signed_v<decltype(A_Time::value)>,
              "A_Time's value is not a signed 32-bit integer");
static_assert(sizeof(A_Time::scale) == sizeof(RationalTime::scale) &&
                  std::is_unsigned_v<decltype(A_Time::scale)>,
              "A_Time's scale is not an unsigned 32-bit integer");

inline RationalTime FromHostTime(const A_Time& t) noexcept {
    return RationalTime{t.value, t.scale};
}

inline A_Time ToHostTime(const RationalTime& t) noexcept {
    A_Time host{};
    host.value = t.value;
    host.scale = t.scale;
    return host;
}

}  // namespace tfx
