#include "sys/clock.h"

#include <windows.h>

namespace netrouse {

UtcTime utcNow() {
  FILETIME ft;
  GetSystemTimePreciseAsFileTime(&ft);
  return fromFileTime((std::uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime);
}

std::int32_t localOffsetSeconds(UtcTime t) {
  // The instant as a SYSTEMTIME in UTC and as the zone's local time; their
  // difference is the offset then (the zone's rule for that year).
  // Whole seconds, so that no fraction is lost on the way.
  std::int64_t ticks = t.time_since_epoch().count() + 11644473600LL * 10000000LL;
  if (ticks < 0) return 0;
  ticks -= ticks % 10000000LL;
  FILETIME utc{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32)};
  SYSTEMTIME utcTime, localTime;
  if (!FileTimeToSystemTime(&utc, &utcTime) || !SystemTimeToTzSpecificLocalTime(nullptr, &utcTime, &localTime)) return 0;
  FILETIME local;
  if (!SystemTimeToFileTime(&localTime, &local)) return 0;
  const std::int64_t localTicks = static_cast<std::int64_t>((std::uint64_t{local.dwHighDateTime} << 32) | local.dwLowDateTime);
  return static_cast<std::int32_t>((localTicks - ticks) / 10000000LL);
}

}  // namespace netrouse
