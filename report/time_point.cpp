/*
 * Splits clock ticks into whole seconds and a non-negative remainder, and the other functions
 * simply add the two parts back.
 */
#include "report/time_point.h"

namespace netrouse {

TimePoint timePointOf(UtcTime t) {
  const auto since = t.time_since_epoch();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
  return {seconds.count(),
          static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count())};
}

UtcTime utcTimeOf(const TimePoint& t) {
  return UtcTime(std::chrono::floor<UtcTicks>(std::chrono::seconds(t.unixSeconds) + std::chrono::nanoseconds(t.nanos)));
}

// Before 1970 too: -1 s and 500000000 ns give -1000 + 500 = -500.
std::int64_t unixMillis(const TimePoint& t) { return t.unixSeconds * 1000 + t.nanos / 1000000; }

double secondsBetween(const TimePoint& from, const TimePoint& to) {
  // The unsigned nanos become doubles before subtracting; 100000000 - 900000000 would otherwise
  // wrap.
  return static_cast<double>(to.unixSeconds - from.unixSeconds) +
         (static_cast<double>(to.nanos) - static_cast<double>(from.nanos)) / 1e9;
}

}  // namespace netrouse
