/*
 * Sends one IPv4 datagram through a plain socket: create, bind, allow broadcast, send. Each
 * failure returns at once with its stage and the errno text, and the Descriptor closes the socket
 * on return.
 */
#include "sys/udp.h"

#include "sys/descriptor_posix.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace netrouse {

tl::expected<void, DatagramError> sendDatagram(const std::array<std::uint8_t, 4>& source,
                                               const std::array<std::uint8_t, 4>& destination,
                                               std::uint16_t port,
                                               const std::vector<std::uint8_t>& payload) {
  const Descriptor socketFd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  const int fd = socketFd.get();
  if (!socketFd) return tl::unexpected(DatagramError{DatagramError::Stage::Open, std::strerror(errno)});
  // The port stays zero from the initialiser, which makes bind pick a free one.
  sockaddr_in local{};
  local.sin_family = AF_INET;
  std::memcpy(&local.sin_addr, source.data(), 4);
  const int on = 1;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    return tl::unexpected(DatagramError{DatagramError::Stage::Open, std::strerror(errno)});
  }
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(port);
  std::memcpy(&remote.sin_addr, destination.data(), 4);
  // Success means the system accepted the datagram, not that it arrived.
  if (sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(&remote),
             sizeof remote) < 0) {
    return tl::unexpected(DatagramError{DatagramError::Stage::Send, std::strerror(errno)});
  }
  return {};
}

}  // namespace netrouse
