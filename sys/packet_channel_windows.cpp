/*
 * Sends UDP datagrams over IPv4 or IPv6 through one Winsock channel class, and refuses Ethernet
 * specs before creating a socket. openChannel constructs the channel, then calls open, which must
 * succeed before send is used. The socket is configured once in open, while send builds the
 * destination from the stored spec on each call. Failures carry the Winsock code's system message.
 */
#include "sys/packet_channel.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

#include "sys/wide.h"
#include "sys/winsock_windows.h"

namespace netrouse {
namespace {

ChannelError socketError(int code) {
  const auto kind = code == WSAEACCES ? ChannelError::Kind::Denied : ChannelError::Kind::Other;
  return {kind, systemMessage(static_cast<unsigned long>(code))};
}

class UdpChannel : public PacketChannel {
 public:
  explicit UdpChannel(const ChannelSpec& spec) : spec_(spec) {}
  // A failed open can leave a created socket behind; this closes it too. The body runs before the
  // members are destroyed, so the socket is closed while winsock_ still exists.
  ~UdpChannel() override {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
  }
  // A copy would hold the same socket handle and close it a second time.
  UdpChannel(const UdpChannel&) = delete;
  UdpChannel& operator=(const UdpChannel&) = delete;

  tl::expected<void, ChannelError> open() {
    // Checked before the first socket call; WSAGetLastError is not consulted here, so a fixed code
    // stands for the failure.
    if (!winsock_.ok()) return tl::unexpected(socketError(WSASYSNOTREADY));
    const bool v6 = spec_.kind == ChannelSpec::Kind::Udp6;
    socket_ = socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (socket_ == INVALID_SOCKET) return tl::unexpected(socketError(WSAGetLastError()));
    // Non-blocking mode is set on the socket itself, so a send that would have to wait fails with
    // WSAEWOULDBLOCK.
    u_long nonBlocking = 1;
    if (ioctlsocket(socket_, FIONBIO, &nonBlocking) != 0) return tl::unexpected(socketError(WSAGetLastError()));
    // IPv6 has no broadcast, so this branch returns before the broadcast, bind and unicast
    // options, which are IPv4 only.
    if (v6) {
      const DWORD index = static_cast<DWORD>(spec_.interfaceIndex);
      if (setsockopt(socket_, IPPROTO_IPV6, IPV6_MULTICAST_IF, reinterpret_cast<const char*>(&index),
                     sizeof index) != 0) {
        return tl::unexpected(socketError(WSAGetLastError()));
      }
      return {};
    }
    const BOOL on = TRUE;
    if (setsockopt(socket_, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on) != 0) {
      return tl::unexpected(socketError(WSAGetLastError()));
    }
    if (spec_.source) {
      // Windows sends a broadcast out of the interface of the bound address.
      sockaddr_in local{};
      local.sin_family = AF_INET;
      std::memcpy(&local.sin_addr, spec_.source->data(), 4);
      if (bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        return tl::unexpected(socketError(WSAGetLastError()));
      }
    }
    if (spec_.interfaceIndex != 0) {
      // The interface for unicast too; best effort, the bound address
      // already chose it where this option is not offered.
      const DWORD index = htonl(static_cast<DWORD>(spec_.interfaceIndex));
      // IP_UNICAST_IF takes the index in network order, so index 5 is passed as the bytes 00 00 00
      // 05; IPV6_MULTICAST_IF above takes host order.
      setsockopt(socket_, IPPROTO_IP, IP_UNICAST_IF, reinterpret_cast<const char*>(&index), sizeof index);
    }
    return {};
  }

  tl::expected<void, ChannelError> send(const std::vector<std::uint8_t>& payload) override {
    // sockaddr_storage is large and aligned enough for either address family; length records which
    // size sendto must be given.
    sockaddr_storage remote{};
    int length = 0;
    if (spec_.kind == ChannelSpec::Kind::Udp6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&remote);
      a->sin6_family = AF_INET6;
      a->sin6_port = htons(spec_.port);
      std::memcpy(&a->sin6_addr, spec_.address.data(), 16);
      a->sin6_scope_id = static_cast<ULONG>(spec_.interfaceIndex);
      length = sizeof *a;
    } else {
      auto* a = reinterpret_cast<sockaddr_in*>(&remote);
      a->sin_family = AF_INET;
      a->sin_port = htons(spec_.port);
      std::memcpy(&a->sin_addr, spec_.address.data(), 4);
      length = sizeof *a;
    }
    if (sendto(socket_, reinterpret_cast<const char*>(payload.data()), static_cast<int>(payload.size()), 0,
               reinterpret_cast<const sockaddr*>(&remote), length) == SOCKET_ERROR) {
      return tl::unexpected(socketError(WSAGetLastError()));
    }
    return {};
  }

 private:
  // Declared before socket_, so it is constructed first and destroyed last.
  Winsock winsock_;
  ChannelSpec spec_;
  SOCKET socket_ = INVALID_SOCKET;
};

}  // namespace

tl::expected<std::unique_ptr<PacketChannel>, ChannelError> openChannel(const ChannelSpec& spec) {
  if (spec.kind == ChannelSpec::Kind::Ethernet) {
    // Windows has no raw Ethernet sockets without a capture driver.
    return tl::unexpected(ChannelError{ChannelError::Kind::Unsupported, "Windows cannot send raw Ethernet frames"});
  }
  auto channel = std::make_unique<UdpChannel>(spec);
  // On failure the error is copied out before the channel is destroyed, which closes any socket
  // open had created.
  if (auto opened = channel->open(); !opened) return tl::unexpected(opened.error());
  return channel;
}

}  // namespace netrouse
