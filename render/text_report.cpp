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
  for (const auto& m : l.memSleep) memSleep.push_back(m == l.memSleepDefault ? "[" + m + "]" : m);
  std::string tlp = "未安装";
  if (l.tlp.installed) {
    tlp = "WOL_DISABLE=" + l.tlp.wolDisable + "（" + (l.tlp.source == "default" ? "默认值" : l.tlp.source) + "）";
  }
  line("Linux: 发行版=" + orElse(l.distribution, kUnknown) + " 睡眠状态=" + joinOr(l.sleepStates, kUnknown) +
       " mem_sleep=" + joinOr(memSleep, kUnknown) + " TLP=" + tlp);
  for (const auto& i : l.interfaces) {
    std::string now = i.wakeEnabled.empty() ? "未知（" + orElse(i.wakeError, kUnknown) + "）" : i.wakeEnabled;
    std::string boot(nextBootWord(i.nextBoot));
    if (i.decider && *i.decider < i.owners.size()) boot += "（" + ownerText(i.owners[*i.decider]) + "）";
    line("  " + i.name + ": 当前 Wake-on=" + now + " 支持=" + orElse(i.wakeSupported, kUnknown) +
         " 重启后=" + boot + " 设备唤醒=" + orElse(i.deviceWakeup, kNone) +
         " 出厂 MAC=" + orElse(i.permanentMAC, kUnknown));
    for (const auto& o : i.owners) {
      line("      配置: " + ownerText(o) + " -> " + std::string(bootWakeWord(o.effect)) +
           (o.note.empty() ? "" : "（" + o.note + "）"));
    }
  }
  for (const auto& n : l.notes) line("  Linux 说明: " + n);
}

void formatHost(const Report& r, Lines& line) {
  line("Netrouse - 远程开机诊断");
  line("主机: " + r.host.hostname + " | 系统: " + r.host.os + "/" + r.host.arch +
       " | 内核: " + orElse(r.host.kernel, kUnknown));
  if (!r.host.edition.empty() || !r.host.build.empty()) {
    line("Windows: " + orElse(r.host.edition, kUnknownVersion) +
         " version=" + orElse(r.windows.version, kUnknown) +
         " build=" + orElse(r.host.build, kUnknown));
  }
}

void formatInterface(const InterfaceReport& i, Lines& line) {
  line("  - " + i.name + " [" + joinTexts(i.flags, ",") + "] MAC=" +
       orElse(i.hardwareAddr, kNone) + " MTU=" + std::to_string(i.mtu));
  if (i.addresses) {
    for (const auto& a : *i.addresses) {
      line("      IP=" + a.address + "  网段=" + orElse(a.network, kUnknown) +
           "  广播=" + orElse(a.broadcast, kUnknown));
    }
  }
  line("      网关=" + orElse(i.gateway, kNotDetected));
  line("      VLAN=" + formatVLAN(i.vlan));
  line("      WoL support=" + std::string(supportWord(i.wake.support)) +
       " current=" + std::string(wakeStateWord(i.wake.current)) +
       " source=" + orElse(i.wake.source, kUnknown));
  for (const auto& d : i.wake.details) line("      说明: " + d);
}

void formatInterfaces(const Report& r, Lines& line) {
  if (!r.interfaces || r.interfaces->empty()) {
    line("网卡: 没有匹配到接口");
    return;
  }
  line("网卡与地址:");
  for (const auto& i : *r.interfaces) formatInterface(i, line);
}

void formatFirmware(const FirmwareReport& f, Lines& line) {
  line("固件: vendor=" + orElse(f.vendor, kUnknown) + " version=" + orElse(f.version, kUnknown) +
       " date=" + orElse(f.releaseDate, kUnknown) + " boot=" + orElse(f.bootMode, kUnknown) +
       " source=" + orElse(f.source, kUnknown));
  if (f.wolSetting != "not-readable") line("  固件 WoL 汇总: " + f.wolSetting);
  for (const auto& s : f.settings) {
    line("  BIOS 设置: " + s.name + "=" + orElse(s.value, kUnknown) + " status=" + s.status +
         " source=" + s.source + " confidence=" + s.confidence);
  }
  if (f.notes) {
    for (const auto& n : *f.notes) line("  固件说明: " + n);
  }
}

void formatWindows(const WindowsReport& w, Lines& line) {
  if (!w.fastStartup.empty()) {
    line("Windows 电源: 快速启动=" + w.fastStartup + " SecureBoot=" +
         orElse(w.secureBoot, kUnknown));
  }
  if (!w.wakeProgrammable.empty()) {
    line("  powercfg 可编程唤醒设备: " + joinTexts(w.wakeProgrammable, " | "));
  }
  if (!w.wakeArmed.empty()) line("  powercfg 当前 armed 设备: " + joinTexts(w.wakeArmed, " | "));
}

void formatTarget(const TargetReport& t, Lines& line) {
  line("");
  line("目标:");
  line("  MAC=" + orElse(t.mac, kUnknown) + " (" + orElse(t.macSource, kUnknown) +
       ")  IP=" + orElse(t.ip, kNotGiven) +
       "  VLAN=" + (t.vlanID ? std::to_string(*t.vlanID) : kNotGiven));
  line("  接口=" + orElse(t.selectedInterface, kUnknown) +
       "  邻居 MAC=" + orElse(t.neighborMAC, kNotDetected) +
       " 状态=" + orElse(t.neighborState, kUnknown) +
       "  广播=" + orElse(t.suggestedBroadcast, kUnknown));
  if (t.sendStatus) line("  发送=" + toUpper(statusWord(*t.sendStatus)) + ": " + t.sendMessage);
}

void formatChecks(const std::vector<Check>& checks, Lines& line) {
  line("诊断结论:");
  int fail = 0, warn = 0, manual = 0, pass = 0;
  for (const auto& c : checks) {
    line("  [" + toUpper(statusWord(c.status)) + "] " + c.title + ": " + c.evidence);
    if (!c.action.empty()) line("       建议: " + c.action);
    // Info, the fifth status, is listed but counted nowhere.
    fail += c.status == CheckStatus::Fail;
    warn += c.status == CheckStatus::Warn;
    manual += c.status == CheckStatus::Manual;
    pass += c.status == CheckStatus::Pass;
  }
  line("");
  line("统计: FAIL=" + std::to_string(fail) + " WARN=" + std::to_string(warn) +
       " MANUAL=" + std::to_string(manual) + " PASS=" + std::to_string(pass));
}

}  // namespace

std::string formatVLAN(const VLANReport& v) {
  if (!v.id) return "未知（" + v.note + "）";
  std::string out = std::to_string(*v.id);
  if (!v.parent.empty()) out += " parent=" + v.parent;
  return out + " [" + v.source + "]";
}

std::string formatReport(const Report& r) {
  Lines line;
  formatHost(r, line);
  line("");
  formatInterfaces(r, line);
  line("");
  formatFirmware(r.firmware, line);
  formatWindows(r.windows, line);
  if (r.linux) formatLinux(*r.linux, line);
  if (r.target) formatTarget(*r.target, line);
  line("");
  formatChecks(r.checks, line);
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
