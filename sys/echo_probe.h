// ICMP echo to one IPv4 address without waiting: request() sends one echo
// request, answered() says whether an echo reply from that address came.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <tl/expected.hpp>

namespace netrouse {

class EchoProbe {
 public:
  virtual ~EchoProbe() = default;
  // One more request; the system's message when it could not be sent (a
  // host that is down is no error: it just does not answer).
  virtual tl::expected<void, std::string> request() = 0;
  // Whether an echo reply from the target has arrived since the last call.
  virtual bool answered() = 0;
};

// Linux: an unprivileged ICMP socket where net.ipv4.ping_group_range
// admits the user, else a raw one (root); Windows: IcmpSendEcho2. Fails
// with the reason when neither is open to this user.
tl::expected<std::unique_ptr<EchoProbe>, std::string> openEchoProbe(const std::array<std::uint8_t, 4>& target);

}  // namespace netrouse
