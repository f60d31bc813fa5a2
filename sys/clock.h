// The system clock in UTC, and the local time zone's offset from it.
#pragma once

#include <chrono>
#include <cstdint>

namespace netrouse {

// 100-nanosecond ticks since 1970, the resolution of the Windows clock:
// wide enough for any time a clock can be set to, before 1970 included.
using UtcTicks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
using UtcTime = std::chrono::time_point<std::chrono::system_clock, UtcTicks>;

UtcTime utcNow();

// How far the local time zone is ahead of UTC at that instant, in seconds
// (summer time included); 0 where the system cannot say.
std::int32_t localOffsetSeconds(UtcTime t);

// A Windows FILETIME (100-nanosecond ticks since 1601-01-01) as a time.
// Signed, so that a clock set before 1970 gives a time before 1970.
inline UtcTime fromFileTime(std::uint64_t ticks) {
  constexpr std::int64_t kTicksTo1970 = 11644473600LL * 10000000LL;
  return UtcTime(UtcTicks(static_cast<std::int64_t>(ticks & 0x7FFFFFFFFFFFFFFFull) - kTicksTo1970));
}

}  // namespace netrouse
