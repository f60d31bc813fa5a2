/*
 * Judges the target given on the command line against the machine's report and records the
 * findings as checks. inspectTarget parses MAC and address, lets selectInterface pick the local
 * interface, and asks the neighbour table through detectNeighbor. From these it derives subnet,
 * broadcast and VLAN results. prefixContains is the shared subnet test, used for choosing the
 * interface and again for its addresses. Bad input adds a check and the inspection goes on.
 */
#include "target/inspect.h"

#include <algorithm>

#include <boost/regex.hpp>

#include "probe/text_probes.h"
#include "probe/unicode.h"
#include "target/mac.h"

namespace netrouse {
namespace {

Check make(const char* id, const char* status, const char* severity, const char* title,
           std::string evidence, const char* action) {
  return {id, status, severity, title, std::move(evidence), action};
}

}  // namespace

std::optional<IPv4> parseIPv4Text(std::string_view text) {
  auto ip = parseIP(text);
  return ip ? ipv4Form(*ip) : std::nullopt;
}

bool prefixContains(std::string_view cidr, const IPv4& address) {
  const auto slash = cidr.find('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view ipText = cidr.substr(0, slash), bitsText = cidr.substr(slash + 1);
  auto ip = parseIP(ipText);
  if (!ip || bitsText.empty()) return false;
  int bits = 0;
  for (char c : bitsText) {
    if (c < '0' || c > '9') return false;
    // Capping at every digit keeps a long digit string from overflowing int, and 1000 still fails
    // the range test below.
    bits = std::min(bits * 10 + (c - '0'), 1000);  // anything that large is out of range
  }
  if (bits > static_cast<int>(8 * ip->size())) return false;
  auto v4 = ipv4Form(*ip);
  if (!v4) return false;
  if (ip->size() == 16) {  // an IPv4-mapped prefix counts with its last 32 bits
    if (bits < 96) return false;
    bits -= 96;
  }
  // Each byte takes up to 8 of the remaining bits. A /20 takes 8, 8, 4 and 0, so the masks are FF,
  // FF, F0 and 00; a zero mask matches any byte.
  for (int i = 0; i < 4; ++i) {
    const int take = bits >= 8 ? 8 : (bits > 0 ? bits : 0);
    bits -= take;
    const auto mask = static_cast<std::uint8_t>(0xFF00u >> take);
    if (((*v4)[static_cast<std::size_t>(i)] & mask) != (address[static_cast<std::size_t>(i)] & mask)) {
      return false;
    }
  }
  return true;
}

// The result points into the report, which must outlive it. A named interface is returned even
// when it is down or loopback; an unknown name falls through to the automatic choice.
const InterfaceReport* selectInterface(const Report& report, std::string_view name,
                                       const std::optional<IPv4>& target) {
  if (!report.Interfaces) return nullptr;
  const auto& list = *report.Interfaces;
  if (!name.empty()) {
    for (const auto& i : list) {
      if (i.Name == name) return &i;
    }
  }
  if (target) {
    for (const auto& i : list) {
      if (!i.Up || i.Loopback || !i.Addresses) continue;
      for (const auto& a : *i.Addresses) {
        if (prefixContains(a.CIDR, *target)) return &i;
      }
    }
  }
  for (const auto& i : list) {
    if (i.Up && !i.Loopback && !i.HardwareAddr.empty()) return &i;
  }
  return nullptr;
}

// Takes the first MAC and the first state word found anywhere in the output. Either stays empty
// when absent, as the state does for arp's "dynamic".
Neighbor neighborFromOutput(std::string_view output) {
  static const boost::regex kMAC(
      "(?i)\\b[0-9a-f]{2}(?::|-)[0-9a-f]{2}(?::|-)[0-9a-f]{2}(?::|-)[0-9a-f]{2}(?::|-)"
      "[0-9a-f]{2}(?::|-)[0-9a-f]{2}\\b",
      boost::regex::perl);
  static const boost::regex kState(
      "(?i)\\b(REACHABLE|STALE|DELAY|PROBE|FAILED|INCOMPLETE|PERMANENT|NOARP|UNKNOWN)\\b",
      boost::regex::perl);
  Neighbor n;
  if (auto mac = matchGroup(kMAC, output, 0)) n.MAC = normalizeMAC(*mac).mac;
  n.State = toUpper(matchGroup(kState, output, 1).value_or(""));
  n.Source = "arp.exe";
  return n;
}

Neighbor detectNeighbor(const std::string& ipv4, const CommandRunner& run) {
  return neighborFromOutput(run("arp", {"-a", ipv4}).output);  // errors ignored
}

// The order matters: the command-line MAC is settled before the neighbour table may fill a gap,
// and the closing checks read the values gathered before them.
TargetReport inspectTarget(const Report& report, const Config& config, const CommandRunner& run) {
  TargetReport t;
  t.IP = config.TargetIP;
  t.RequestedBroadcast = config.Broadcast;
  // A negative VLAN means none was given; 0 is kept as a real value.
  if (config.TargetVLAN >= 0) t.VLANID = config.TargetVLAN;

  if (!config.TargetMAC.empty()) {
    MACResult m = normalizeMAC(config.TargetMAC);
    if (m.error.empty()) {
      t.MAC = m.mac;
      t.MACValid = true;
      t.MACSource = "command line";
    } else {
      // The rejected text is kept, so t.MAC is not empty and the neighbour table cannot silently
      // replace what the operator typed.
      t.MAC = config.TargetMAC;
      t.Checks.push_back(make("target-mac", "fail", "critical", "目标 MAC 地址格式无效", m.error,
                              "使用 6 字节 MAC，例如 00:11:22:33:44:55；不要填写 IP 或交换机端口 MAC。"));
    }
  }

  std::optional<IPv4> target;
  if (!config.TargetIP.empty()) {
    target = parseIPv4Text(config.TargetIP);
    if (target) {
      t.IPValid = true;
    } else {
      t.Checks.push_back(make("target-ip", "fail", "critical", "目标 IP 地址格式无效", config.TargetIP,
                              "填写目标机器在 WoL 所在网络中的 IPv4 地址。"));
    }
  }

  const InterfaceReport* chosen = selectInterface(report, config.Interface, target);
  if (!chosen) {
    t.Checks.push_back(make("selected-interface", "fail", "critical", "没有找到用于目标地址的本机接口",
                            config.Interface,
                            "不要填写错误的接口名，或先不加 --interface 让程序自动选择。"));
  } else {
    t.SelectedInterface = chosen->Name;
    // Stands in for a missing address list so that the loops below simply run zero times; it must
    // live as long as the reference.
    const std::vector<AddressReport> none;
    const auto& addresses = chosen->Addresses ? *chosen->Addresses : none;
    if (target) {
      // The lookup gets the parsed address in dotted form, so a mapped IPv6 target is also asked
      // for as plain IPv4.
      Neighbor n = detectNeighbor(ipv4Text(*target), run);
      t.NeighborMAC = n.MAC;
      t.NeighborState = n.State;
      t.NeighborSource = n.Source;
      if (t.MAC.empty() && !t.NeighborMAC.empty()) {
        t.MAC = t.NeighborMAC;
        t.MACValid = true;
        t.MACSource = "neighbor table";
      }
      // Set only when both a target and an interface exist; left unset, it suppresses the subnet
      // check further down.
      t.SameSubnet = false;
      for (const auto& a : addresses) {
        if (prefixContains(a.CIDR, *target)) {
          t.SameSubnet = true;
          t.SuggestedBroadcast = a.Broadcast;
          break;
        }
      }
    }
    // The matching address may lack a broadcast address, or none may have matched; then the
    // interface's first non-empty one is used.
    if (t.SuggestedBroadcast.empty()) {
      for (const auto& a : addresses) {
        if (!a.Broadcast.empty()) {
          t.SuggestedBroadcast = a.Broadcast;
          break;
        }
      }
    }
    // A valid --broadcast overrides the derived value, while an invalid one adds a check and
    // leaves the derived value in place.
    if (!config.Broadcast.empty()) {
      if (auto b = parseIPv4Text(config.Broadcast)) {
        t.SuggestedBroadcast = ipv4Text(*b);
      } else {
        t.Checks.push_back(make("broadcast", "fail", "critical", "指定的广播地址无效", config.Broadcast,
                                "填写 IPv4 广播地址，例如 192.168.1.255。"));
      }
    }
    if (t.VLANID) {
      const std::string vlan = std::to_string(*t.VLANID);
      // An unknown interface VLAN can be neither confirmed nor refuted, so it becomes a manual
      // check, not a failure.
      if (!chosen->VLAN.ID) {
        t.Checks.push_back(make("target-vlan", "manual", "manual", "目标 VLAN 已提供，但本机无法验证接口 VLAN",
                                "目标 VLAN=" + vlan + "；接口 " + chosen->Name + " 的 VLAN 信息未知。",
                                "在交换机/relay 上核对源、目标 VLAN 以及 UDP 广播策略。"));
      } else if (*chosen->VLAN.ID == *t.VLANID) {
        t.Checks.push_back(make("target-vlan", "pass", "info", "目标 VLAN 与本机接口 VLAN 一致",
                                "VLAN " + vlan, ""));
      } else {
        t.Checks.push_back(make("target-vlan", "fail", "critical", "目标 VLAN 与选中接口 VLAN 不一致",
                                "目标 VLAN=" + vlan + "，本机接口 VLAN=" + std::to_string(*chosen->VLAN.ID) + "。",
                                "改用目标 VLAN 内的 WoL relay/广播地址，或选择正确的源接口。"));
      }
    }
  }

  if (t.MACValid) {
    // A missing MAC is critical only when a packet is to be sent; otherwise it is a warning, since
    // the diagnosis can continue.
    t.Checks.push_back(make("target-mac-valid", "pass", "info", "目标 MAC 可用于生成魔术包",
                            t.MAC + "（" + t.MACSource + "）", ""));
  } else if (config.SendWOL) {
    t.Checks.push_back(make("target-mac-valid", "fail", "critical", "发送 WoL 前缺少有效目标 MAC",
                            "未提供 --target-mac，且邻居表没有可用 MAC。",
                            "从目标系统标签/资产系统读取有线网卡 MAC；不要使用 Wi-Fi MAC 或交换机 MAC。"));
  } else {
    t.Checks.push_back(make("target-mac-valid", "warn", "warning", "尚未得到有效目标 MAC",
                            "诊断可以继续，但没有 MAC 就不能构造魔术包。",
                            "使用 --target-mac 提供目标有线网卡 MAC；目标关机时邻居表为空是正常现象。"));
  }
  if (t.IPValid && t.SameSubnet) {
    if (*t.SameSubnet) {
      t.Checks.push_back(make("target-subnet", "pass", "info", "目标 IP 与选中接口处于同一 IPv4 子网",
                              config.TargetIP + " -> " + t.SelectedInterface, ""));
    } else {
      t.Checks.push_back(make("target-subnet", "warn", "warning", "目标 IP 不在选中接口的同一 IPv4 子网",
                              config.TargetIP + " 不属于 " + t.SelectedInterface + " 的本地网段。",
                              "跨 VLAN WoL 不能依赖普通广播；使用目标 VLAN 内的 WoL relay/代理，并确认 ACL。"));
    }
  }
  if (t.SuggestedBroadcast.empty()) {
    t.Checks.push_back(make("target-broadcast", "warn", "warning", "无法推导目标广播地址",
                            "没有可用的 IPv4 前缀/广播地址。",
                            "补充 --broadcast，例如目标 VLAN 192.168.171.0/24 使用 192.168.171.255；不要猜测。"));
  }
  // Can fire only for a command-line MAC: one taken from the neighbour table equals NeighborMAC by
  // construction.
  if (!t.NeighborMAC.empty() && t.MACValid && t.NeighborMAC != t.MAC) {
    t.Checks.push_back(make("neighbor-mac-match", "warn", "warning", "邻居表 MAC 与目标 MAC 不一致",
                            "邻居表=" + t.NeighborMAC + "，目标参数=" + t.MAC +
                                "。可能是旧 ARP、目标换网卡或填写了错误 MAC。",
                            "清理/刷新 ARP/FDB 后重新核对目标有线网卡 MAC。"));
  }
  return t;
}

}  // namespace netrouse
