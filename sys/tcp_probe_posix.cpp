/*
 * Starts a non-blocking TCP connect and lets the caller ask for its outcome by repeated polls. The
 * probe owns the socket while the attempt is pending; an outcome known at once or found by a later
 * poll goes through the same settling step, which fixes the state and closes the socket. For a
 * refusal, that step first looks in the socket's error queue to tell the target's own answer from
 * another host's.
 */
#include "sys/tcp_probe.h"
#include "sys/errno_text_posix.h"

#include "sys/descriptor_posix.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#ifdef __linux__
#include <linux/errqueue.h>
#endif

#include <array>
#include <cerrno>
#include <optional>
#include <cstring>

namespace netrouse {
namespace {

// Where the refusal came from. With IP_RECVERR, Linux queues the ICMP
// error that ended a connection attempt (tcp_v4_err, SYN_SENT) with the
// address that sent it; a reset leaves the queue empty. Elsewhere nothing
// is queued and a refusal stands as the target's.
std::optional<std::array<std::uint8_t, 4>> icmpOffender(int fd) {
#ifdef __linux__
  char control[512];
  char data[64];
  iovec io{data, sizeof data};
  msghdr m{};
  m.msg_iov = &io;
  m.msg_iovlen = 1;
  m.msg_control = control;
  m.msg_controllen = sizeof control;
  // An empty queue makes this fail at once instead of blocking; the caller then takes the refusal
  // as the target's.
  if (recvmsg(fd, &m, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return std::nullopt;
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
    if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR) continue;
    sock_extended_err e{};
    std::memcpy(&e, CMSG_DATA(c), sizeof e);
    if (e.ee_origin != SO_EE_ORIGIN_ICMP) continue;
    sockaddr_in offender{};
    // The kernel places the sender's address directly after the extended error; both are copied
    // out because the control buffer has no alignment guarantee.
    std::memcpy(&offender, CMSG_DATA(c) + sizeof e, sizeof offender);
    std::array<std::uint8_t, 4> from{};
    std::memcpy(from.data(), &offender.sin_addr, 4);
    return from;
  }
#else
  (void)fd;
#endif
  return std::nullopt;
}

class SocketTcpProbe : public TcpProbe {
 public:
  SocketTcpProbe(Descriptor fd, State state, const std::array<std::uint8_t, 4>& target)
      : fd_(std::move(fd)), state_(state), target_(target) {}
  State poll() override {
    if (state_ != State::Pending) return state_;
    pollfd p{fd_.get(), POLLOUT, 0};
    // Zero timeout: nothing ready, or a failed call, leaves the state Pending for the next poll. A
    // failed connect wakes this too, since POLLERR and POLLHUP are reported unasked.
    if (::poll(&p, 1, 0) <= 0) return state_;
    int error = 0;
    socklen_t length = sizeof error;
    // Readiness alone doesn't tell success from failure; SO_ERROR does, with 0 meaning connected.
    if (getsockopt(fd_.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    finish(error);
    return state_;
  }
  std::string refusedBy() const override { return refusedBy_; }

  // Settles the state for good: poll() returns it from then on without touching the closed
  // descriptor. The error queue goes with the socket, so it must be read before the reset.
  void finish(int error) {
    if (error == 0) {
      state_ = State::Answered;
    } else if (error == ECONNREFUSED) {
      state_ = State::Answered;
      if (const auto from = fd_ ? icmpOffender(fd_.get()) : std::nullopt; from && *from != target_) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, from->data(), text, sizeof text);
        refusedBy_ = text;
        state_ = State::RefusedByOther;
      }
    } else {
      state_ = State::Silent;
    }
    fd_.reset();
  }

 private:
  Descriptor fd_;
  State state_;
  std::array<std::uint8_t, 4> target_;
  std::string refusedBy_;
};

}  // namespace

tl::expected<std::unique_ptr<TcpProbe>, std::string> startTcpProbe(const std::array<std::uint8_t, 4>& target,
                                                                   std::uint16_t port) {
  Descriptor fd(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return tl::unexpected(errnoText(errno));
#ifdef IP_RECVERR
  const int on = 1;
  setsockopt(fd.get(), IPPROTO_IP, IP_RECVERR, &on, sizeof on);  // the ICMP error's sender, where one refuses
#endif
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  std::memcpy(&to.sin_addr, target.data(), 4);
  // Kept because fd is handed over to the probe before connect needs the number.
  const int raw = fd.get();
  auto probe = std::make_unique<SocketTcpProbe>(std::move(fd), TcpProbe::State::Pending, target);
  if (connect(raw, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
    // An interrupted connect carries on in the background, so EINTR stays Pending like
    // EINPROGRESS. Other immediate errors still return a probe, already settled.
    probe->finish(0);
  } else if (errno != EINPROGRESS && errno != EINTR) {
    probe->finish(errno);
  }
  return std::unique_ptr<TcpProbe>(std::move(probe));
}

}  // namespace netrouse
