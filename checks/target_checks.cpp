/*
 * Turns an already completed inspection of the wake target, and later the outcome of a send, into
 * checks with a verdict, evidence and advice. It does no parsing or network work: it reads the
 * flags in TargetInspection, the operator's raw words in TargetRequest and the fields of
 * SendOutcome. addTargetChecks appends to the inspection's own report in three steps: invalid
 * input, then the source interface and VLAN, then the findings. sendCheck stands apart and returns
 * its check to the caller, judging from the outcome alone. The inspection must therefore be filled
 * in before addTargetChecks runs, and running it twice on the same one would duplicate rows.
 */
#include "checks/target_checks.h"

#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

// The operator's own words: each invalid one is a failed check.
void addRequestChecks(TargetInspection& in, const TargetRequest& request) {
  TargetReport& t = in.report;
  using MACProblem = TargetInspection::MACProblem;
  // The two MAC problems exclude each other and share one id, so at most one "target-mac" row is
  // added here. They differ in advice: one corrects the format, the other a well-formed address
  // that belongs to no card.
  if (in.macProblem == MACProblem::Malformed) {
    t.checks.push_back({.id = "target-mac",
                        .status = CheckStatus::Fail,
                        .severity = CheckSeverity::Critical,
                        .title = "目标 MAC 地址格式无效",
                        .evidence = in.macError,
                        .action = "使用 6 字节 MAC，例如 00:11:22:33:44:55；不要填写 IP 或交换机端口 MAC。"});
  } else if (in.macProblem == MACProblem::NotACard) {
    // A magic packet for it would name no card, and so wake none.
    t.checks.push_back({.id = "target-mac",
                        .status = CheckStatus::Fail,
                        .severity = CheckSeverity::Critical,
                        .title = "目标 MAC 不是某块网卡的地址",
                        .evidence = in.macError,
                        .action = "使用目标机器有线网卡的 MAC，例如 00:11:22:33:44:55；广播、组播和全零地址不属于任何网卡。"});
  }
  // Tested apart from the MAC, so a request with both values wrong gets both failures in one run.
  // The evidence repeats the operator's text as typed.
  if (in.ipInvalid) {
    t.checks.push_back({.id = "target-ip",
                        .status = CheckStatus::Fail,
                        .severity = CheckSeverity::Critical,
                        .title = "目标 IP 地址格式无效",
                        .evidence = request.ip,
                        .action = "填写目标机器在 WoL 所在网络中的 IPv4 地址。"});
  }
}

// No source interface. It is needed to derive the broadcast address and to
// judge the target's subnet; a valid --broadcast without --target-ip needs
// none, and a packet to it leaves from whatever address the system picks.
void addMissingInterface(TargetInspection& in, const TargetRequest& request) {
  TargetReport& t = in.report;
  // With a valid broadcast and no target IP this is false. Adding an IP makes it true again,
  // because the subnet can only be judged against a local interface.
  const bool needed = !request.ip.empty() || !in.requestedBroadcast;
  const bool named = !request.interfaceName.empty();
  // Nothing depends on an interface and none was asked for, so its absence is not worth a row.
  if (!needed && !named) return;
  const std::string known = in.knownInterfaces.empty() ? "系统没有列出任何接口"
                                                       : "本机接口：" + joinTexts(in.knownInterfaces, "、");
  // A wrong name and an automatic search that found nothing need different explanations. Both end
  // with the known interfaces, so the operator can pick a valid name from the evidence.
  const std::string evidence = named ? "没有名为 " + quoteText(request.interfaceName) + " 的接口（名称区分大小写）；" + known + "。"
                                     : "没有处于 up、非 loopback、有 MAC 地址的接口；" + known + "。";
  // Past the return above, an interface that is not needed must have been named. The evidence is
  // thus the "no interface of that name" sentence, and a warning is enough because the packet can
  // still be sent.
  if (!needed) {
    t.checks.push_back({.id = "selected-interface",
                        .status = CheckStatus::Warn,
                        .severity = CheckSeverity::Warning,
                        .title = "--interface 指定的接口不存在，由系统选择发送地址",
                        .evidence = evidence,
                        .action = "改用上面列出的接口名，或去掉 --interface。"});
    return;
  }
  t.checks.push_back({.id = "selected-interface",
                      .status = CheckStatus::Fail,
                      .severity = CheckSeverity::Critical,
                      .title = "没有找到用于目标地址的本机接口",
                      .evidence = evidence,
                      .action = named ? "改用上面列出的接口名，或去掉 --interface 让程序自动选择。"
                                      : "接通网线或启用有线网卡；也可以用 --broadcast 直接指定目标网段的广播地址。"});
}

// An invalid --broadcast, the source interface, and the VLAN.
void addSourceChecks(TargetInspection& in, const TargetRequest& request) {
  TargetReport& t = in.report;
  // Text was given but no usable address came of it. This runs before the interface test, so the
  // bad value is reported even when no interface was found.
  if (!request.broadcast.empty() && !in.requestedBroadcast) {
    t.checks.push_back({.id = "broadcast",
                        .status = CheckStatus::Fail,
                        .severity = CheckSeverity::Critical,
                        .title = "指定的广播地址无效",
                        .evidence = request.broadcast,
                        .action = "填写 IPv4 广播地址，例如 192.168.1.255。"});
  }
  // The VLAN comparison below needs an interface to compare with, so without one only the missing
  // interface is reported.
  if (!in.interfaceFound) {
    addMissingInterface(in, request);
    return;
  }
  // Tests whether a VLAN was given, not whether it is nonzero: a target VLAN of 0 is compared like
  // any other number.
  if (t.vlanID) {
    const std::string vlan = std::to_string(*t.vlanID);
    // An unknown interface VLAN is neither a match nor a mismatch, so the comparison is left to a
    // person at the switch. This test must also come first, since the branches after it read the
    // value.
    if (!in.interfaceVLAN) {
      t.checks.push_back({.id = "target-vlan",
                          .status = CheckStatus::Manual,
                          .severity = CheckSeverity::Manual,
                          .title = "目标 VLAN 已提供，但本机无法验证接口 VLAN",
                          .evidence = "目标 VLAN=" + vlan + "；接口 " + t.selectedInterface + " 的 VLAN 信息未知。",
                          .action = "在交换机/relay 上核对源、目标 VLAN 以及 UDP 广播策略。"});
    } else if (*in.interfaceVLAN == *t.vlanID) {
      t.checks.push_back({.id = "target-vlan",
                          .status = CheckStatus::Pass,
                          .severity = CheckSeverity::Info,
                          .title = "目标 VLAN 与本机接口 VLAN 一致",
                          .evidence = "VLAN " + vlan});
    } else {
      t.checks.push_back({.id = "target-vlan",
                          .status = CheckStatus::Fail,
                          .severity = CheckSeverity::Critical,
                          .title = "目标 VLAN 与选中接口 VLAN 不一致",
                          .evidence = "目标 VLAN=" + vlan + "，本机接口 VLAN=" +
                                      std::to_string(*in.interfaceVLAN) + "。",
                          .action = "改用目标 VLAN 内的 WoL relay/广播地址，或选择正确的源接口。"});
    }
  }
}

// The verdicts on what was found.
void addFindingChecks(TargetInspection& in, const TargetRequest& request) {
  TargetReport& t = in.report;
  // Exactly one "target-mac-valid" row results. A missing MAC is a warning while only diagnosing,
  // but a critical failure once sending was requested, because no packet can be built without it.
  if (t.macValid) {
    t.checks.push_back({.id = "target-mac-valid",
                        .status = CheckStatus::Pass,
                        .severity = CheckSeverity::Info,
                        .title = "目标 MAC 可用于生成魔术包",
                        .evidence = t.mac + "（" + t.macSource + "）"});
  } else if (request.send) {
    // The evidence separates a MAC that was never given from one that was given and rejected. The
    // second points to the "target-mac" row, which holds the details.
    t.checks.push_back({.id = "target-mac-valid",
                        .status = CheckStatus::Fail,
                        .severity = CheckSeverity::Critical,
                        .title = "发送 WoL 前缺少有效目标 MAC",
                        .evidence = request.mac.empty() ? "未提供 --target-mac，且邻居表没有可用 MAC。"
                                                        : "--target-mac 的值不能用于魔术包（见“目标 MAC”一项）。",
                        .action = "从目标系统标签/资产系统读取有线网卡 MAC；不要使用 Wi-Fi MAC 或交换机 MAC。"});
  } else {
    t.checks.push_back({.id = "target-mac-valid",
                        .status = CheckStatus::Warn,
                        .severity = CheckSeverity::Warning,
                        .title = "尚未得到有效目标 MAC",
                        .evidence = "诊断可以继续，但没有 MAC 就不能构造魔术包。",
                        .action = "使用 --target-mac 提供目标有线网卡 MAC；目标关机时邻居表为空是正常现象。"});
  }
  // The subnet answer has three states. When it is absent the question could not be decided, and
  // no row is added rather than a wrong "different subnet".
  if (t.ipValid && t.sameSubnet) {
    if (*t.sameSubnet) {
      t.checks.push_back({.id = "target-subnet",
                          .status = CheckStatus::Pass,
                          .severity = CheckSeverity::Info,
                          .title = "目标 IP 与选中接口处于同一 IPv4 子网",
                          .evidence = request.ip + " -> " + t.selectedInterface});
    } else {
      t.checks.push_back({.id = "target-subnet",
                          .status = CheckStatus::Warn,
                          .severity = CheckSeverity::Warning,
                          .title = "目标 IP 不在选中接口的同一 IPv4 子网",
                          .evidence = request.ip + " 不属于 " + t.selectedInterface + " 的本地网段。",
                          .action = "跨 VLAN WoL 不能依赖普通广播；使用目标 VLAN 内的 WoL relay/代理，并确认 ACL。"});
    }
  }
  // An invalid --broadcast has its own check, which says what to do.
  if (t.suggestedBroadcast.empty() && request.broadcast.empty()) {
    // Reached only if the operator gave no broadcast and none could be derived. It is a warning
    // because the diagnosis itself can go on without one.
    t.checks.push_back({.id = "target-broadcast",
                        .status = CheckStatus::Warn,
                        .severity = CheckSeverity::Warning,
                        .title = "无法推导目标广播地址",
                        .evidence = "没有可用的 IPv4 前缀/广播地址。",
                        .action = "补充 --broadcast，例如目标 VLAN 192.168.171.0/24 使用 192.168.171.255；不要猜测。"});
  }
  // Both addresses must be present, and they are compared as plain text, so they need the same
  // letter case and separators. Otherwise 00:aa:… and 00:AA:… would count as two cards.
  if (!t.neighborMAC.empty() && t.macValid && t.neighborMAC != t.mac) {
    t.checks.push_back({.id = "neighbor-mac-match",
                        .status = CheckStatus::Warn,
                        .severity = CheckSeverity::Warning,
                        .title = "邻居表 MAC 与目标 MAC 不一致",
                        .evidence = "邻居表=" + t.neighborMAC + "，目标参数=" + t.mac +
                                    "。可能是旧 ARP、目标换网卡或填写了错误 MAC。",
                        .action = "清理/刷新 ARP/FDB 后重新核对目标有线网卡 MAC。"});
  }
}

}  // namespace

// The order of the calls is the order of the rows. Later advice relies on it: the missing-MAC
// evidence refers to the "target-mac" row that the first step adds.
void addTargetChecks(TargetInspection& target, const TargetRequest& request) {
  addRequestChecks(target, request);
  addSourceChecks(target, request);
  addFindingChecks(target, request);
}

// The order of the tests matters: a refused send is settled before its status is looked at, and
// the subnet case must precede the plain success at the end, which would otherwise claim it.
std::optional<Check> sendCheck(const SendOutcome& outcome) {
  if (!outcome.attempted) {
    // Refused for what was given: a failed check, so that --strict ends 1.
    return Check{.id = "send-wol",
                 .status = CheckStatus::Fail,
                 .severity = CheckSeverity::Critical,
                 .title = "WoL 魔术包未发送",
                 .evidence = outcome.message,
                 .action = "按上面的检查改正目标参数（MAC、广播地址、UDP 端口、VLAN）后再发送。"};
  }
  // The send itself succeeded, but a router does not forward a local broadcast to the target's
  // subnet, so a pass would mislead. A failed send skips this and is reported as a failure,
  // whatever the subnet.
  if (outcome.status == CheckStatus::Pass && !outcome.otherSubnetTarget.empty()) {
    const std::string& ip = outcome.otherSubnetTarget;
    return Check{.id = "send-wol",
                 .status = CheckStatus::Warn,
                 .severity = CheckSeverity::Warning,
                 .title = "魔术包只发到了本网段的广播，目标不在本网段",
                 .evidence = outcome.message + "目标 " + ip + " 在另一个子网：本网段的广播不会被路由器转发过去。",
                 .action = "用 netrouse-wake --ip " + ip + "/前缀长度 目标MAC 发送单播和定向广播"
                           "（定向广播须路由器允许转发），或在目标所在网段的机器上发送；"
                           "用 netrouse-wake --probe 和目标上的 netrouse-listen --probe 可确认哪种方式能到达。"};
  }
  // Any status other than Pass counts as a failed send, so a warning in the outcome also becomes
  // critical here.
  if (outcome.status != CheckStatus::Pass) {
    return Check{.id = "send-wol",
                 .status = CheckStatus::Fail,
                 .severity = CheckSeverity::Critical,
                 .title = "WoL 魔术包发送失败",
                 .evidence = outcome.message,
                 .action = "确认广播地址、接口路由、防火墙和 UDP 端口；这不代表目标 BIOS 已关闭。"};
  }
  // Passing means only that the packet left this machine. The action therefore still tells the
  // operator to wait for the target and what to look at if it stays off.
  return Check{.id = "send-wol",
               .status = CheckStatus::Pass,
               .severity = CheckSeverity::Info,
               .title = "WoL 魔术包已发送",
               .evidence = outcome.message,
               .action = "等待目标上电；若无反应，继续核对 BIOS、待机供电、交换机 VLAN/广播和目标 MAC。"};
}

}  // namespace netrouse
