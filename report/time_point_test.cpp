#include "report/time_point.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

// A time before 1970 keeps its fraction in [0, 1) like any other; the
// milliseconds and the seconds between two agree with it.
TEST(TimePoint, ConversionsAgree) {
  const struct {
    std::int64_t ticks;  // 100 ns since 1970
    std::int64_t seconds;
    std::uint32_t nanos;
    std::int64_t millis;
  } cases[] = {
      {0, 0, 0, 0},
      {18000000001234567LL, 1800000000, 123456700, 1800000000123},
      {-5000000, -1, 500000000, -500},  // half a second before 1970
  };
  for (const auto& c : cases) {
    const TimePoint t = timePointOf(UtcTime(UtcTicks(c.ticks)));
    EXPECT_EQ(t.unixSeconds, c.seconds) << c.ticks;
    EXPECT_EQ(t.nanos, c.nanos) << c.ticks;
    EXPECT_EQ(unixMillis(t), c.millis) << c.ticks;
  }
  EXPECT_DOUBLE_EQ(secondsBetween({10, 900000000}, {12, 100000000}), 1.2);
}

}  // namespace
}  // namespace netrouse
