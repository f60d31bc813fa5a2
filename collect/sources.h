// What every system offers the collection pass: its name, the time, and
// the interfaces with their addresses. The system's own sources in the
// program; tests put scripted ones in their place.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "sys/clock.h"
#include "sys/firmware_type.h"
#include "sys/neighbor_table.h"
#include "sys/netif.h"

namespace netrouse {

// The system and processor the evidence is of, as the report names them.
struct HostSystem {
  std::string os = "unknown";  // "windows", "linux"
  std::string arch = "unknown";
};

struct Sources {
  std::function<HostSystem()> system;  // absent: this build's own
  std::function<std::optional<std::string>()> hostName;
  std::function<UtcTime()> now;
  std::function<tl::expected<std::vector<NetInterface>, std::string>()> listInterfaces;
  std::function<std::optional<std::vector<AddressEntry>>(const NetInterface&)> interfaceAddresses;
  // Asked by the Windows evidence; Linux reads its route table and
  // neighbour table through its own seams.
  std::function<tl::expected<std::vector<std::vector<std::uint8_t>>, std::string>(const NetInterface&)>
      interfaceGateways;
  std::function<tl::expected<std::vector<NeighborEntry>, std::string>()> neighborTable;
  std::function<std::optional<bool>()> elevated;
  std::function<std::optional<FirmwareType>()> firmwareType;
};

// The system's own sources.
Sources systemSources();

}  // namespace netrouse
