/*
 * Turns a count of seconds since 1970 into UTC or local text without the C library's time zone
 * functions. dateAndTime splits the count into a day number and a time of day, civilFromDays turns
 * the day into a date, and both public functions append their fraction and zone. An empty string
 * from dateAndTime passes straight out as the result.
 */
#include "render/time_text.h"

#include <cstdio>
#include <cstdlib>

namespace netrouse {
namespace {

// Days since 1970-01-01 to the proleptic Gregorian date (Howard Hinnant's
// civil_from_days).
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  // Counts days from 0000-03-01, so a leap day is the last day of its year.
  z += 719468;
  // Rounds down for negative days too, so doe stays within 0 to 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
}

// The date and the time of day of a count of seconds since 1970, with the
// separator between them; empty when the year lies outside 0 to 9999.
std::string dateAndTime(std::int64_t unixSeconds, char separator) {
  std::int64_t days = unixSeconds / 86400;
  std::int64_t secs = unixSeconds % 86400;
  // Division truncates toward zero: -1 gives day 0 and second -1, corrected to day -1 and second
  // 86399.
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  std::int64_t year;
  unsigned month, day;
  civilFromDays(days, year, month, day);
  if (year < 0 || year > 9999) return "";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u%c%02d:%02d:%02d", static_cast<int>(year), month, day, separator,
                static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
  return buf;
}

}  // namespace

std::string formatRFC3339(const TimePoint& t) {
  std::string out = dateAndTime(t.unixSeconds, 'T');
  if (out.empty()) return "";
  if (t.nanos != 0) {
    char buf[16];
    std::snprintf(buf, sizeof buf, ".%09u", static_cast<unsigned>(t.nanos % 1000000000u));
    std::string frac = buf;
    while (frac.back() == '0') frac.pop_back();
    out += frac;
  }
  return out + 'Z';
}

std::string formatLocalTime(const TimePoint& t, std::int32_t offsetSeconds) {
  std::string out = dateAndTime(t.unixSeconds + offsetSeconds, ' ');
  if (out.empty()) return "";
  // The sign is written apart: -12600 gives 210 minutes and -03:30.
  const std::int32_t minutes = std::abs(offsetSeconds) / 60;
  char buf[32];
  std::snprintf(buf, sizeof buf, ".%03u%c%02d:%02d", static_cast<unsigned>(t.nanos % 1000000000u / 1000000u),
                offsetSeconds < 0 ? '-' : '+', static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
  return out + buf;
}

}  // namespace netrouse
