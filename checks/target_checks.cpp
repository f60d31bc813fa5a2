#include "checks/target_checks.h"

namespace netrouse {
namespace {

// The operator's own words: each invalid one is a failed check.
void addRequestChecks(TargetInspection& in, const TargetRequest& request) {
  TargetReport& t = in.report;
  if (!in.macError.empty()) {
    t.Checks.push_back({.ID = "target-mac",
                        .Status = CheckStatus::Fail,
                        .Severity = CheckSeverity::Critical,
                        .Title = "目标 MAC 地址格式无效",
                        .Evidence = in.macError,
                        .Action = "使用 6 字节 MAC，例如 00:11:22:33:44:55；不要填写 IP 或交换机端口 MAC。"});
  }
  if (in.ipInvalid) {
    t.Checks.push_back({.ID = "target-ip",
                        .Status = CheckStatus::Fail,
                        .Severity = CheckSeverity::Critical,
                        .Title = "目标 IP 地址格式无效",
                        .Evidence = request.IP,
                        .Action = "填写目标机器在 WoL 所在网络中的 IPv4 地址。"});
  }
}

// The source interface: none at all, an invalid --broadcast, the VLAN.
void addSourceChecks(TargetInspection& in, const TargetRequest& request) {
  TargetReport& t = in.report;
  if (!in.interfaceFound) {
    t.Checks.push_back({.ID = "selected-interface",
                        .Status = CheckStatus::Fail,
                        .Severity = CheckSeverity::Critical,
                        .Title = "没有找到用于目标地址的本机接口",
                        .Evidence = request.Interface,
                        .Action = "不要填写错误的接口名，或先不加 --interface 让程序自动选择。"});
    return;
  }
  if (!request.Broadcast.empty() && !in.requestedBroadcast) {
    t.Checks.push_back({.ID = "broadcast",
                        .Status = CheckStatus::Fail,
                        .Severity = CheckSeverity::Critical,
                        .Title = "指定的广播地址无效",
                        .Evidence = request.Broadcast,
                        .Action = "填写 IPv4 广播地址，例如 192.168.1.255。"});
  }
  if (t.VLANID) {
    const std::string vlan = std::to_string(*t.VLANID);
    if (!in.interfaceVLAN) {
      t.Checks.push_back({.ID = "target-vlan",
                          .Status = CheckStatus::Manual,
                          .Severity = CheckSeverity::Manual,
                          .Title = "目标 VLAN 已提供，但本机无法验证接口 VLAN",
                          .Evidence = "目标 VLAN=" + vlan + "；接口 " + t.SelectedInterface + " 的 VLAN 信息未知。",
                          .Action = "在交换机/relay 上核对源、目标 VLAN 以及 UDP 广播策略。"});
    } else if (*in.interfaceVLAN == *t.VLANID) {
      t.Checks.push_back({.ID = "target-vlan",
                          .Status = CheckStatus::Pass,
                          .Severity = CheckSeverity::Info,
                          .Title = "目标 VLAN 与本机接口 VLAN 一致",
                          .Evidence = "VLAN " + vlan});
    } else {
      t.Checks.push_back({.ID = "target-vlan",
                          .Status = CheckStatus::Fail,
                          .Severity = CheckSeverity::Critical,
                          .Title = "目标 VLAN 与选中接口 VLAN 不一致",
                          .Evidence = "目标 VLAN=" + vlan + "，本机接口 VLAN=" +
                                      std::to_string(*in.interfaceVLAN) + "。",
                          .Action = "改用目标 VLAN 内的 WoL relay/广播地址，或选择正确的源接口。"});
    }
  }
}

// The verdicts on what was found.
void addFindingChecks(TargetInspection& in, const TargetRequest& request) {
  TargetReport& t = in.report;
  if (t.MACValid) {
    t.Checks.push_back({.ID = "target-mac-valid",
                        .Status = CheckStatus::Pass,
                        .Severity = CheckSeverity::Info,
                        .Title = "目标 MAC 可用于生成魔术包",
                        .Evidence = t.MAC + "（" + t.MACSource + "）"});
  } else if (request.Send) {
    t.Checks.push_back({.ID = "target-mac-valid",
                        .Status = CheckStatus::Fail,
                        .Severity = CheckSeverity::Critical,
                        .Title = "发送 WoL 前缺少有效目标 MAC",
                        .Evidence = "未提供 --target-mac，且邻居表没有可用 MAC。",
                        .Action = "从目标系统标签/资产系统读取有线网卡 MAC；不要使用 Wi-Fi MAC 或交换机 MAC。"});
  } else {
    t.Checks.push_back({.ID = "target-mac-valid",
                        .Status = CheckStatus::Warn,
                        .Severity = CheckSeverity::Warning,
                        .Title = "尚未得到有效目标 MAC",
                        .Evidence = "诊断可以继续，但没有 MAC 就不能构造魔术包。",
                        .Action = "使用 --target-mac 提供目标有线网卡 MAC；目标关机时邻居表为空是正常现象。"});
  }
  if (t.IPValid && t.SameSubnet) {
    if (*t.SameSubnet) {
      t.Checks.push_back({.ID = "target-subnet",
                          .Status = CheckStatus::Pass,
                          .Severity = CheckSeverity::Info,
                          .Title = "目标 IP 与选中接口处于同一 IPv4 子网",
                          .Evidence = request.IP + " -> " + t.SelectedInterface});
    } else {
      t.Checks.push_back({.ID = "target-subnet",
                          .Status = CheckStatus::Warn,
                          .Severity = CheckSeverity::Warning,
                          .Title = "目标 IP 不在选中接口的同一 IPv4 子网",
                          .Evidence = request.IP + " 不属于 " + t.SelectedInterface + " 的本地网段。",
                          .Action = "跨 VLAN WoL 不能依赖普通广播；使用目标 VLAN 内的 WoL relay/代理，并确认 ACL。"});
    }
  }
  if (t.SuggestedBroadcast.empty()) {
    t.Checks.push_back({.ID = "target-broadcast",
                        .Status = CheckStatus::Warn,
                        .Severity = CheckSeverity::Warning,
                        .Title = "无法推导目标广播地址",
                        .Evidence = "没有可用的 IPv4 前缀/广播地址。",
                        .Action = "补充 --broadcast，例如目标 VLAN 192.168.171.0/24 使用 192.168.171.255；不要猜测。"});
  }
  if (!t.NeighborMAC.empty() && t.MACValid && t.NeighborMAC != t.MAC) {
    t.Checks.push_back({.ID = "neighbor-mac-match",
                        .Status = CheckStatus::Warn,
                        .Severity = CheckSeverity::Warning,
                        .Title = "邻居表 MAC 与目标 MAC 不一致",
                        .Evidence = "邻居表=" + t.NeighborMAC + "，目标参数=" + t.MAC +
                                    "。可能是旧 ARP、目标换网卡或填写了错误 MAC。",
                        .Action = "清理/刷新 ARP/FDB 后重新核对目标有线网卡 MAC。"});
  }
}

}  // namespace

void addTargetChecks(TargetInspection& target, const TargetRequest& request) {
  addRequestChecks(target, request);
  addSourceChecks(target, request);
  addFindingChecks(target, request);
}

std::optional<Check> sendCheck(const SendOutcome& outcome) {
  if (!outcome.Attempted) return std::nullopt;
  if (outcome.Status != CheckStatus::Pass) {
    return Check{.ID = "send-wol",
                 .Status = CheckStatus::Fail,
                 .Severity = CheckSeverity::Critical,
                 .Title = "WoL 魔术包发送失败",
                 .Evidence = outcome.Message,
                 .Action = "确认广播地址、接口路由、防火墙和 UDP 端口；这不代表目标 BIOS 已关闭。"};
  }
  return Check{.ID = "send-wol",
               .Status = CheckStatus::Pass,
               .Severity = CheckSeverity::Info,
               .Title = "WoL 魔术包已发送",
               .Evidence = outcome.Message,
               .Action = "等待目标上电；若无反应，继续核对 BIOS、待机供电、交换机 VLAN/广播和目标 MAC。"};
}

}  // namespace netrouse
