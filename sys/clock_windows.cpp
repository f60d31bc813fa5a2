/*
 * Joins the two 32-bit halves of the system's FILETIME into one count for fromFileTime.
 */
#include "sys/clock.h"

#include <windows.h>

namespace netrouse {

UtcTime utcNow() {
  FILETIME ft;
  GetSystemTimePreciseAsFileTime(&ft);
  return fromFileTime((std::uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime);
}

}  // namespace netrouse
