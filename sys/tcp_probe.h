// One TCP connection attempt to a port, without waiting. A refused
// connection counts as an answer only where the target itself refused: a
// router's ICMP port-unreachable and the sender's own firewall refuse a
// connection too, for a target that may be asleep.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <tl/expected.hpp>

namespace netrouse {

class TcpProbe {
 public:
  // Answered: connected, or refused by the target (its reset, or an ICMP
  // error it sent); RefusedByOther: refused by an ICMP error another host
  // sent (a router, this machine's firewall); Silent: the attempt ended
  // otherwise (no route, no neighbour, timed out); Pending: no word yet.
  enum class State { Pending, Answered, RefusedByOther, Silent };
  virtual ~TcpProbe() = default;
  virtual State poll() = 0;
  // RefusedByOther: the address that sent the ICMP error.
  virtual std::string refusedBy() const { return ""; }
};

// Fails with the system's message when no attempt could start.
tl::expected<std::unique_ptr<TcpProbe>, std::string> startTcpProbe(const std::array<std::uint8_t, 4>& target,
                                                                   std::uint16_t port);

}  // namespace netrouse
