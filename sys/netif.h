// The machine's network interfaces and their address entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace netrouse {

// Flag bits of an enumerated interface.
enum InterfaceFlag : unsigned {
  kFlagUp = 1,
  kFlagBroadcast = 2,
  kFlagLoopback = 4,
  kFlagPointToPoint = 8,
  kFlagMulticast = 16,
};

struct NetInterface {
  int index = 0;
  std::int64_t mtu = 0;  // -1 where Windows reports 0xFFFFFFFF
  std::string name;
  std::vector<std::uint8_t> hardwareAddr;  // empty when there is none
  unsigned flags = 0;
};

// A prefixed entry is a unicast address with its on-link mask; a bare
// entry is an address alone (anycast).
struct AddressEntry {
  enum class Kind { Prefixed, Bare, Other };
  Kind kind = Kind::Other;
  std::vector<std::uint8_t> ip;    // 4 or 16 bytes
  std::vector<std::uint8_t> mask;  // prefixed entries only
};

// Fails with the enumeration's error text.
tl::expected<std::vector<NetInterface>, std::string> listInterfaces();

// The interface's permanent (factory) hardware address where the system
// tells it (Linux: ETHTOOL_GPERMADDR); empty otherwise. A powered-off card
// answers to this address, whatever address it was given since.
std::vector<std::uint8_t> permanentAddress(const NetInterface& ifc);

// Unicast entries first, then anycast entries; absent when the system
// cannot list them.
std::optional<std::vector<AddressEntry>> interfaceAddresses(const NetInterface& ifc);

// The interface's IPv4 default gateways (4 bytes each) in the system's
// order: Windows lists them with the adapter (GetAdaptersAddresses), Linux
// as default routes through the interface, lowest metric first. Empty when
// there is none; an error text when the system could not be asked.
tl::expected<std::vector<std::vector<std::uint8_t>>, std::string> interfaceGateways(const NetInterface& ifc);

}  // namespace netrouse
