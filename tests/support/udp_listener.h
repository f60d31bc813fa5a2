// Test support: a UDP socket on a system-chosen port of every local
// address (inside the test's own namespace), collecting what arrives.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace netrouse::testing {

struct Datagram {
  std::array<std::uint8_t, 4> from;
  std::vector<std::uint8_t> bytes;
};

class UdpListener {
 public:
  // On a port the system chooses, or on the given one.
  UdpListener();
  explicit UdpListener(std::uint16_t port);
  ~UdpListener();
  UdpListener(const UdpListener&) = delete;
  UdpListener& operator=(const UdpListener&) = delete;
  std::uint16_t port() const { return port_; }
  // Everything that arrives within the wait.
  std::vector<Datagram> receive(std::chrono::milliseconds wait);

 private:
  std::intptr_t socket_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace netrouse::testing
