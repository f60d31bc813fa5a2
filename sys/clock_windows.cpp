#include "sys/clock.h"

#include <windows.h>

namespace netrouse {

UtcTime utcNow() {
  FILETIME ft;
  GetSystemTimePreciseAsFileTime(&ft);
  // 100-nanosecond ticks since 1601-01-01.
  const std::uint64_t ticks = (std::uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
  constexpr std::uint64_t kEpochDiff = 11644473600ull * 10000000ull;
  const std::uint64_t sinceUnix = ticks - kEpochDiff;
  return {static_cast<std::int64_t>(sinceUnix / 10000000ull),
          static_cast<std::uint32_t>((sinceUnix % 10000000ull) * 100)};
}

}  // namespace netrouse
