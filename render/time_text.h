// An instant as text: RFC 3339 in UTC for documents, and local time with
// its offset for the lines a person reads.
#pragma once

#include <cstdint>
#include <string>

#include "report/time_point.h"

namespace netrouse {

// RFC 3339 in UTC with the fraction's trailing zeros removed; empty when
// the year lies outside 0 to 9999.
std::string formatRFC3339(const TimePoint& t);

// The instant at this offset from UTC, to the millisecond:
// "2027-01-04 16:30:12.123+08:00"; empty when the year lies outside 0 to 9999.
std::string formatLocalTime(const TimePoint& t, std::int32_t offsetSeconds);

}  // namespace netrouse
