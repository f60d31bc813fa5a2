/*
 * Turns what was collected about a machine into findings on whether a magic packet can wake it.
 * addLocalChecks drives the run: it picks the active interfaces, takes them through the helpers
 * for wake, driver settings, address, gateway and VLAN, hands the report to the caller's system
 * checks, and closes with three manual checks. The helpers share no state but the Report and only
 * append to its checks, so the order of calls is the order of the output. The advice depends on
 * whether the report has a Linux section, so that section must be in place before the run.
 */
#include "checks/local_checks.h"

#include <algorithm>

#include "checks/windows_advice.h"
#include "report/queries.h"
#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

// Linux evidence carries its own section; a report without it is Windows',
// and its advice is in Windows' words only.
bool windowsReport(const Report& r) { return !r.linux.has_value(); }

// Wake that could not be confirmed, with the advice that fits the reason
// the system gave.
void addUnconfirmedWake(Report& r, const InterfaceReport& ifc, const std::string& id) {
  // Both references point into ifc, which addLocalChecks reaches through r.interfaces. That is
  // sound because the helpers grow r.checks only; a helper that changed r.interfaces could leave
  // them dangling.
  const std::string& n = ifc.name;
  const WakeReport& w = ifc.wake;
  std::string title = n + " 的 WoL 能力无法自动确认";
  // The fallback wording for a wake state that is unread without a known cause. Title and action
  // both survive only for None on an interface that is not armed; Other keeps the title, and the
  // remaining reasons replace both.
  std::string action = windowsReport(r) ? "人工查看 " + deviceManagerPath(adviceAdapter(ifc), "电源管理/高级") +
                                              " 中的唤醒设置，并确认关机后网口灯仍供电。"
                                        : "人工执行 sudo ethtool " + n + " 查看 Wake-on 一行，并确认关机后网口灯仍供电。";
  // There is no default label, so a compiler that warns about unhandled enumerators can point here
  // when WakeReadFailure gains a value. The reason changes the words alone: the check below stays
  // a warning, since an unread state proves neither success nor failure.
  switch (w.readFailure) {
    case WakeReadFailure::NotOffered:
      title = n + " 的驱动不提供 Wake-on-LAN";
      action = "换用支持 WoL 的有线网卡或主板网口；虚拟网卡、多数无线网卡和部分 USB 网卡不支持 WoL。";
      break;
    case WakeReadFailure::NeedsPrivilege:
      title = n + " 的 WoL 状态需要 root 权限才能读取";
      action = "用 sudo 运行 netrouse。";
      break;
    case WakeReadFailure::NeedsAdministrator:
      title = n + " 的 WoL 设置未能读取：需要以管理员身份运行";
      action = "右键“Windows PowerShell”选择“以管理员身份运行”，再运行 netrouse。";
      break;
    case WakeReadFailure::VirtualSwitchHost:
      title = n + " 是 Hyper-V 虚拟交换机的主机网卡，未找到它绑定的物理网卡";
      action = "在 Hyper-V 管理器 → 虚拟交换机管理器 中查看外部交换机绑定的物理网卡；唤醒设置要在那块物理网卡上核对"
               "（设备管理器 → 网络适配器 → 该网卡 → 属性 → 电源管理/高级）。";
      break;
    case WakeReadFailure::Other:
      action = "人工执行 sudo ethtool " + n + " 查看 Wake-on 一行。";
      break;
    case WakeReadFailure::None:
      // Reached when no read failure was recorded, yet support or state is still unknown. Being
      // armed gives a more exact title and sends the reader to the one setting that is missing.
      if (w.armed) {
        title = n + " 已被 Windows armed，但驱动的 Wake on Magic Packet 设置未读到";
        action = "armed 只表示 Windows 允许它唤醒本机；到 " + deviceManagerPath(adviceAdapter(ifc), "高级") +
                 "，确认 Wake on Magic Packet 为已启用。";
      }
      break;
  }
  // The details are joined with a space, so "a" and "b c" read "a b c". Without any details a
  // fixed sentence takes their place, which keeps the evidence from being blank.
  r.checks.push_back({.id = id,
                      .status = CheckStatus::Warn,
                      .severity = CheckSeverity::Warning,
                      .title = title,
                      .evidence = w.details.empty() ? "没有读到任何唤醒设置。" : joinTexts(w.details, " "),
                      .action = action});
}

// The driver's shutdown-wake setting where it is off.
const WakeReport::DriverSetting* shutdownWakeOff(const WakeReport& w) {
  // Returns the first match in report order, or null when no shutdown-wake setting is known to be
  // off. The pointer leads into w.driverSettings and lives no longer than that vector. The test is
  // a comparison with false and not a negation: for an optional the two differ, since an empty one
  // does not equal false but would pass as !s.on.
  for (const auto& s : w.driverSettings) {
    if (s.role == DriverWakeRole::ShutdownWake && s.on == false) return &s;
  }
  return nullptr;
}

// Gives both the wording the driver shows and the raw keyword, so the reader can find the setting
// in Device Manager or in the registry. For S5WakeOnLan set to 0 the result is 驱动的“Shutdown
// Wake-On-Lan”=“Disabled”（S5WakeOnLan=0）.
std::string settingText(const WakeReport::DriverSetting& s) {
  return "驱动的“" + s.displayName + "”=“" + s.displayValue + "”（" + s.keyword + "=" + s.registryValue + "）";
}

// Who reported it, and for a Hyper-V host adapter whose card it is.
std::string sourceText(const WakeReport& w) {
  if (w.wokenThrough.empty()) return w.source;
  return w.source + "（Hyper-V 交换机绑定的物理网卡 " + w.wokenThrough + "）";
}

// Whether the card wakes the machine on a magic packet: one check.
void addSupportCheck(Report& r, const InterfaceReport& ifc, const std::string& id) {
  const std::string& n = ifc.name;
  const WakeReport& w = ifc.wake;
  const bool windows = windowsReport(r);
  // The driver's own setting decides; Windows arming the device cannot
  // turn a disabled or unsupported magic packet on.
  const std::string armedNote =
      w.armed ? "powercfg 虽把它列为 armed，但驱动不会因魔术包唤醒本机。" : "";
  // Both halves are needed for a verdict. Support yes with an unknown state, or a state of Enabled
  // with unknown support, is not known and ends in addUnconfirmedWake.
  const bool known = w.support == WakeSupport::Yes &&
                     (w.current == WakeState::Enabled || w.current == WakeState::Disabled);
  // The order of the branches is part of the verdict. The unsupported flag comes first because it
  // can stand beside support=yes, which would otherwise count as known. Distrust comes before the
  // state, so a doubtful Enabled does not pass and a doubtful Disabled does not fail. Whichever
  // path is taken adds exactly one check under id.
  if (w.magicPacketUnsupported) {
    r.checks.push_back({.id = id,
                        .status = CheckStatus::Fail,
                        .severity = CheckSeverity::Critical,
                        .title = n + " 的驱动不支持 magic packet 唤醒",
                        .evidence = sourceText(w) + " 报告 WakeOnMagicPacket 不受支持。" + armedNote,
                        .action = "更新网卡驱动，或换用支持 Wake on Magic Packet 的有线网卡；虚拟网卡和多数无线网卡"
                                  "不支持。"});
  } else if (known && !w.untrustedBecause.empty()) {
    // Microsoft: with "Allow the computer to turn off this device" off the
    // other power-management values are undefined; neither PASS nor FAIL.
    r.checks.push_back({.id = id,
                        .status = CheckStatus::Warn,
                        .severity = CheckSeverity::Warning,
                        .title = n + " 的唤醒设置不可信：没有允许计算机关闭此设备",
                        .evidence = w.untrustedBecause + "：此时 WakeOnMagicPacket 等电源管理值没有定义（" +
                                    sourceText(w) + " 报告 current=" + std::string(wakeStateWord(w.current)) + "）。",
                        .action = untrustedAdvice(adviceAdapter(ifc), w.untrustedBecause)});
  } else if (known && w.current == WakeState::Enabled) {
    // Magic packet on is not enough for a pass: with the driver's shutdown wake off the card stays
    // silent in S5, the very state the user wants to wake from. The return below keeps the passing
    // check from being added after this failure.
    if (const auto* off = shutdownWakeOff(w)) {
      r.checks.push_back({.id = id,
                          .status = CheckStatus::Fail,
                          .severity = CheckSeverity::Critical,
                          .title = n + " 已启用 magic packet，但关机后不会被唤醒",
                          .evidence = sourceText(w) + " 报告 support=yes、current=enabled；" + settingText(*off) +
                                      " 已关闭：网卡在关机（S5）时不响应魔术包。",
                          .action = driverPropertyAdvice(adviceAdapter(ifc), *off)});
      return;
    }
    r.checks.push_back({.id = id,
                        .status = CheckStatus::Pass,
                        .severity = CheckSeverity::Info,
                        .title = n + " 驱动支持且已启用 magic packet",
                        .evidence = sourceText(w) + " 报告 support=yes、current=enabled。"});
  } else if (known) {
    std::string action = "在操作系统网卡电源设置中启用 Wake on Magic Packet；Linux 可尝试 sudo ethtool -s " + n + " wol g。";
    // On Windows both obstacles go into one action. If the shutdown setting were left out, the
    // user would turn the magic packet on, run again and only then meet the failure of the branch
    // above.
    if (windows) {
      action = magicPacketAdvice(adviceAdapter(ifc), w.magicPacketProperty);
      if (const auto* off = shutdownWakeOff(w)) {
        action += " 另外" + settingText(*off) + " 也已关闭，关机后同样不会被唤醒：" +
                  driverPropertyAdvice(adviceAdapter(ifc), *off);
      }
    }
    r.checks.push_back({.id = id,
                        .status = CheckStatus::Fail,
                        .severity = CheckSeverity::Critical,
                        .title = n + " 支持 WoL 但当前未启用",
                        .evidence = sourceText(w) + " 报告 support=yes、current=disabled。" + armedNote,
                        .action = action});
  } else {
    // Takes whatever has no firm verdict; the wording is then chosen from readFailure and armed.
    addUnconfirmedWake(r, ifc, id);
  }
}

// The driver settings that bear on when the card wakes, beyond the magic
// packet: the link while off, and modern standby.
void addDriverSettingChecks(Report& r, const InterfaceReport& ifc, const std::string& p) {
  // One row of fixed texts per role. The strings are fragments that are glued to the interface
  // name, the setting text and the driver advice, so their leading spaces and closing punctuation
  // matter.
  struct RoleCheck {
    DriverWakeRole role;
    const char* idSuffix;
    CheckStatus status;
    CheckSeverity severity;
    const char* title;   // after the name
    const char* effect;  // after the setting
    const char* when;    // before the advice
  };
  // ShutdownWake has no row here because addSupportCheck already weighs it in the main verdict.
  // The link speed is Manual, as its effect depends on the switch port; modern standby is a
  // warning, as it leaves shutdown wake untouched.
  static const RoleCheck kChecks[] = {
      {DriverWakeRole::ShutdownLinkSpeed, "-shutdown-link", CheckStatus::Manual, CheckSeverity::Manual,
       " 关机后以较低速率重新协商链路",
       "：关机（S5）后网卡以该速率协商；交换机端口若固定速率或不提供该速率，关机后没有链路，也就收不到魔术包。",
       "关机后看交换机端口或网口灯是否仍有链路；没有链路时，"},
      {DriverWakeRole::ModernStandbyWake, "-modern-standby", CheckStatus::Warn, CheckSeverity::Warning,
       " 在现代待机时不会被魔术包唤醒", "：只影响现代待机（S0 低功耗空闲）；关机（S5）、休眠和 S3 睡眠不受此项影响。",
       "若要在现代待机时唤醒，"},
  };
  // The outer loop runs over the settings, so the checks follow the order of the report and not
  // that of the table. A setting not known to be off, or with a role outside the table, adds
  // nothing.
  for (const auto& s : ifc.wake.driverSettings) {
    if (s.on != false) continue;
    for (const RoleCheck& c : kChecks) {
      if (c.role != s.role) continue;
      r.checks.push_back({.id = p + c.idSuffix,
                          .status = c.status,
                          .severity = c.severity,
                          .title = ifc.name + c.title,
                          .evidence = settingText(s) + c.effect,
                          .action = c.when + driverPropertyAdvice(adviceAdapter(ifc), s)});
    }
  }
}

void addInterfaceChecks(Report& r, const InterfaceReport& ifc) {
  // The name stands unchanged in IDs and texts: spaces, case and all, so
  // that scripts can find an interface's checks by its exact name.
  const std::string& n = ifc.name;
  // The prefix of the interface's check IDs; "Ethernet 2" gives "wake-Ethernet 2-support". Scripts
  // match on these, so a change to the prefix or a suffix breaks them.
  const std::string p = "wake-" + n;
  addSupportCheck(r, ifc, p + "-support");
  addDriverSettingChecks(r, ifc, p);
  // An interface with only IPv6 addresses, such as fe80::1, lands here just like one without any
  // address.
  if (ipv4Addresses(ifc).empty()) {
    r.checks.push_back({.id = p + "-ipv4",
                        .status = CheckStatus::Warn,
                        .severity = CheckSeverity::Warning,
                        .title = n + " 没有 IPv4 地址",
                        .evidence = "WoL 广播通常需要明确的 IPv4 子网广播地址。",
                        .action = "确认 IP、掩码/前缀、DHCP 或静态地址配置。"});
  }
  // Must be tested before the empty gateway: an unread gateway is usually empty too, and the other
  // order would report it as missing.
  if (ifc.gatewayUnread) {
    // Not read is not none: "no gateway" would send the admin after a
    // routing problem that may not exist.
    r.checks.push_back({.id = p + "-gateway",
                        .status = CheckStatus::Warn,
                        .severity = CheckSeverity::Warning,
                        .title = n + " 的默认网关未能读取",
                        .evidence = *ifc.gatewayUnread,
                        .action = windowsReport(r) ? "人工核对默认网关：在 PowerShell 中运行 route print -4。"
                                                   : "人工核对默认网关：运行 ip route。"});
  } else if (ifc.gateway.empty()) {
    r.checks.push_back({.id = p + "-gateway",
                        .status = CheckStatus::Warn,
                        .severity = CheckSeverity::Warning,
                        .title = n + " 没有检测到默认网关",
                        .evidence = "同 VLAN 内的 WoL 仍可能工作，但跨网段通常需要 WoL relay/广播代理。",
                        .action = "核对路由、网关 ACL 以及是否允许 UDP 7/9 的定向广播。"});
  }
  // Goes by the detected flag, not by the ID, so a detected VLAN 0 raises no check.
  if (!ifc.vlan.detected) {
    r.checks.push_back({.id = p + "-vlan",
                        .status = CheckStatus::Manual,
                        .severity = CheckSeverity::Manual,
                        .title = n + " 的 VLAN ID 未能从本机确认",
                        .evidence = ifc.vlan.note,
                        .action = "到交换机查看该端口的 access/native VLAN；若跨 VLAN，确认 WoL relay/ACL。"});
  }
}

// What the firmware identity says, and that the menus stay unread.
std::string firmwareEvidence(const FirmwareReport& f) {
  // Vendor comes before version and blank parts are dropped, so a lone version "F12" from "dmi"
  // reads F12（来源 dmi）. The source by itself does not count as identity.
  std::vector<std::string> identity;
  for (const std::string* part : {&f.vendor, &f.version}) {
    if (!isBlank(*part)) identity.push_back(*part);
  }
  if (identity.empty()) return "未能读取固件识别信息（厂商、版本），系统也没有统一接口返回 BIOS 菜单状态。";
  return "已读取固件识别信息：" + joinTexts(identity, " ") + (f.source.empty() ? "" : "（来源 " + f.source + "）") +
         "，但系统没有统一接口返回 BIOS 菜单状态。";
}

// The BIOS advice: the maker's own settings where its WMI class named
// them, else the usual names.
std::string biosAction(const FirmwareReport& f) {
  // Wake and power-saving settings are gathered into one list in report order, with their values
  // as read. The values are not judged here; the sentence at the end says which kind should be on
  // and which off.
  std::vector<std::string> named;
  for (const auto& s : f.settings) {
    if (isWOLSpecificSetting(s.name) || isPowerSavingSetting(s.name)) named.push_back("“" + s.name + "”=" + s.value);
  }
  if (named.empty()) {
    return "进入 BIOS/UEFI：Wake on LAN/Resume by LAN/PCIe Wake=Enabled；ErP/Deep Sleep/Deep Power Off=Disabled；"
           "保存后完全关机再测试。";
  }
  const std::string maker = isBlank(f.vendor) ? "" : "（" + f.vendor + "）";
  return "进入 BIOS/UEFI" + maker + "，核对厂商 WMI 读到的设置：" + joinTexts(named, "，") +
         "；唤醒类应为开启，节能断电类（ErP/Deep Sleep）应为关闭；保存后完全关机再测试。";
}

}  // namespace

// Appends without clearing, so a second run on the same report needs its checks cleared first.
// systemChecks must hold a callable: an empty std::function throws std::bad_function_call when
// called, though the early return for unlisted interfaces comes before that point.
void addLocalChecks(Report& r, const SystemChecks& systemChecks) {
  if (r.interfaceListError) {
    // The one finding: every other check would only repeat it.
    r.checks.push_back({.id = "interfaces",
                        .status = CheckStatus::Fail,
                        .severity = CheckSeverity::Critical,
                        .title = "无法读取系统网卡",
                        .evidence = *r.interfaceListError,
                        .action = "确认程序有读取网络接口的权限。"});
    return;
  }
  // Pointers, not copies: they stay valid only while r.interfaces is neither resized nor replaced.
  std::vector<const InterfaceReport*> active;
  if (r.interfaces) {
    for (const auto& ifc : *r.interfaces) {
      if (ifc.isActive()) active.push_back(&ifc);
    }
  }
  if (!active.empty()) {
    r.checks.push_back({.id = "active-interface",
                        .status = CheckStatus::Pass,
                        .severity = CheckSeverity::Info,
                        .title = "已发现可用网卡",
                        .evidence = std::to_string(active.size()) + " 个接口处于 up 且有 MAC 地址。"});
  } else if (!r.interfaceFilter.empty() && (!r.interfaces || r.interfaces->empty())) {
    // --interface named none of them: say which there are.
    std::vector<std::string> names = r.enumeratedNames;
    // Sorts a copy, so the report keeps its own order. Strings compare by bytes: ASCII capitals
    // come before small letters, and Chinese names in UTF-8 after both.
    std::sort(names.begin(), names.end());
    r.checks.push_back({.id = "active-interface",
                        .status = CheckStatus::Fail,
                        .severity = CheckSeverity::Critical,
                        .title = "没有找到已启用的物理网卡",
                        .evidence = "没有名为 " + quoteText(r.interfaceFilter) + " 的接口（名称区分大小写）；" +
                                    (names.empty() ? "系统没有列出任何接口。" : "本机接口：" + joinTexts(names, "、") + "。"),
                        .action = "改用上面列出的接口名，或去掉 --interface。"});
  } else {
    // Also covers an interface that --interface did find but that is not active, for instance one
    // that is down. The list of names would not help there, since the name was right.
    r.checks.push_back({.id = "active-interface",
                        .status = CheckStatus::Fail,
                        .severity = CheckSeverity::Critical,
                        .title = "没有找到已启用的物理网卡",
                        .evidence = "未发现同时满足 up、非 loopback、有 MAC 地址的接口。",
                        .action = "接通网线/启用网卡，并用 --interface 指定正确接口。"});
  }
  // Has to finish before systemChecks, which gets the report as mutable and could invalidate the
  // pointers.
  for (const InterfaceReport* ifc : active) addInterfaceChecks(r, *ifc);
  systemChecks(r);
  // The three closing checks are added even when no interface is active, because no reading on
  // this machine can settle them. Only this first one draws on the report; the other two are fixed
  // text.
  r.checks.push_back({.id = "bios-wol",
                      .status = CheckStatus::Manual,
                      .severity = CheckSeverity::Manual,
                      .title = "BIOS/UEFI 的 WoL 开关需要人工确认",
                      .evidence = firmwareEvidence(r.firmware),
                      .action = biosAction(r.firmware)});
  r.checks.push_back({.id = "standby-power",
                      .status = CheckStatus::Manual,
                      .severity = CheckSeverity::Manual,
                      .title = "关机后的网卡待机供电需要人工确认",
                      .evidence = "软件可以看到开机状态，却不能替代断电后的物理观察。",
                      .action = "关机后观察 RJ45 Link/Act 灯；若完全熄灭，优先检查 BIOS ErP、主板待机电源、"
                                "扩展卡供电。"});
  r.checks.push_back({.id = "switch-broadcast",
                      .status = CheckStatus::Manual,
                      .severity = CheckSeverity::Manual,
                      .title = "交换机与路由器的广播转发需要人工确认",
                      .evidence = "WoL 魔术包通常发往目标 VLAN 的广播地址，普通路由器不会默认转发二层广播。",
                      .action = "确认源 IP/VLAN、目标端口所属 VLAN、UDP 7/9 ACL、directed broadcast/relay，"
                                "以及交换机端口没有 802.1X/安全策略阻断。"});
}

}  // namespace netrouse
