/*
 * Opens a socket suited to the spec's kind and wraps it in a channel that can send payload after
 * payload to one fixed destination. openChannel picks the opener; the opener creates the socket,
 * sets what holds for its whole life, and hands it with a copy of the spec to the channel. Each
 * send then builds the destination address afresh from that copy, so no state carries over between
 * packets. A failing system call, at opening or at sending, comes back as a ChannelError made from
 * errno.
 */
#include "sys/packet_channel.h"
#include "sys/errno_text_posix.h"

#include "sys/descriptor_posix.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#if defined(__linux__)
#include <linux/if_packet.h>
#endif

#include <cerrno>
#include <cstring>

namespace netrouse {
namespace {

// Only EPERM and EACCES become Denied. The rest, such as EAGAIN from a full queue, is Other and is
// told apart only by its text.
ChannelError errnoError(int code) {
  const auto kind = code == EPERM || code == EACCES ? ChannelError::Kind::Denied : ChannelError::Kind::Other;
  return {kind, errnoText(code)};
}

// IPv4: the interface is chosen per packet with IP_PKTINFO, which needs no
// privilege and takes the limited broadcast out of that interface too
// (binding to the address alone would leave 255.255.255.255 to routing).
class Udp4Channel : public PacketChannel {
 public:
  Udp4Channel(Descriptor fd, const ChannelSpec& spec) : fd_(std::move(fd)), spec_(spec) {}
  tl::expected<void, ChannelError> send(const std::vector<std::uint8_t>& payload) override {
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(spec_.port);
    std::memcpy(&remote.sin_addr, spec_.address.data(), 4);
    // iovec has no const form, though sendmsg only reads the bytes; the cast changes nothing in
    // the payload.
    iovec data{const_cast<std::uint8_t*>(payload.data()), payload.size()};
    msghdr msg{};
    msg.msg_name = &remote;
    msg.msg_namelen = sizeof remote;
    msg.msg_iov = &data;
    msg.msg_iovlen = 1;
    // Aligned because a cmsghdr is written into it in place. CMSG_SPACE counts the padding after
    // the data, while cmsg_len below takes CMSG_LEN, which does not.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    // With index 0 no control message is attached, and the source address is then whatever
    // openUdp4 bound.
    if (spec_.interfaceIndex != 0) {
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      // CMSG_FIRSTHDR reads msg_control and msg_controllen, so both must be set before it; with
      // too short a length it yields null.
      cmsghdr* c = CMSG_FIRSTHDR(&msg);
      c->cmsg_level = IPPROTO_IP;
      c->cmsg_type = IP_PKTINFO;
      c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
      in_pktinfo info{};
      info.ipi_ifindex = spec_.interfaceIndex;
      // On sending, ipi_spec_dst is the local source address, despite its name. Left zero, the
      // kernel chooses one.
      if (spec_.source) std::memcpy(&info.ipi_spec_dst, spec_.source->data(), 4);
      std::memcpy(CMSG_DATA(c), &info, sizeof info);
    }
    // A datagram goes out whole or not at all, so a result that is not negative needs no check for
    // a partial write.
    if (sendmsg(fd_.get(), &msg, MSG_DONTWAIT | MSG_NOSIGNAL) < 0) return tl::unexpected(errnoError(errno));
    return {};
  }

 private:
  Descriptor fd_;
  ChannelSpec spec_;
};

class Udp6Channel : public PacketChannel {
 public:
  Udp6Channel(Descriptor fd, const ChannelSpec& spec) : fd_(std::move(fd)), spec_(spec) {}
  tl::expected<void, ChannelError> send(const std::vector<std::uint8_t>& payload) override {
    sockaddr_in6 remote{};
    remote.sin6_family = AF_INET6;
    remote.sin6_port = htons(spec_.port);
    std::memcpy(&remote.sin6_addr, spec_.address.data(), 16);
    // A link-local destination such as ff02::1 exists on every link, so the scope id must name the
    // interface.
    remote.sin6_scope_id = static_cast<std::uint32_t>(spec_.interfaceIndex);
    if (sendto(fd_.get(), payload.data(), payload.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr*>(&remote), sizeof remote) < 0) {
      return tl::unexpected(errnoError(errno));
    }
    return {};
  }

 private:
  Descriptor fd_;
  ChannelSpec spec_;
};

#if defined(__linux__)
// A packet socket of the datagram kind: the kernel writes the Ethernet
// header (the card's own MAC as source, the broadcast MAC as destination).
class EthernetChannel : public PacketChannel {
 public:
  EthernetChannel(Descriptor fd, const ChannelSpec& spec) : fd_(std::move(fd)), spec_(spec) {}
  tl::expected<void, ChannelError> send(const std::vector<std::uint8_t>& payload) override {
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    // For a packet socket of this kind, this becomes the EtherType in the header, in network byte
    // order: 0x0800 goes out as the bytes 08 00.
    to.sll_protocol = htons(spec_.etherType);
    to.sll_ifindex = spec_.interfaceIndex;
    to.sll_halen = 6;
    std::memset(to.sll_addr, 0xFF, 6);
    if (sendto(fd_.get(), payload.data(), payload.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
      return tl::unexpected(errnoError(errno));
    }
    return {};
  }

 private:
  Descriptor fd_;
  ChannelSpec spec_;
};
#endif

tl::expected<std::unique_ptr<PacketChannel>, ChannelError> openUdp4(const ChannelSpec& spec) {
  Descriptor fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd) return tl::unexpected(errnoError(errno));
  const int on = 1;
  // Without SO_BROADCAST, Linux answers a send to a broadcast address with EACCES, which
  // errnoError would report as a missing privilege.
  if (setsockopt(fd.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) return tl::unexpected(errnoError(errno));
  if (spec.source) {
    // The port stays 0, so the kernel assigns a free one. An address this machine does not have
    // makes bind fail here, before any packet is sent.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    std::memcpy(&local.sin_addr, spec.source->data(), 4);
    if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
      return tl::unexpected(errnoError(errno));
    }
  }
  return std::make_unique<Udp4Channel>(std::move(fd), spec);
}

tl::expected<std::unique_ptr<PacketChannel>, ChannelError> openUdp6(const ChannelSpec& spec) {
  Descriptor fd(socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd) return tl::unexpected(errnoError(errno));
  // Sets the outgoing interface for multicast on the socket itself, so an index that does not
  // exist is reported at opening rather than at the first send.
  const unsigned index = static_cast<unsigned>(spec.interfaceIndex);
  if (setsockopt(fd.get(), IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof index) != 0) {
    return tl::unexpected(errnoError(errno));
  }
  return std::make_unique<Udp6Channel>(std::move(fd), spec);
}

tl::expected<std::unique_ptr<PacketChannel>, ChannelError> openEthernet([[maybe_unused]] const ChannelSpec& spec) {
#if defined(__linux__)
  // Protocol 0: this socket only sends, and receives nothing.
  Descriptor fd(socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd) return tl::unexpected(errnoError(errno));
  return std::make_unique<EthernetChannel>(std::move(fd), spec);
#else
  return tl::unexpected(ChannelError{ChannelError::Kind::Unsupported, "raw Ethernet frames are not supported here"});
#endif
}

}  // namespace

tl::expected<std::unique_ptr<PacketChannel>, ChannelError> openChannel(const ChannelSpec& spec) {
  switch (spec.kind) {
    case ChannelSpec::Kind::Udp4: return openUdp4(spec);
    case ChannelSpec::Kind::Udp6: return openUdp6(spec);
    case ChannelSpec::Kind::Ethernet: return openEthernet(spec);
  }
  // Reached only when kind holds a value outside the enum; with no default case, compilers can
  // warn about an enumerator left unhandled.
  return tl::unexpected(ChannelError{ChannelError::Kind::Unsupported, "unknown kind"});
}

}  // namespace netrouse
