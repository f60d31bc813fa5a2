/*
 * Binds an IPv4 UDP socket in the constructor and collects its datagrams up to a deadline. The
 * handle is kept as an integer, so the header needs no socket headers, and is cast back where it
 * is used. Datagrams sent between construction and receive wait in the system's buffer.
 */
#include "tests/support/udp_listener.h"

#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using socklen_t = int;
#else
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace netrouse::testing {

UdpListener::UdpListener() : UdpListener(0) {}

UdpListener::UdpListener(std::uint16_t port) {
#ifdef _WIN32
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
#endif
  const auto s = socket(AF_INET, SOCK_DGRAM, 0);
  socket_ = static_cast<std::intptr_t>(s);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(port);
  bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local);
  // Port 0 lets the system choose, so the real number has to be read back for port().
  socklen_t len = sizeof local;
  getsockname(s, reinterpret_cast<sockaddr*>(&local), &len);
  port_ = ntohs(local.sin_port);
}

UdpListener::~UdpListener() {
#ifdef _WIN32
  closesocket(static_cast<SOCKET>(socket_));
  WSACleanup();
#else
  close(static_cast<int>(socket_));
#endif
}

std::vector<Datagram> UdpListener::receive(std::chrono::milliseconds wait) {
  std::vector<Datagram> out;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (true) {
    // The rest is computed anew each round, so traffic cannot stretch the wait: with 500 ms, a
    // datagram at 200 ms leaves 300.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
#ifdef _WIN32
    const SOCKET s = static_cast<SOCKET>(socket_);
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval tv{static_cast<long>(left.count() / 1000), static_cast<long>((left.count() % 1000) * 1000)};
    if (select(0, &set, nullptr, nullptr, &tv) <= 0) break;
#else
    const int s = static_cast<int>(socket_);
    pollfd p{s, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
#endif
    char buffer[2048];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const auto n = recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) break;
    Datagram d;
    std::memcpy(d.from.data(), &from.sin_addr, 4);
    d.bytes.assign(buffer, buffer + n);
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace netrouse::testing
