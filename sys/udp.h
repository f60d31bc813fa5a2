// UDP over IPv4: one datagram from a bound local address, broadcast allowed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace netrouse {

struct DatagramError {
  enum class Stage { Open, Send };  // opening (socket, bind, broadcast option) or sending
  Stage stage;
  std::string text;  // the socket layer's message
};

// Opens a socket bound to `source` (0.0.0.0 for any local address) and a
// system-chosen port, allows broadcast, sends `payload` once to
// `destination`:`port` without waiting, and closes the socket on every
// path.
tl::expected<void, DatagramError> sendDatagram(const std::array<std::uint8_t, 4>& source,
                                               const std::array<std::uint8_t, 4>& destination,
                                               std::uint16_t port,
                                               const std::vector<std::uint8_t>& payload);

// The seam through which the one datagram of --send-wol leaves.
using DatagramSender = std::function<decltype(sendDatagram)>;

}  // namespace netrouse
