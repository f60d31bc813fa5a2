/*
 * Runs one non-blocking Winsock connect and reports how it ended. start opens the socket and
 * connects; poll later checks for completion without waiting. Both pass the final error code to
 * finish, which maps it through stateOf and closes the socket, so later polls return the stored
 * state.
 */
#include "sys/tcp_probe.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

#include "sys/wide.h"
#include "sys/winsock_windows.h"

namespace netrouse {
namespace {

// Maps 0 and WSAECONNREFUSED to Answered and any other code, such as WSAETIMEDOUT, to Silent.
TcpProbe::State stateOf(int error) {
  return error == 0 || error == WSAECONNREFUSED ? TcpProbe::State::Answered : TcpProbe::State::Silent;
}

class SocketTcpProbe : public TcpProbe {
 public:
  SocketTcpProbe() = default;
  ~SocketTcpProbe() override { close(); }
  SocketTcpProbe(const SocketTcpProbe&) = delete;
  SocketTcpProbe& operator=(const SocketTcpProbe&) = delete;

  // Returns an error only when no attempt could be made. A connect that fails at once is still a
  // success here, with its outcome in state_. On an early return the destructor closes the socket.
  tl::expected<void, std::string> start(const std::array<std::uint8_t, 4>& target, std::uint16_t port) {
    if (!winsock_.ok()) return tl::unexpected(systemMessage(WSASYSNOTREADY));
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ == INVALID_SOCKET) return tl::unexpected(systemMessage(static_cast<unsigned long>(WSAGetLastError())));
    u_long nonBlocking = 1;
    if (ioctlsocket(socket_, FIONBIO, &nonBlocking) != 0) {
      return tl::unexpected(systemMessage(static_cast<unsigned long>(WSAGetLastError())));
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    std::memcpy(&to.sin_addr, target.data(), 4);
    if (connect(socket_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
      finish(0);
    } else if (const int error = WSAGetLastError(); error != WSAEWOULDBLOCK) {
      finish(error);
    }
    return {};
  }

  State poll() override {
    if (state_ != State::Pending) return state_;
    WSAPOLLFD p{socket_, POLLOUT, 0};
    if (WSAPoll(&p, 1, 0) <= 0) return state_;
    int error = 0;
    int length = sizeof error;
    if (!(p.revents & POLLOUT) || (p.revents & (POLLERR | POLLHUP))) {
      // The events already show a failure here, so an unreadable or zero SO_ERROR is replaced by a
      // nonzero code; otherwise stateOf would take 0 for a connection.
      if (getsockopt(socket_, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0 || error == 0) {
        error = WSAECONNRESET;
      }
    }
    finish(error);
    return state_;
  }

 private:
  void finish(int error) {
    state_ = stateOf(error);
    close();
  }
  // May be called twice, by finish and then the destructor: the handle is reset to INVALID_SOCKET,
  // so it is closed once.
  void close() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    socket_ = INVALID_SOCKET;
  }

  Winsock winsock_;  // before the socket, so that it outlives it
  SOCKET socket_ = INVALID_SOCKET;
  State state_ = State::Pending;
};

}  // namespace

tl::expected<std::unique_ptr<TcpProbe>, std::string> startTcpProbe(const std::array<std::uint8_t, 4>& target,
                                                                   std::uint16_t port) {
  auto probe = std::make_unique<SocketTcpProbe>();
  if (auto started = probe->start(target, port); !started) return tl::unexpected(started.error());
  return probe;
}

}  // namespace netrouse
