/*
 * Builds the magic packet and passes it to a caller-supplied send function, so no socket is opened
 * here. sendWOL checks the MAC, then the broadcast address, then the port, and the first failure
 * decides the message. A refusal carries no check, while an attempted send yields a "send-wol"
 * check whether it worked or not.
 */
#include "target/sender.h"

#include "collect/interface.h"

namespace netrouse {

std::vector<std::uint8_t> magicPacket(const MACBytes& mac) {
  std::vector<std::uint8_t> payload(6, 0xFF);
  for (int i = 0; i < 16; ++i) payload.insert(payload.end(), mac.begin(), mac.end());
  return payload;
}

tl::expected<void, std::string> sendMagicPacket(const MACBytes& mac,
                                                const std::optional<IPv4>& source,
                                                const IPv4& destination, std::uint16_t port,
                                                const DatagramSender& send) {
  const IPv4 from = source.value_or(IPv4{0, 0, 0, 0});  // any local address
  auto sent = send(from, destination, port, magicPacket(mac));
  if (sent) return {};
  // Opening fails before the destination matters, so that text leaves it out; any other stage is
  // reported as a failed send with address and port.
  if (sent.error().stage == DatagramError::Stage::Open) {
    return tl::unexpected("打开 UDP socket 失败: " + sent.error().text);
  }
  return tl::unexpected("发送到 " + ipv4Text(destination) + ":" + std::to_string(port) +
                        " 失败: " + sent.error().text);
}

SendOutcome sendWOL(const Report& report, const TargetInspection& in,
                    const TargetRequest& request, const DatagramSender& send) {
  auto refuse = [](std::string why) {
    return SendOutcome{CheckStatus::Fail, std::move(why), std::nullopt};
  };
  // Both are tested because the flag alone would not make the later dereference of in.mac valid.
  if (!in.report.MACValid || !in.mac) return refuse("目标 MAC 无效，未发送。");
  // A --broadcast text wins even when inspection rejected it.
  const auto& broadcast = request.Broadcast.empty() ? in.suggestedBroadcast : in.requestedBroadcast;
  if (!broadcast) return refuse("没有有效的 IPv4 广播地址，未发送。");
  // Must come before the cast to 16 bits below: 65536 would otherwise wrap to port 0.
  if (request.Port < 1 || request.Port > 65535) {
    return refuse("UDP 端口无效: " + std::to_string(request.Port) + "，未发送。");
  }

  // Stays empty when no interface matches or the match has no IPv4 address; sendMagicPacket then
  // uses 0.0.0.0.
  std::optional<IPv4> source;
  if (report.Interfaces) {
    for (const auto& ifc : *report.Interfaces) {  // no early stop: the last match decides
      if (ifc.Name != in.report.SelectedInterface) continue;
      auto v4 = ipv4Addresses(ifc);
      // A later match without IPv4 addresses leaves the source found by an earlier one in place.
      if (!v4.empty()) source = parseIPv4Text(v4.front().Address);
    }
  }
  const auto port = static_cast<std::uint16_t>(request.Port);
  if (auto sent = sendMagicPacket(*in.mac, source, *broadcast, port, send); !sent) {
    return {CheckStatus::Fail, sent.error(),
            Check{.ID = "send-wol",
                  .Status = CheckStatus::Fail,
                  .Severity = CheckSeverity::Critical,
                  .Title = "WoL 魔术包发送失败",
                  .Evidence = sent.error(),
                  .Action = "确认广播地址、接口路由、防火墙和 UDP 端口；这不代表目标 BIOS 已关闭。"}};
  }
  const std::string message = "已向 " + ipv4Text(*broadcast) + ":" + std::to_string(port) +
                              " 发送 1 个 magic packet（目标 " + in.report.MAC + "）。";
  // Pass means only that the send function reported success. UDP brings no confirmation, so the
  // action text still tells the user what to look at if the target stays off.
  return {CheckStatus::Pass, message,
          Check{.ID = "send-wol",
                .Status = CheckStatus::Pass,
                .Severity = CheckSeverity::Info,
                .Title = "WoL 魔术包已发送",
                .Evidence = message,
                .Action = "等待目标上电；若无反应，继续核对 BIOS、待机供电、交换机 VLAN/广播和目标 MAC。"}};
}

}  // namespace netrouse
