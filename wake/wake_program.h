// netrouse-wake from its arguments to its exit status, with the system
// reached only through the seams: the composition root gives the real
// ones, tests give a scripted machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "sys/https_client.h"
#include "sys/regular_file.h"
#include "sys/route_lookup.h"
#include "wake/send_rounds.h"
#include "wake/watch.h"

namespace netrouse {

struct WakeSystem {
  bool windows = false;
  std::string systemEthers;  // the ethers file when --ethers is not given; "" where there is none
  std::string hostsFile;     // the hosts file, for --wait without --ip
  std::function<tl::expected<std::string, ReadError>(const std::string& path, std::size_t limit)> readFile;
  std::function<tl::expected<std::vector<WakeInterface>, std::string>()> interfaces;
  // The system's route to an address (null: none asked for).
  std::function<tl::expected<RouteChoice, std::string>(const IPv4&)> route;
  ChannelOpener open;
  std::function<std::string()> probeId;       // 16 random lower-case hex digits
  std::function<std::int64_t()> wallClockMs;  // ms since 1970, for the probe's send time
  WatchSeams watch;  // its clock and pause serve the rounds too
  // Standard output: "" when all of the text was written, else why not.
  std::function<std::string(std::string_view)> out;
  std::function<void(std::string_view)> err;
  // --via: one request to the relay, and the environment for its token.
  std::function<tl::expected<HttpsAnswer, HttpsFailure>(const HttpsCall&)> https;
  std::function<std::optional<std::string>(const char*)> environment;
};

// One of WakeExit's statuses.
int runWake(const std::vector<std::string>& args, const WakeSystem& system);

}  // namespace netrouse
