/*
 * Reads the system clock, rounded down to a whole tick, before 1970 too.
 */
#include "sys/clock.h"

namespace netrouse {

UtcTime utcNow() { return std::chrono::floor<UtcTicks>(std::chrono::system_clock::now()); }

}  // namespace netrouse
