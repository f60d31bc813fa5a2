/*
 * Sends one IPv4 datagram with Winsock started just for the call. After a successful WSAStartup,
 * every path runs WSACleanup, and closesocket before it once a socket exists. The result is
 * therefore collected in r instead of being returned from the middle.
 */
#include "sys/udp.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

#include "sys/wide.h"

namespace netrouse {

tl::expected<void, DatagramError> sendDatagram(const std::array<std::uint8_t, 4>& source,
                                               const std::array<std::uint8_t, 4>& destination,
                                               std::uint16_t port,
                                               const std::vector<std::uint8_t>& payload) {
  auto failure = [](DatagramError::Stage stage, int code) {
    return tl::unexpected(DatagramError{stage, systemMessage(static_cast<unsigned long>(code))});
  };
  WSADATA data;
  // WSAStartup returns its error code directly; WSAGetLastError cannot be relied on while Winsock
  // is not started.
  if (const int rc = WSAStartup(MAKEWORD(2, 2), &data); rc != 0) {
    return failure(DatagramError::Stage::Open, rc);
  }
  // Starts out as success and is overwritten only by a failing step.
  tl::expected<void, DatagramError> r;
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) {
    r = failure(DatagramError::Stage::Open, WSAGetLastError());
    WSACleanup();
    return r;
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  std::memcpy(&local.sin_addr, source.data(), 4);
  const BOOL on = TRUE;
  if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on) != 0) {
    // The error is read and turned into text before closesocket and WSACleanup, which could
    // replace the last error.
    r = failure(DatagramError::Stage::Open, WSAGetLastError());
  } else {
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    std::memcpy(&remote.sin_addr, destination.data(), 4);
    if (sendto(s, reinterpret_cast<const char*>(payload.data()), static_cast<int>(payload.size()), 0,
               reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == SOCKET_ERROR) {
      r = failure(DatagramError::Stage::Send, WSAGetLastError());
    }
  }
  closesocket(s);
  WSACleanup();
  return r;
}

}  // namespace netrouse
