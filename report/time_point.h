// An instant in UTC as the report carries it, with its conversions beside
// it: from the system clock, to milliseconds since 1970, and between two.
#pragma once

#include <cstdint>

#include "sys/clock.h"

namespace netrouse {

// Seconds since 1970-01-01T00:00:00Z and the nanoseconds within that second.
struct TimePoint {
  std::int64_t unixSeconds = 0;
  std::uint32_t nanos = 0;
};

// Whole seconds rounded down, so a time before 1970 keeps a fraction in
// [0, 1) like any other.
TimePoint timePointOf(UtcTime t);
UtcTime utcTimeOf(const TimePoint& t);  // to the clock's 100 ns
std::int64_t unixMillis(const TimePoint& t);
double secondsBetween(const TimePoint& from, const TimePoint& to);

}  // namespace netrouse
