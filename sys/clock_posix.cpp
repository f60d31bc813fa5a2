/*
 * Takes UTC from system_clock and the zone offset from localtime_r's tm_gmtoff.
 */
#include "sys/clock.h"

#include <time.h>

namespace netrouse {

UtcTime utcNow() { return std::chrono::floor<UtcTicks>(std::chrono::system_clock::now()); }

std::int32_t localOffsetSeconds(UtcTime t) {
  // Floored, -0.5 s becomes second -1; truncation would give 0.
  const time_t seconds = static_cast<time_t>(std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count());
  struct tm local {};
  if (!localtime_r(&seconds, &local)) return 0;
  return static_cast<std::int32_t>(local.tm_gmtoff);
}

}  // namespace netrouse
