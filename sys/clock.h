// The system clock in UTC.
#pragma once

#include <cstdint>

namespace netrouse {

struct UtcTime {
  std::int64_t unixSeconds = 0;
  std::uint32_t nanos = 0;
};

UtcTime utcNow();

}  // namespace netrouse
