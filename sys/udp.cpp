/*
 * Sends one IPv4 datagram by describing it as a ChannelSpec, opening that channel and sending the
 * payload through it once. A failure carries the stage it happened in and the channel's own text.
 */
#include "sys/udp.h"

#include <algorithm>

#include "sys/packet_channel.h"

namespace netrouse {

// One datagram is a channel used once: the same sockets as netrouse-wake's.
tl::expected<void, DatagramError> sendDatagram(const std::array<std::uint8_t, 4>& source,
                                               const std::array<std::uint8_t, 4>& destination,
                                               std::uint16_t port,
                                               const std::vector<std::uint8_t>& payload) {
  ChannelSpec spec;
  spec.kind = ChannelSpec::Kind::Udp4;
  if (source != std::array<std::uint8_t, 4>{}) spec.source = source;
  std::copy(destination.begin(), destination.end(), spec.address.begin());
  spec.port = port;
  auto channel = openChannel(spec);
  if (!channel) return tl::unexpected(DatagramError{DatagramError::Stage::Open, channel.error().text});
  if (auto sent = (*channel)->send(payload); !sent) {
    return tl::unexpected(DatagramError{DatagramError::Stage::Send, sent.error().text});
  }
  return {};
}

}  // namespace netrouse
