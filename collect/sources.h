// Where the collection pass gets its evidence from. The system's own
// sources in the program; tests put scripted ones in their place.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "probe/runner.h"
#include "sys/clock.h"
#include "sys/netif.h"
#include "sys/udp.h"

namespace netrouse {

class Platform;
// Windows evidence: what tests that script Windows tools expect.
const Platform& windowsPlatform();

struct Sources {
  const Platform* platform = &windowsPlatform();  // whose evidence is collected
  std::function<std::optional<std::string>()> hostName;
  std::function<UtcTime()> now;
  std::function<tl::expected<std::vector<NetInterface>, std::string>()> listInterfaces;
  std::function<std::optional<std::vector<AddressEntry>>(const NetInterface&)> interfaceAddresses;
  CommandRunner run;    // every external tool goes through it
  DatagramSender send;  // the one datagram of --send-wol
};

// The system's own sources and the evidence of the system the program
// was built for.
Sources systemSources();

}  // namespace netrouse
