#include "render/time_text.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

// Local time to the millisecond with the offset the system gave; the date
// moves with the offset across midnight and the new year.
TEST(TimeText, LocalTimeWithItsOffset) {
  const struct {
    TimePoint t;
    std::int32_t offset;
    const char* text;
  } cases[] = {
      {{1740816930, 500000000}, 0, "2025-03-01 08:15:30.500+00:00"},
      {{1740816930, 999999999}, 8 * 3600, "2025-03-01 16:15:30.999+08:00"},
      {{1740816930, 0}, -(3 * 3600 + 1800), "2025-03-01 04:45:30.000-03:30"},
      {{1740816930, 1000000}, 5 * 3600 + 45 * 60, "2025-03-01 14:00:30.001+05:45"},
      {{1735689599, 0}, 8 * 3600, "2025-01-01 07:59:59.000+08:00"},
      {{1735693200, 0}, -5 * 3600, "2024-12-31 20:00:00.000-05:00"},
      {{253402300799, 0}, 3600, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(formatLocalTime(c.t, c.offset), c.text) << c.text;
}

}  // namespace
}  // namespace netrouse
