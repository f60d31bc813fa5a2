// netrouse-listen's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/address.h"
#include "util/flag_parser.h"

namespace netrouse {

// Thirty days: a longer wait is a typing error, not a plan.
inline constexpr std::int64_t kMaxListenTimeout = 30LL * 24 * 3600;

struct ListenConfig {
  std::vector<std::uint16_t> ports{7, 9};
  bool raw = false;
  std::optional<MACBytes> mac;  // count only packets for this MAC
  std::int64_t count = 1;       // end after this many matching packets; 0: never
  std::int64_t timeout = 0;     // seconds; 0: until interrupted
  bool json = false;
  std::string output;  // also write the JSON lines to this file
  bool append = false;
  // netrouse-wake --probe's tags read, and a table of the ways that
  // arrived at the end.
  bool probe = false;
};

// `windows`: --raw is refused there (raw frames need a capture driver).
CommandLine<ListenConfig> parseListenArgs(const std::vector<std::string>& args, bool windows);

std::string listenUsage();

}  // namespace netrouse
