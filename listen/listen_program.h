// netrouse-listen from its arguments to its exit status, with the system
// reached only through the seams: the composition root gives the real
// ones, tests give a scripted machine.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "listen/listener.h"
#include "sys/clock.h"
#include "sys/console.h"
#include "sys/file.h"
#include "sys/listen.h"

namespace netrouse {

struct ListenSystem {
  bool rawRefused = false;  // --raw cannot work here (Windows)
  ListenPlatform platform = ListenPlatform::Other;
  // The --output file; a FIFO with no reader is waited for until `giveUp`.
  std::function<tl::expected<std::unique_ptr<OutputFile>, OpenFailure>(const std::string& path, bool append,
                                                                       const std::function<bool()>& giveUp)>
      openOutput;
  // This machine's cards, or why they could not be listed.
  std::function<tl::expected<std::vector<LocalInterface>, std::string>()> interfaces;
  std::function<OpenedSource(const std::vector<std::uint16_t>& ports, bool raw)> openSource;
  std::function<std::optional<std::string>(std::uint16_t port, bool v6)> portOwner;
  ListenSession::FirewallReader firewall;
  std::function<UtcTime()> now;
  std::function<std::int32_t(UtcTime)> localOffset;  // the local time zone's offset then, for the text lines
  std::function<std::chrono::steady_clock::time_point()> monotonic;
  std::function<bool()> interrupted;
  // Standard output, giving up at the deadline when its reader stalls: ""
  // when all of the text was written, else why not.
  std::function<std::string(std::string_view, WriteDeadline)> out;
  std::function<void(std::string_view)> err;
};

// One of ListenExit's statuses.
int runListen(const std::vector<std::string>& args, const ListenSystem& system);

}  // namespace netrouse
