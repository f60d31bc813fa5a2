// UDP over IPv4: one datagram from a bound local address, broadcast allowed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace netrouse {

struct DatagramResult {
  enum class Stage { Sent, Open, Send };
  Stage stage = Stage::Sent;
  std::string error;  // the socket layer's message when not sent
};

// Opens a socket bound to `source` (0.0.0.0 for any local address) and a
// system-chosen port, allows broadcast, sends `payload` once to
// `destination`:`port` and closes the socket on every path.
DatagramResult sendDatagram(const std::array<std::uint8_t, 4>& source,
                            const std::array<std::uint8_t, 4>& destination, std::uint16_t port,
                            const std::vector<std::uint8_t>& payload);

}  // namespace netrouse
