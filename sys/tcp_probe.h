// One TCP connection attempt to a port, without waiting. A refused
// connection counts as an answer: something on that host is up to refuse.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <tl/expected.hpp>

namespace netrouse {

class TcpProbe {
 public:
  enum class State { Pending, Answered, Silent };
  virtual ~TcpProbe() = default;
  // Answered: connected or refused; Silent: the attempt ended otherwise
  // (no route, no neighbour, timed out); Pending: no word yet.
  virtual State poll() = 0;
};

// Fails with the system's message when no attempt could start.
tl::expected<std::unique_ptr<TcpProbe>, std::string> startTcpProbe(const std::array<std::uint8_t, 4>& target,
                                                                   std::uint16_t port);

}  // namespace netrouse
