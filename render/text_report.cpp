#include "render/text_report.h"

#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

// The value unchanged, or the fallback when it is empty or blank.
const std::string& orElse(const std::string& value, const std::string& fallback) {
  return isBlank(value) ? fallback : value;
}

const std::string kUnknown = "未知";
const std::string kUnknownVersion = "未知版本";
const std::string kNone = "无";
const std::string kNotDetected = "未检测到";
const std::string kNotGiven = "未提供";

std::string joinOr(const std::vector<std::string>& items, const std::string& fallback) {
  return items.empty() ? fallback : joinTexts(items, " ");
}

// The lines of the report, one section at a time.
class Lines {
 public:
  void operator()(const std::string& text) {
    text_ += text;
    text_ += '\n';
  }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

void formatLinux(const LinuxReport& l, Lines& line) {
  std::vector<std::string> memSleep;
  for (const auto& m : l.MemSleep) memSleep.push_back(m == l.MemSleepDefault ? "[" + m + "]" : m);
  std::string tlp = "未安装";
  if (l.TLP.Installed) {
    tlp = "WOL_DISABLE=" + l.TLP.WOLDisable + "（" + (l.TLP.Source == "default" ? "默认值" : l.TLP.Source) + "）";
  }
  line("Linux: 发行版=" + orElse(l.Distribution, kUnknown) + " 睡眠状态=" + joinOr(l.SleepStates, kUnknown) +
       " mem_sleep=" + joinOr(memSleep, kUnknown) + " TLP=" + tlp);
  for (const auto& i : l.Interfaces) {
    std::string now = i.WakeEnabled.empty() ? "未知（" + orElse(i.WakeError, kUnknown) + "）" : i.WakeEnabled;
    std::string boot(nextBootWord(i.NextBoot));
    if (i.Decider && *i.Decider < i.Owners.size()) boot += "（" + ownerText(i.Owners[*i.Decider]) + "）";
    line("  " + i.Name + ": 当前 Wake-on=" + now + " 支持=" + orElse(i.WakeSupported, kUnknown) +
         " 重启后=" + boot + " 设备唤醒=" + orElse(i.DeviceWakeup, kNone) +
         " 出厂 MAC=" + orElse(i.PermanentMAC, kUnknown));
    for (const auto& o : i.Owners) {
      line("      配置: " + ownerText(o) + " -> " + std::string(bootWakeWord(o.Effect)) +
           (o.Note.empty() ? "" : "（" + o.Note + "）"));
    }
  }
  for (const auto& n : l.Notes) line("  Linux 说明: " + n);
}

void formatHost(const Report& r, Lines& line) {
  line("Netrouse - 远程开机诊断");
  line("主机: " + r.Host.Hostname + " | 系统: " + r.Host.OS + "/" + r.Host.Arch +
       " | 内核: " + orElse(r.Host.Kernel, kUnknown));
  if (!r.Host.Edition.empty() || !r.Host.Build.empty()) {
    line("Windows: " + orElse(r.Host.Edition, kUnknownVersion) +
         " version=" + orElse(r.Windows.Version, kUnknown) +
         " build=" + orElse(r.Host.Build, kUnknown));
  }
}

void formatInterface(const InterfaceReport& i, Lines& line) {
  line("  - " + i.Name + " [" + joinTexts(i.Flags, ",") + "] MAC=" +
       orElse(i.HardwareAddr, kNone) + " MTU=" + std::to_string(i.MTU));
  if (i.Addresses) {
    for (const auto& a : *i.Addresses) {
      line("      IP=" + a.Address + "  网段=" + orElse(a.Network, kUnknown) +
           "  广播=" + orElse(a.Broadcast, kUnknown));
    }
  }
  line("      网关=" + orElse(i.Gateway, kNotDetected));
  line("      VLAN=" + formatVLAN(i.VLAN));
  line("      WoL support=" + std::string(supportWord(i.Wake.Support)) +
       " current=" + std::string(wakeStateWord(i.Wake.Current)) +
       " source=" + orElse(i.Wake.Source, kUnknown));
  for (const auto& d : i.Wake.Details) line("      说明: " + d);
}

void formatInterfaces(const Report& r, Lines& line) {
  if (!r.Interfaces || r.Interfaces->empty()) {
    line("网卡: 没有匹配到接口");
    return;
  }
  line("网卡与地址:");
  for (const auto& i : *r.Interfaces) formatInterface(i, line);
}

void formatFirmware(const FirmwareReport& f, Lines& line) {
  line("固件: vendor=" + orElse(f.Vendor, kUnknown) + " version=" + orElse(f.Version, kUnknown) +
       " date=" + orElse(f.ReleaseDate, kUnknown) + " boot=" + orElse(f.BootMode, kUnknown) +
       " source=" + orElse(f.Source, kUnknown));
  if (f.WOLSetting != "not-readable") line("  固件 WoL 汇总: " + f.WOLSetting);
  for (const auto& s : f.Settings) {
    line("  BIOS 设置: " + s.Name + "=" + orElse(s.Value, kUnknown) + " status=" + s.Status +
         " source=" + s.Source + " confidence=" + s.Confidence);
  }
  if (f.Notes) {
    for (const auto& n : *f.Notes) line("  固件说明: " + n);
  }
}

void formatWindows(const WindowsReport& w, Lines& line) {
  if (!w.FastStartup.empty()) {
    line("Windows 电源: 快速启动=" + w.FastStartup + " SecureBoot=" +
         orElse(w.SecureBoot, kUnknown));
  }
  if (!w.WakeProgrammable.empty()) {
    line("  powercfg 可编程唤醒设备: " + joinTexts(w.WakeProgrammable, " | "));
  }
  if (!w.WakeArmed.empty()) line("  powercfg 当前 armed 设备: " + joinTexts(w.WakeArmed, " | "));
}

void formatTarget(const TargetReport& t, Lines& line) {
  line("");
  line("目标:");
  line("  MAC=" + orElse(t.MAC, kUnknown) + " (" + orElse(t.MACSource, kUnknown) +
       ")  IP=" + orElse(t.IP, kNotGiven) +
       "  VLAN=" + (t.VLANID ? std::to_string(*t.VLANID) : kNotGiven));
  line("  接口=" + orElse(t.SelectedInterface, kUnknown) +
       "  邻居 MAC=" + orElse(t.NeighborMAC, kNotDetected) +
       " 状态=" + orElse(t.NeighborState, kUnknown) +
       "  广播=" + orElse(t.SuggestedBroadcast, kUnknown));
  if (t.SendStatus) line("  发送=" + toUpper(statusWord(*t.SendStatus)) + ": " + t.SendMessage);
}

void formatChecks(const std::vector<Check>& checks, Lines& line) {
  line("诊断结论:");
  int fail = 0, warn = 0, manual = 0, pass = 0;
  for (const auto& c : checks) {
    line("  [" + toUpper(statusWord(c.Status)) + "] " + c.Title + ": " + c.Evidence);
    if (!c.Action.empty()) line("       建议: " + c.Action);
    // Info, the fifth status, is listed but counted nowhere.
    fail += c.Status == CheckStatus::Fail;
    warn += c.Status == CheckStatus::Warn;
    manual += c.Status == CheckStatus::Manual;
    pass += c.Status == CheckStatus::Pass;
  }
  line("");
  line("统计: FAIL=" + std::to_string(fail) + " WARN=" + std::to_string(warn) +
       " MANUAL=" + std::to_string(manual) + " PASS=" + std::to_string(pass));
}

}  // namespace

std::string formatVLAN(const VLANReport& v) {
  if (!v.ID) return "未知（" + v.Note + "）";
  std::string out = std::to_string(*v.ID);
  if (!v.Parent.empty()) out += " parent=" + v.Parent;
  return out + " [" + v.Source + "]";
}

std::string formatReport(const Report& r) {
  Lines line;
  formatHost(r, line);
  line("");
  formatInterfaces(r, line);
  line("");
  formatFirmware(r.Firmware, line);
  formatWindows(r.Windows, line);
  if (r.Linux) formatLinux(*r.Linux, line);
  if (r.Target) formatTarget(*r.Target, line);
  line("");
  formatChecks(r.Checks, line);
  return line.take();
}

void printReport(const Report& report, const std::function<void(std::string_view)>& write) {
  const std::string text = formatReport(report);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start) + 1;
    write(std::string_view(text).substr(start, end - start));
    start = end;
  }
}

}  // namespace netrouse
