#include "sys/tcp_probe.h"

#include "sys/descriptor_posix.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace netrouse {
namespace {

TcpProbe::State stateOf(int error) {
  return error == 0 || error == ECONNREFUSED ? TcpProbe::State::Answered : TcpProbe::State::Silent;
}

class SocketTcpProbe : public TcpProbe {
 public:
  SocketTcpProbe(Descriptor fd, State state) : fd_(std::move(fd)), state_(state) {}
  State poll() override {
    if (state_ != State::Pending) return state_;
    pollfd p{fd_.get(), POLLOUT, 0};
    if (::poll(&p, 1, 0) <= 0) return state_;
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd_.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    state_ = stateOf(error);
    fd_.reset();
    return state_;
  }

 private:
  Descriptor fd_;
  State state_;
};

}  // namespace

tl::expected<std::unique_ptr<TcpProbe>, std::string> startTcpProbe(const std::array<std::uint8_t, 4>& target,
                                                                   std::uint16_t port) {
  Descriptor fd(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return tl::unexpected(std::string(std::strerror(errno)));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  std::memcpy(&to.sin_addr, target.data(), 4);
  if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
    return std::make_unique<SocketTcpProbe>(Descriptor(), TcpProbe::State::Answered);
  }
  if (errno == EINPROGRESS || errno == EINTR) return std::make_unique<SocketTcpProbe>(std::move(fd), TcpProbe::State::Pending);
  return std::make_unique<SocketTcpProbe>(Descriptor(), stateOf(errno));
}

}  // namespace netrouse
