// A socket that sends the same kind of packet again and again out of one
// interface: UDP over IPv4 or IPv6, or (Linux) a bare Ethernet frame.
// Sending never waits: a full queue is an error, so one dead interface
// cannot hold up the others.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace netrouse {

struct ChannelSpec {
  enum class Kind { Udp4, Udp6, Ethernet };
  Kind kind = Kind::Udp4;
  int interfaceIndex = 0;                             // 0: routing decides (Udp4 only)
  std::optional<std::array<std::uint8_t, 4>> source;  // Udp4: the local address to send from
  std::array<std::uint8_t, 16> address{};             // Udp4: the first 4 bytes; Udp6: all 16
  std::uint16_t port = 0;                             // Udp4, Udp6
  std::uint16_t etherType = 0;                        // Ethernet: to ff:ff:ff:ff:ff:ff
};

struct ChannelError {
  enum class Kind {
    Denied,       // a privilege is missing (raw frames need CAP_NET_RAW)
    Unsupported,  // this system cannot send this kind
    Other,
  };
  Kind kind = Kind::Other;
  std::string text;  // the system's message
};

class PacketChannel {
 public:
  virtual ~PacketChannel() = default;
  // One packet with this payload (UDP data, or the Ethernet payload after
  // the header the system builds).
  virtual tl::expected<void, ChannelError> send(const std::vector<std::uint8_t>& payload) = 0;
};

tl::expected<std::unique_ptr<PacketChannel>, ChannelError> openChannel(const ChannelSpec& spec);

}  // namespace netrouse
