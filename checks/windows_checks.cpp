/*
 * Turns the Windows inventory, the adapter rows and the vendor BIOS settings of a report into
 * checks. addWindowsChecks runs five steps that share nothing but the Report: they read its
 * collected data and append to its checks, and none reads what another has added. The two adapter
 * steps complement each other, one going from the interfaces to their rows, the other looking for
 * physical rows that no interface shows. Data that was not collected mostly gives no check; a
 * missing edition is the exception and is itself reported.
 */
#include "checks/windows_checks.h"

#include "checks/windows_advice.h"
#include "report/queries.h"
#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

// An empty edition is taken as the sign that the inventory failed, and the collector's notes
// become the evidence. The early return ends only this step: the others still run on whatever was
// collected.
void addIdentity(Report& r) {
  const WindowsReport& w = r.windows;
  if (w.edition.empty()) {
    r.checks.push_back({.id = "windows-inventory",
                        .status = CheckStatus::Warn,
                        .severity = CheckSeverity::Warning,
                        .title = "Windows PowerShell 清单不完整",
                        .evidence = joinTexts(w.notes, " "),
                        .action = "用管理员 PowerShell 运行 netrouse.exe，并确认 Windows Management "
                                  "Instrumentation 服务正常。"});
    return;
  }
  const std::string evidence = w.edition + " version=" + w.version + " build=" + w.build;
  // Lowered for the search only; the evidence keeps the original spelling. "Microsoft WINDOWS 10
  // Enterprise" passes, while "Microsoft Windows Server 2022 Standard" contains neither text and
  // gets the warning.
  const std::string edition = toLower(w.edition);
  if (edition.find("windows 10") != std::string::npos ||
      edition.find("windows 11") != std::string::npos) {
    r.checks.push_back({.id = "windows-version",
                        .status = CheckStatus::Pass,
                        .severity = CheckSeverity::Info,
                        .title = "Windows 10/11 版本已识别",
                        .evidence = evidence});
  } else {
    r.checks.push_back({.id = "windows-version",
                        .status = CheckStatus::Warn,
                        .severity = CheckSeverity::Warning,
                        .title = "当前不是已验证的 Windows 10/11 标识",
                        .evidence = evidence,
                        .action = "Windows 版本较旧或厂商定制过深时，需按实际网卡驱动页面人工核对。"});
  }
}

void addPowerState(Report& r) {
  const WindowsReport& w = r.windows;
  // Empty and "unknown", in any case, both mean that the state could not be read, so no check is
  // made rather than a misleading one.
  if (!w.secureBoot.empty() && toLower(w.secureBoot) != "unknown") {
    r.checks.push_back({.id = "secure-boot",
                        .status = CheckStatus::Info,
                        .severity = CheckSeverity::Info,
                        .title = "Secure Boot 状态已读取",
                        .evidence = w.secureBoot + "（Secure Boot 本身不决定 WoL 是否可用）"});
  }
  if (!w.fastStartup.empty() && toLower(w.fastStartup) != "unknown") {
    // Any other known value counts as off: the check becomes informational and carries no action.
    const bool enabled = equalFold(w.fastStartup, "enabled");
    // The severity stays manual whether or not it is on.
    r.checks.push_back(
        {.id = "fast-startup",
         .status = enabled ? CheckStatus::Manual : CheckStatus::Info,
         .severity = CheckSeverity::Manual,
         .title = "Windows 快速启动状态",
         .evidence = "HiberbootEnabled=" + w.fastStartup,
         .action = enabled ? fastStartupAdvice() : ""});
  }
  if (!w.sleepStates.empty()) {
    r.checks.push_back({.id = "sleep-states",
                        .status = CheckStatus::Info,
                        .severity = CheckSeverity::Info,
                        .title = "Windows 电源睡眠状态已采集",
                        .evidence = joinTexts(w.sleepStates, " | "),
                        .action = "WoL 是否支持 S3/S4/S5 取决于主板、网卡和驱动；以关机后 Link 灯及实测为准。"});
  }
}

void addAdapterChecks(Report& r) {
  // A report without an interface list gives no checks here; addHiddenPhysicalChecks still looks
  // at the adapter rows in that case.
  if (!r.interfaces) return;
  const WindowsReport& w = r.windows;
  // Appending to r.checks inside the loop is fine, because the loop walks another member of the
  // report.
  for (const auto& ifc : *r.interfaces) {
    const WindowsAdapterReport* row = findAdapterRow(w, ifc.name);
    // An interface that Windows has no row for is skipped whole, its powercfg checks included,
    // since there is no description to look for.
    if (!row) continue;
    const std::string& n = ifc.name;  // unchanged in the IDs, like the local checks
    // Only an explicit "false" warns; an empty value is no verdict. The powercfg checks below
    // follow either way.
    if (equalFold(row->physical, "false")) {
      r.checks.push_back({.id = "physical-" + n,
                          .status = CheckStatus::Warn,
                          .severity = CheckSeverity::Warning,
                          .title = n + " 被 Windows 标记为非物理接口",
                          .evidence = row->description + " / HardwareInterface=False",
                          .action = "使用主板集成有线网卡或明确支持关机 WoL 的 PCIe 网卡，不要对 "
                                    "Hyper-V/VMware 虚拟网卡发包。"});
    }
    // powercfg lists devices by their description rather than by the connection name, so both are
    // tried.
    const std::vector<std::string> keys = {n, row->description};
    const std::string programmable = matchingLine(w.wakeProgrammable, keys);
    // There are three outcomes. A match passes, and a list without a match warns. An empty list
    // says nothing, because it does not tell "no device" from "not read".
    if (!programmable.empty()) {
      r.checks.push_back({.id = "powercfg-programmable-" + n,
                          .status = CheckStatus::Pass,
                          .severity = CheckSeverity::Info,
                          .title = n + " 出现在 Windows 可编程唤醒设备列表",
                          .evidence = programmable});
    } else if (!w.wakeProgrammable.empty()) {
      r.checks.push_back({.id = "powercfg-programmable-" + n,
                          .status = CheckStatus::Warn,
                          .severity = CheckSeverity::Warning,
                          .title = n + " 未出现在 powercfg wake_programmable 列表",
                          .evidence = "Windows 没有将该接口列为可编程唤醒设备；虚拟网卡或驱动能力不足时常见。",
                          .action = "更新有线 NIC 驱动并在设备管理器中检查“允许此设备唤醒计算机”。"});
    }
    // Being able to wake and being armed to do so are separate: a card can pass the check above
    // and still warn here, which is why the action here is to arm it.
    const std::string armed = matchingLine(w.wakeArmed, keys);
    if (!armed.empty()) {
      r.checks.push_back({.id = "powercfg-armed-" + n,
                          .status = CheckStatus::Pass,
                          .severity = CheckSeverity::Info,
                          .title = n + " 当前已被 Windows armed",
                          .evidence = armed});
    } else if (!w.wakeArmed.empty()) {
      r.checks.push_back({.id = "powercfg-armed-" + n,
                          .status = CheckStatus::Warn,
                          .severity = CheckSeverity::Warning,
                          .title = n + " 当前未被 Windows armed",
                          .evidence = "powercfg /devicequery wake_armed 没有匹配该接口。",
                          .action = armedAdvice(row->description.empty() ? n : row->description)});
    }
  }
}

// A physical adapter the interface enumeration does not list: bound to a
// Hyper-V external switch, it has no IP protocol, yet it is the card that
// must wake the machine.
void addHiddenPhysicalChecks(Report& r) {
  // Tells whether a row's name is already accounted for, ignoring case. It looks in three places,
  // each of which can hold a name that the others lack.
  auto listed = [&](const std::string& name) {
    // Judged already as the card behind a Hyper-V host adapter.
    if (r.interfaces) {
      for (const auto& ifc : *r.interfaces) {
        if (equalFold(ifc.wake.wokenThrough, name)) return true;
      }
    }
    // These names include interfaces that --interface left out of r.interfaces; without them such
    // a card would be reported as hidden.
    for (const auto& n : r.enumeratedNames) {
      if (equalFold(n, name)) return true;
    }
    if (r.interfaces) {
      for (const auto& ifc : *r.interfaces) {
        if (equalFold(ifc.name, name)) return true;
      }
    }
    return false;
  };
  for (const auto& row : r.windows.adapters) {
    // Here only an explicit "true" counts, so a row with an unknown kind is passed over by both
    // adapter steps. A row without a name could be neither compared nor given an ID.
    if (!equalFold(row.physical, "true") || row.name.empty() || listed(row.name)) continue;
    // A card removed from the machine stays in the list as Not Present:
    // there is nothing to wake through it.
    if (equalFold(row.status, "Not Present")) continue;
    if (equalFold(row.status, "Disabled")) {
      // Disabled, not hidden behind a switch: no driver runs, so Windows
      // cannot prepare it to wake the machine.
      r.checks.push_back(
          {.id = "disabled-physical-" + row.name,
           .status = CheckStatus::Warn,
           .severity = CheckSeverity::Warning,
           .title = row.name + " 是物理网卡，但在 Windows 中已禁用",
           .evidence = row.description + " / Status=Disabled：已禁用的网卡不在系统网络接口列表中，Windows 不会为它"
                                         "准备唤醒。",
           .action = "要用这块网卡唤醒本机，先在“控制面板 > 网络和 Internet > 网络连接”中启用它，再运行本工具核对。"});
      continue;
    }
    // What is left has any other status, an empty one included, so an unread status is reported as
    // hidden too.
    r.checks.push_back(
        {.id = "hidden-physical-" + row.name,
         .status = CheckStatus::Warn,
         .severity = CheckSeverity::Warning,
         .title = row.name + " 是物理网卡，但不在系统网络接口列表中",
         .evidence = row.description + " / HardwareInterface=True：没有绑定 IP 协议（例如已绑定到 Hyper-V "
                                       "外部虚拟交换机），本报告不逐接口判断它的唤醒设置。",
         .action = "它的唤醒设置见 Windows 网卡列表（JSON 的 windows.adapters）和设备管理器 > 网卡 > "
                   "电源管理/高级；魔术包要由这块物理网卡接收，请在这里核对 Wake on Magic Packet。"});
  }
}

// The verdict on one vendor setting: a title and action for its
// "enabled" and its "disabled" state, and which of the two is the good one.
struct SettingRule {
  const char* enabledTitle;
  const char* disabledTitle;
  // Decides which state passes: false for power saving, which must be off, and true for wake
  // settings, which must be on.
  bool enabledIsGood;
};

void addBIOSSettingChecks(Report& r) {
  static const SettingRule kPowerSaving{
      "厂商 BIOS WMI 报告节能断电策略已启用", "厂商 BIOS WMI 报告节能断电策略已关闭", false};
  static const SettingRule kWake{
      "厂商 BIOS WMI 报告 WoL 相关设置已启用", "厂商 BIOS WMI 报告 WoL 相关设置已禁用", true};
  for (const auto& s : r.firmware.settings) {
    // A power-saving setting is judged as such even if its name also
    // reads like a wake setting.
    const SettingRule* rule = isPowerSavingSetting(s.name)   ? &kPowerSaving
                              : isWOLSpecificSetting(s.name) ? &kWake
                                                             : nullptr;
    // The status is compared exactly, so it must arrive in lower case. Any other status, or a name
    // that fits neither rule, gives no check.
    if (!rule || (s.status != "enabled" && s.status != "disabled")) continue;
    const bool enabled = s.status == "enabled";
    // "Deep Sleep" enabled gives true == false, a failure; "ErP Wake Control" disabled gives false
    // == false, a pass.
    const bool good = enabled == rule->enabledIsGood;
    // IDs can repeat: "Wake on LAN" and "wake-on-lan" both end in wake-on-lan and each adds its
    // own check. On a failure, enabledIsGood also tells the advice which state to ask for.
    r.checks.push_back({.id = "bios-setting-" + safeCheckID(s.name),
                        .status = good ? CheckStatus::Pass : CheckStatus::Fail,
                        .severity = good ? CheckSeverity::Info : CheckSeverity::Critical,
                        .title = enabled ? rule->enabledTitle : rule->disabledTitle,
                        .evidence = s.name + "=" + s.value + "（" + s.source + "）",
                        .action = good ? "" : biosSettingAdvice(s, rule->enabledIsGood)});
  }
}

}  // namespace

// Keeps ASCII letters and digits and puts one hyphen for each run of anything else. "  ErP
// Ready!!  " is trimmed and lowered to "erp  ready!!", becomes "erp-ready-" in the loop, and ends
// as "erp-ready".
std::string safeCheckID(std::string_view text) {
  const std::string lower = toLower(trimSpace(text));
  std::string out;
  // The index moves by the width of the decoded character, so a multi-byte character is taken as a
  // whole. The loop relies on that width never being 0.
  for (std::size_t i = 0; i < lower.size();) {
    const Utf8Char c = decodeUtf8(lower, i);
    i += c.width;
    // Only ASCII passes this test, so the cast to char below loses nothing.
    if (c.valid && ((c.code >= 'a' && c.code <= 'z') || (c.code >= '0' && c.code <= '9'))) {
      out += static_cast<char>(c.code);
    } else if (out.empty() || out.back() != '-') {
      out += '-';
    }
  }
  // Runs are already single, so at most one hyphen has to go at either end. If only hyphens are
  // left, as for "唤醒", the ID would be empty and "unknown" takes its place.
  const auto first = out.find_first_not_of('-');
  if (first == std::string::npos) return "unknown";
  return out.substr(first, out.find_last_not_of('-') - first + 1);
}

// The order of these calls is the order of the checks in the report, and the tests compare it.
void addWindowsChecks(Report& report) {
  addIdentity(report);
  addPowerState(report);
  addAdapterChecks(report);
  addHiddenPhysicalChecks(report);
  addBIOSSettingChecks(report);
}

}  // namespace netrouse
