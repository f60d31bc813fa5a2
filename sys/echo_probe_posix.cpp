#include "sys/echo_probe.h"
#include "sys/errno_text_posix.h"

#include "sys/descriptor_posix.h"

#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace netrouse {
namespace {

constexpr std::uint8_t kEchoRequest = 8;
constexpr std::uint8_t kEchoReply = 0;

std::uint16_t checksum(const std::uint8_t* data, std::size_t size) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < size; i += 2) sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
  if (size % 2) sum += static_cast<std::uint32_t>(data[size - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

class SocketEcho : public EchoProbe {
 public:
  // `raw`: the socket hands over whole IP packets, and sees every ICMP
  // message of the host, so the identifier tells ours apart; an ICMP
  // datagram socket gets only the replies to its own requests.
  SocketEcho(Descriptor fd, bool raw, const std::array<std::uint8_t, 4>& target)
      : fd_(std::move(fd)), raw_(raw), target_(target), id_(static_cast<std::uint16_t>(getpid())) {}

  tl::expected<void, std::string> request() override {
    std::uint8_t packet[16] = {kEchoRequest, 0, 0, 0};
    packet[4] = static_cast<std::uint8_t>(id_ >> 8);
    packet[5] = static_cast<std::uint8_t>(id_);
    ++sequence_;
    packet[6] = static_cast<std::uint8_t>(sequence_ >> 8);
    packet[7] = static_cast<std::uint8_t>(sequence_);
    std::memcpy(packet + 8, "netrouse", 8);
    const std::uint16_t sum = checksum(packet, sizeof packet);  // the kernel redoes it for datagram sockets
    packet[2] = static_cast<std::uint8_t>(sum >> 8);
    packet[3] = static_cast<std::uint8_t>(sum);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    std::memcpy(&to.sin_addr, target_.data(), 4);
    if (sendto(fd_.get(), packet, sizeof packet, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
               sizeof to) < 0) {
      // Down hosts show here as no neighbour or no route: not answering.
      if (errno == EHOSTUNREACH || errno == ENETUNREACH || errno == EHOSTDOWN || errno == EAGAIN) return {};
      return tl::unexpected(errnoText(errno));
    }
    return {};
  }

  bool answered() override {
    std::uint8_t buffer[1500];
    // Bounded: a socket error that would not clear must not spin.
    for (int i = 0; i < 256; ++i) {
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t n = recvfrom(fd_.get(), buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                                 &length);
      if (n < 0) {
        if (errno == EINTR) continue;
        // EAGAIN: nothing more; an ICMP error queued for the socket is read
        // off (and is no answer) so that it does not stay in the way.
        if (errno != EAGAIN && errno != EWOULDBLOCK) continue;
        return false;
      }
      if (std::memcmp(&from.sin_addr, target_.data(), 4) != 0) continue;
      std::size_t offset = 0;
      if (raw_) {
        if (n < 20) continue;
        offset = static_cast<std::size_t>(buffer[0] & 0x0F) * 4;
      }
      if (static_cast<std::size_t>(n) < offset + 8 || buffer[offset] != kEchoReply) continue;
      const std::uint16_t id = static_cast<std::uint16_t>(buffer[offset + 4] << 8 | buffer[offset + 5]);
      if (raw_ && id != id_) continue;
      return true;
    }
    return false;
  }

 private:
  Descriptor fd_;
  bool raw_;
  std::array<std::uint8_t, 4> target_;
  std::uint16_t id_;
  std::uint16_t sequence_ = 0;
};

}  // namespace

tl::expected<std::unique_ptr<EchoProbe>, std::string> openEchoProbe(const std::array<std::uint8_t, 4>& target) {
  Descriptor datagram(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
  if (datagram) return std::make_unique<SocketEcho>(std::move(datagram), false, target);
  const int datagramError = errno;
  Descriptor raw(socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
  if (raw) return std::make_unique<SocketEcho>(std::move(raw), true, target);
  return tl::unexpected("ICMP sockets are not open to this user (net.ipv4.ping_group_range) and raw ones need root: " +
                        errnoText(datagramError));
}

}  // namespace netrouse
