#include "checks/windows_checks.h"

#include "util/text.h"
#include "util/unicode.h"
#include "report/queries.h"

namespace netrouse {
namespace {

void addIdentity(Report& r) {
  const WindowsReport& w = r.Windows;
  if (w.Edition.empty()) {
    r.Checks.push_back({.ID = "windows-inventory",
                        .Status = CheckStatus::Warn,
                        .Severity = CheckSeverity::Warning,
                        .Title = "Windows PowerShell 清单不完整",
                        .Evidence = joinTexts(w.Notes, " "),
                        .Action = "用管理员 PowerShell 运行 netrouse.exe，并确认 Windows Management "
                                  "Instrumentation 服务正常。"});
    return;
  }
  const std::string evidence = w.Edition + " version=" + w.Version + " build=" + w.Build;
  const std::string edition = toLower(w.Edition);
  if (edition.find("windows 10") != std::string::npos ||
      edition.find("windows 11") != std::string::npos) {
    r.Checks.push_back({.ID = "windows-version",
                        .Status = CheckStatus::Pass,
                        .Severity = CheckSeverity::Info,
                        .Title = "Windows 10/11 版本已识别",
                        .Evidence = evidence});
  } else {
    r.Checks.push_back({.ID = "windows-version",
                        .Status = CheckStatus::Warn,
                        .Severity = CheckSeverity::Warning,
                        .Title = "当前不是已验证的 Windows 10/11 标识",
                        .Evidence = evidence,
                        .Action = "Windows 版本较旧或厂商定制过深时，需按实际网卡驱动页面人工核对。"});
  }
}

void addPowerState(Report& r) {
  const WindowsReport& w = r.Windows;
  if (!w.SecureBoot.empty() && toLower(w.SecureBoot) != "unknown") {
    r.Checks.push_back({.ID = "secure-boot",
                        .Status = CheckStatus::Info,
                        .Severity = CheckSeverity::Info,
                        .Title = "Secure Boot 状态已读取",
                        .Evidence = w.SecureBoot + "（Secure Boot 本身不决定 WoL 是否可用）"});
  }
  if (!w.FastStartup.empty() && toLower(w.FastStartup) != "unknown") {
    const bool enabled = equalFold(w.FastStartup, "enabled");
    // The severity stays manual whether or not it is on.
    r.Checks.push_back(
        {.ID = "fast-startup",
         .Status = enabled ? CheckStatus::Manual : CheckStatus::Info,
         .Severity = CheckSeverity::Manual,
         .Title = "Windows 快速启动状态",
         .Evidence = "HiberbootEnabled=" + w.FastStartup,
         .Action = enabled ? "若测试的是 S5 完全关机 WoL，建议先在电源选项中关闭快速启动，再执行关机测试；"
                             "不同主板/驱动对混合关机的 WoL 行为不同。"
                           : ""});
  }
  if (!w.SleepStates.empty()) {
    r.Checks.push_back({.ID = "sleep-states",
                        .Status = CheckStatus::Info,
                        .Severity = CheckSeverity::Info,
                        .Title = "Windows 电源睡眠状态已采集",
                        .Evidence = joinTexts(w.SleepStates, " | "),
                        .Action = "WoL 是否支持 S3/S4/S5 取决于主板、网卡和驱动；以关机后 Link 灯及实测为准。"});
  }
}

void addAdapterChecks(Report& r) {
  if (!r.Interfaces) return;
  const WindowsReport& w = r.Windows;
  for (const auto& ifc : *r.Interfaces) {
    const WindowsAdapterReport* row = findAdapterRow(w, ifc.Name);
    if (!row) continue;
    const std::string& n = ifc.Name;  // unchanged in the IDs, like the local checks
    if (equalFold(row->Physical, "false")) {
      r.Checks.push_back({.ID = "physical-" + n,
                          .Status = CheckStatus::Warn,
                          .Severity = CheckSeverity::Warning,
                          .Title = n + " 被 Windows 标记为非物理接口",
                          .Evidence = row->Description + " / HardwareInterface=False",
                          .Action = "使用主板集成有线网卡或明确支持关机 WoL 的 PCIe 网卡，不要对 "
                                    "Hyper-V/VMware 虚拟网卡发包。"});
    }
    const std::vector<std::string> keys = {n, row->Description};
    const std::string programmable = matchingLine(w.WakeProgrammable, keys);
    if (!programmable.empty()) {
      r.Checks.push_back({.ID = "powercfg-programmable-" + n,
                          .Status = CheckStatus::Pass,
                          .Severity = CheckSeverity::Info,
                          .Title = n + " 出现在 Windows 可编程唤醒设备列表",
                          .Evidence = programmable});
    } else if (!w.WakeProgrammable.empty()) {
      r.Checks.push_back({.ID = "powercfg-programmable-" + n,
                          .Status = CheckStatus::Warn,
                          .Severity = CheckSeverity::Warning,
                          .Title = n + " 未出现在 powercfg wake_programmable 列表",
                          .Evidence = "Windows 没有将该接口列为可编程唤醒设备；虚拟网卡或驱动能力不足时常见。",
                          .Action = "更新有线 NIC 驱动并在设备管理器中检查“允许此设备唤醒计算机”。"});
    }
    const std::string armed = matchingLine(w.WakeArmed, keys);
    if (!armed.empty()) {
      r.Checks.push_back({.ID = "powercfg-armed-" + n,
                          .Status = CheckStatus::Pass,
                          .Severity = CheckSeverity::Info,
                          .Title = n + " 当前已被 Windows armed",
                          .Evidence = armed});
    } else if (!w.WakeArmed.empty()) {
      r.Checks.push_back({.ID = "powercfg-armed-" + n,
                          .Status = CheckStatus::Warn,
                          .Severity = CheckSeverity::Warning,
                          .Title = n + " 当前未被 Windows armed",
                          .Evidence = "powercfg /devicequery wake_armed 没有匹配该接口。",
                          .Action = "设备管理器 > 网卡 > 电源管理：勾选“允许此设备唤醒计算机”和“只允许魔术封包"
                                    "唤醒”。"});
    }
  }
}

// A physical adapter the interface enumeration does not list: bound to a
// Hyper-V external switch, it has no IP protocol, yet it is the card that
// must wake the machine.
void addHiddenPhysicalChecks(Report& r) {
  auto listed = [&](const std::string& name) {
    for (const auto& n : r.EnumeratedNames) {
      if (equalFold(n, name)) return true;
    }
    if (r.Interfaces) {
      for (const auto& ifc : *r.Interfaces) {
        if (equalFold(ifc.Name, name)) return true;
      }
    }
    return false;
  };
  for (const auto& row : r.Windows.Adapters) {
    if (!equalFold(row.Physical, "true") || row.Name.empty() || listed(row.Name)) continue;
    r.Checks.push_back(
        {.ID = "hidden-physical-" + row.Name,
         .Status = CheckStatus::Warn,
         .Severity = CheckSeverity::Warning,
         .Title = row.Name + " 是物理网卡，但不在系统网络接口列表中",
         .Evidence = row.Description + " / HardwareInterface=True：没有绑定 IP 协议（例如已绑定到 Hyper-V "
                                       "外部虚拟交换机），本报告不逐接口判断它的唤醒设置。",
         .Action = "它的唤醒设置见 Windows 网卡列表（JSON 的 windows.adapters）和设备管理器 > 网卡 > "
                   "电源管理/高级；魔术包要由这块物理网卡接收，请在这里核对 Wake on Magic Packet。"});
  }
}

// The verdict on one vendor setting: a title and action for its
// "enabled" and its "disabled" state, and which of the two is the good one.
struct SettingRule {
  const char* enabledTitle;
  const char* disabledTitle;
  bool enabledIsGood;
  const char* badAction;
};

void addBIOSSettingChecks(Report& r) {
  static const SettingRule kPowerSaving{
      "厂商 BIOS WMI 报告节能断电策略已启用", "厂商 BIOS WMI 报告节能断电策略已关闭", false,
      "若要使用关机 WoL，进入 BIOS/UEFI 关闭 ErP/Deep Sleep/Deep Power Off；具体语义以主板手册为准。"};
  static const SettingRule kWake{
      "厂商 BIOS WMI 报告 WoL 相关设置已启用", "厂商 BIOS WMI 报告 WoL 相关设置已禁用", true,
      "进入 BIOS/UEFI 将该项改为 Enabled；不同厂商可能称为 Wake on LAN、Wake on PME、Resume by "
      "LAN 或 PCIe Wake。"};
  for (const auto& s : r.Firmware.Settings) {
    // A power-saving setting is judged as such even if its name also
    // reads like a wake setting.
    const SettingRule* rule = isPowerSavingSetting(s.Name)   ? &kPowerSaving
                              : isWOLSpecificSetting(s.Name) ? &kWake
                                                             : nullptr;
    if (!rule || (s.Status != "enabled" && s.Status != "disabled")) continue;
    const bool enabled = s.Status == "enabled";
    const bool good = enabled == rule->enabledIsGood;
    r.Checks.push_back({.ID = "bios-setting-" + safeCheckID(s.Name),
                        .Status = good ? CheckStatus::Pass : CheckStatus::Fail,
                        .Severity = good ? CheckSeverity::Info : CheckSeverity::Critical,
                        .Title = enabled ? rule->enabledTitle : rule->disabledTitle,
                        .Evidence = s.Name + "=" + s.Value + "（" + s.Source + "）",
                        .Action = good ? "" : rule->badAction});
  }
}

}  // namespace

std::string safeCheckID(std::string_view text) {
  const std::string lower = toLower(trimSpace(text));
  std::string out;
  for (std::size_t i = 0; i < lower.size();) {
    const Utf8Char c = decodeUtf8(lower, i);
    i += c.width;
    if (c.valid && ((c.code >= 'a' && c.code <= 'z') || (c.code >= '0' && c.code <= '9'))) {
      out += static_cast<char>(c.code);
    } else if (out.empty() || out.back() != '-') {
      out += '-';
    }
  }
  const auto first = out.find_first_not_of('-');
  if (first == std::string::npos) return "unknown";
  return out.substr(first, out.find_last_not_of('-') - first + 1);
}

void addWindowsChecks(Report& report) {
  addIdentity(report);
  addPowerState(report);
  addAdapterChecks(report);
  addHiddenPhysicalChecks(report);
  addBIOSSettingChecks(report);
}

}  // namespace netrouse
