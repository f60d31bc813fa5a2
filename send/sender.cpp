/*
 * Checks a wake request, builds one magic packet and hands it to the given DatagramSender. sendWOL
 * tests the MAC, broadcast address, port and VLAN in that order, and the first failure returns
 * before the sender is called. It then picks the source address and leaves the call to
 * sendMagicPacket, which turns a socket error into a message.
 */
#include "send/sender.h"

#include "report/queries.h"
#include "util/magic_packet.h"

namespace netrouse {

tl::expected<void, std::string> sendMagicPacket(const MACBytes& mac,
                                                const std::optional<IPv4>& source,
                                                const IPv4& destination, std::uint16_t port,
                                                const DatagramSender& send) {
  const IPv4 from = source.value_or(IPv4{0, 0, 0, 0});  // any local address
  auto sent = send(from, destination, port, magicPacket(mac));
  if (sent) return {};
  // Opening failed before anything went to the destination, so only the other message names it.
  if (sent.error().stage == DatagramError::Stage::Open) {
    return tl::unexpected("打开 UDP socket 失败: " + sent.error().text);
  }
  return tl::unexpected("发送到 " + ipv4Text(destination) + ":" + std::to_string(port) +
                        " 失败: " + sent.error().text);
}

SendOutcome sendWOL(const Report& report, const TargetInspection& in,
                    const TargetRequest& request, const DatagramSender& send) {
  auto refuse = [](std::string why) {
    return SendOutcome{CheckStatus::Fail, std::move(why), false, ""};
  };
  // The flag alone is not enough: in.mac is dereferenced below, so it must hold a value too.
  if (!in.report.macValid || !in.mac) return refuse("目标 MAC 无效，未发送。");
  // A --broadcast text wins even when inspection rejected it.
  const auto& broadcast = request.broadcast.empty() ? in.suggestedBroadcast : in.requestedBroadcast;
  if (!broadcast) return refuse("没有有效的 IPv4 广播地址，未发送。");
  // Tested before the cast to 16 bits below, where 65536 would become 0.
  if (request.port < 1 || request.port > 65535) {
    return refuse("UDP 端口无效: " + std::to_string(request.port) + "，未发送。");
  }
  // 802.1Q's VLAN IDs end at 4094: a larger one is a mistyped target.
  if (request.vlan && *request.vlan > 4094) {
    return refuse("目标 VLAN 无效: " + std::to_string(*request.vlan) + "（须在 0 到 4094 之间），未发送。");
  }

  std::optional<IPv4> source;
  if (report.interfaces) {
    for (const auto& ifc : *report.interfaces) {  // no early stop: the last match decides
      if (ifc.name != in.report.selectedInterface) continue;
      auto v4 = ipv4Addresses(ifc);
      // A matching interface without an IPv4 address leaves source as it was; if it stays empty,
      // sendMagicPacket uses 0.0.0.0.
      if (!v4.empty()) source = parseIPv4Text(v4.front().address);
    }
  }
  const auto port = static_cast<std::uint16_t>(request.port);
  if (auto sent = sendMagicPacket(*in.mac, source, *broadcast, port, send); !sent) {
    return {CheckStatus::Fail, sent.error(), true, ""};
  }
  SendOutcome sent{CheckStatus::Pass,
                   "已向 " + ipv4Text(*broadcast) + ":" + std::to_string(port) + " 发送 1 个 magic packet（目标 " +
                       in.report.mac + "）。",
                   true, ""};
  // sameSubnet is optional: this holds only for a known false, not for an absent value, which
  // !sameSubnet would also accept. A broadcast given by the user leaves the field empty.
  if (request.broadcast.empty() && in.report.sameSubnet == false) sent.otherSubnetTarget = in.report.ip;
  return sent;
}

}  // namespace netrouse
