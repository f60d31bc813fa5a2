// The magic packet sender: exactly one UDP broadcast, and only when asked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "util/address.h"
#include "report/report.h"
#include "sys/udp.h"
#include "collect/target.h"

namespace netrouse {

// One magic packet from `source` (any local address when absent) to the
// destination and port; the error says which step failed.
tl::expected<void, std::string> sendMagicPacket(const MACBytes& mac,
                                                const std::optional<IPv4>& source,
                                                const IPv4& destination, std::uint16_t port,
                                                const DatagramSender& send = sendDatagram);

// What became of --send-wol: the target's send status and message, and
// whether a packet was handed to the system at all (a refusal was not).
struct SendOutcome {
  CheckStatus status;  // Pass or Fail
  std::string message;
  bool attempted = false;
  // The target's address where it is on another subnet and the packet went
  // to this subnet's broadcast, which no router forwards there.
  std::string otherSubnetTarget;
};

// Refuses without a valid MAC, an IPv4 broadcast address, a port in
// 1..65535 or, where a target VLAN is given, one in 0..4094; otherwise
// sends from the selected interface's first IPv4 address.
SendOutcome sendWOL(const Report& report, const TargetInspection& target,
                    const TargetRequest& request, const DatagramSender& send = sendDatagram);

}  // namespace netrouse
