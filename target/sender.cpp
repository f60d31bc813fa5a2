#include "target/sender.h"

#include "collect/interface.h"
#include "target/inspect.h"
#include "target/mac.h"

namespace netrouse {

std::vector<std::uint8_t> magicPacket(const std::vector<std::uint8_t>& mac) {
  std::vector<std::uint8_t> payload(6, 0xFF);
  for (int i = 0; i < 16; ++i) payload.insert(payload.end(), mac.begin(), mac.end());
  return payload;
}

std::string sendMagicPacket(const std::vector<std::uint8_t>& mac, const IPBytes& source,
                            const IPBytes& destination, std::int64_t port,
                            const DatagramSender& send) {
  if (mac.size() != 6) return "目标 MAC 必须是 6 字节以太网地址";
  auto to = ipv4Form(destination);
  if (!to) return "广播地址必须是 IPv4 地址";
  const IPv4 from = ipv4Form(source).value_or(IPv4{0, 0, 0, 0});  // any local address
  DatagramResult r = send(from, *to, static_cast<std::uint16_t>(port), magicPacket(mac));
  switch (r.stage) {
    case DatagramResult::Stage::Sent:
      return "";
    case DatagramResult::Stage::Open:
      return "打开 UDP socket 失败: " + r.error;
    case DatagramResult::Stage::Send:
      break;
  }
  return "发送到 " + ipv4Text(*to) + ":" + std::to_string(port) + " 失败: " + r.error;
}

void sendWOL(Report& report, TargetReport& target, const Config& config,
             const DatagramSender& send) {
  auto refuse = [&](std::string why) {
    target.SendStatus = "fail";
    target.SendMessage = std::move(why);
  };
  if (!target.MACValid) return refuse("目标 MAC 无效，未发送。");
  const std::string& text = config.Broadcast.empty() ? target.SuggestedBroadcast : config.Broadcast;
  const auto broadcast = parseIPv4Text(text);
  if (!broadcast) return refuse("没有有效的 IPv4 广播地址，未发送。");
  if (config.Port < 1 || config.Port > 65535) {
    return refuse("UDP 端口无效: " + std::to_string(config.Port) + "，未发送。");
  }

  IPv4 source{0, 0, 0, 0};
  if (report.Interfaces) {
    for (const auto& ifc : *report.Interfaces) {  // no early stop: the last match decides
      if (ifc.Name != target.SelectedInterface) continue;
      auto v4 = ipv4Addresses(ifc);
      if (!v4.empty()) {
        if (auto ip = parseIPv4Text(v4.front().Address)) source = *ip;
      }
    }
  }
  const std::string error =
      sendMagicPacket(parseMAC(target.MAC), IPBytes(source.begin(), source.end()),
                      IPBytes(broadcast->begin(), broadcast->end()), config.Port, send);
  if (!error.empty()) {
    refuse(error);
    report.Checks.push_back({"send-wol", "fail", "critical", "WoL 魔术包发送失败", error,
                             "确认广播地址、接口路由、防火墙和 UDP 端口；这不代表目标 BIOS 已关闭。"});
    return;
  }
  target.SendStatus = "pass";
  target.SendMessage = "已向 " + ipv4Text(*broadcast) + ":" + std::to_string(config.Port) +
                       " 发送 1 个 magic packet（目标 " + target.MAC + "）。";
  report.Checks.push_back({"send-wol", "pass", "info", "WoL 魔术包已发送", target.SendMessage,
                           "等待目标上电；若无反应，继续核对 BIOS、待机供电、交换机 VLAN/广播和目标 MAC。"});
}

}  // namespace netrouse
