#include "render/text_report.h"

#include <algorithm>

#include "report/next_steps.h"
#include "report/owner_words.h"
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

bool isOneOf(char32_t c, std::u32string_view set) { return set.find(c) != std::u32string_view::npos; }

// Where a line may break: between two wide (CJK) characters, after wide
// punctuation, and at a blank next to a wide character; never inside a run
// of narrow characters, nor between a wide and a narrow one without a
// blank, so paths, commands, options and key=value pairs stay whole. No
// line begins with closing punctuation or ends with opening punctuation.
std::vector<std::string> breakUnits(std::string_view text) {
  std::vector<Utf8Char> chars;
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < text.size();) {
    chars.push_back(decodeUtf8(text, i));
    at.push_back(i);
    i += chars.back().width;
  }
  auto wide = [&](std::size_t k) { return k < chars.size() && columnWidth(chars[k].code) == 2; };
  auto code = [&](std::size_t k) { return k < chars.size() ? chars[k].code : U'\0'; };
  const std::u32string_view closing = U"，。、；：）」』！？》】”";
  const std::u32string_view opening = U"（「『《【“";
  std::vector<std::string> units;
  std::size_t start = 0;
  for (std::size_t k = 1; k < chars.size(); ++k) {
    const bool afterBlank = code(k - 1) == U' ' && k >= 2 && (wide(k - 2) || wide(k)) && code(k) != U' ';
    const bool between = wide(k - 1) && wide(k) && !isOneOf(code(k), closing) && !isOneOf(code(k - 1), opening);
    const bool afterPunctuation = isOneOf(code(k - 1), closing) && !wide(k) && code(k) != U' ';
    const bool beforeOpening = isOneOf(code(k), opening) && code(k - 1) != U' ';
    if (afterBlank || between || afterPunctuation || beforeOpening) {
      units.emplace_back(text.substr(at[start], at[k] - at[start]));
      start = k;
    }
  }
  if (!chars.empty()) units.emplace_back(text.substr(at[start]));
  return units;
}

// A line wrapped at `width` columns, continuation lines indented by
// `indent` blanks; a unit wider than a line stands alone on its line.
std::vector<std::string> wrapLine(std::string_view text, std::size_t width, std::size_t indent) {
  std::vector<std::string> out(1);
  std::size_t used = 0;
  for (const auto& u : breakUnits(text)) {
    std::string_view piece = u;
    // Blanks that end a unit do not count against the width.
    const std::string_view visible = piece.substr(0, piece.find_last_not_of(' ') + 1);
    if (used + displayWidth(visible) > width && used > indent) {
      out.emplace_back(indent, ' ');
      used = indent;
      piece.remove_prefix(std::min(piece.find_first_not_of(' '), piece.size()));
    }
    out.back().append(piece);
    used += displayWidth(piece);
  }
  for (auto& line : out) line.resize(line.find_last_not_of(' ') + 1);
  return out;
}

// The lines of the report, one section at a time; with a width, the lines
// given to wrap() are wrapped at it.
class Lines {
 public:
  explicit Lines(std::size_t width) : width_(width) {}
  void operator()(const std::string& text) {
    text_ += text;
    text_ += '\n';
  }
  void wrap(const std::string& text, std::size_t indent) {
    if (width_ == 0) return (*this)(text);
    for (const auto& l : wrapLine(text, width_, indent)) (*this)(l);
  }
  std::string take() { return std::move(text_); }

 private:
  std::size_t width_;
  std::string text_;
};

// The Linux report's layout is ours: lines of at most this many columns,
// and nothing said twice.
constexpr std::size_t kLinuxWidth = 100;

// A down virtual interface without addresses: one line says all of it.
const LinuxInterfaceReport* idleVirtual(const Report& r, const InterfaceReport& i) {
  if (!r.linux || i.up) return nullptr;
  if (i.addresses && !i.addresses->empty()) return nullptr;
  for (const auto& li : r.linux->interfaces) {
    if (li.name == i.name && !li.kind.empty()) return &li;
  }
  return nullptr;
}

void formatLinux(const Report& r, Lines& line) {
  const LinuxReport& l = *r.linux;
  std::vector<std::string> memSleep;
  for (const auto& m : l.memSleep) memSleep.push_back(m == l.memSleepDefault ? "[" + m + "]" : m);
  std::string tlp = "未安装";
  if (l.tlp.installed) {
    tlp = "WOL_DISABLE=" + escapeControls(l.tlp.wolDisable) + "（" +
          (l.tlp.file.empty() ? "默认值" : escapeControls(l.tlp.file) + ":" + std::to_string(l.tlp.line)) + "）" +
          (l.tlp.enabled ? "" : "，TLP_ENABLE 不是 1") +
          (l.tlp.missing.empty() ? "" : "，读不到 " + escapeControls(l.tlp.missing) + "，TLP 不会运行");
  }
  line.wrap("Linux: 发行版=" + orElse(l.distribution, kUnknown) + " 睡眠状态=" + joinOr(l.sleepStates, kUnknown) +
                " mem_sleep=" + joinOr(memSleep, kUnknown) + " TLP=" + tlp,
            4);
  for (const auto& i : l.interfaces) {
    bool idle = false;
    if (r.interfaces) {
      for (const auto& ifc : *r.interfaces) idle = idle || (ifc.name == i.name && idleVirtual(r, ifc));
    }
    if (idle) continue;  // said in its one line above
    std::string now = i.wakeEnabled;
    if (now.empty()) now = i.wakeError.empty() ? kUnknown : "未知（" + i.wakeError + "）";
    std::string boot = nextBootText(i.nextBoot);
    if (i.decider && *i.decider < i.owners.size()) boot += "（" + escapeControls(ownerText(i.owners[*i.decider])) + "）";
    line.wrap("  " + escapeControls(i.name) + ": 当前 Wake-on=" + now + " 支持=" + orElse(i.wakeSupported, kUnknown) +
                  " 重启后=" + boot + " 设备唤醒=" + orElse(i.deviceWakeup, kNone) +
                  " 出厂 MAC=" + orElse(i.permanentMAC, kUnknown),
              6);
    for (const auto& o : i.owners) {
      const std::string note = ownerNotes(o);
      // Names, values and paths come from configuration files: their
      // control characters are shown escaped, as in the JSON document.
      line.wrap(escapeControls("      配置: " + ownerText(o) + " -> " + bootWakeText(o.effect) +
                               (note.empty() ? "" : "（" + note + "）")),
                12);
    }
  }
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
  if (r.host.replayedFrom) {
    const ReplayedFrom& f = *r.host.replayedFrom;
    line("重放: 证据文件 " + escapeControls(f.file) + "（" + escapeControls(f.savedBy) + " 于 " + escapeControls(f.savedAt) +
         " 保存），按本版本的规则判断；这次没有读取任何机器。");
  }
  if (r.host.elevated == false) {
    line("注意: 未以管理员身份运行；只有管理员能读的设置没有读到，相关检查标为“需要以管理员身份运行”。");
  }
}

void formatInterface(const Report& r, const InterfaceReport& i, Lines& line) {
  const std::string head = "  - " + i.name + " [" + joinTexts(i.flags, ",") + "] MAC=" + orElse(i.hardwareAddr, kNone);
  if (const LinuxInterfaceReport* li = idleVirtual(r, i)) {
    line(head + "：未启用的虚拟接口（" + li->kind + "），没有地址");
    return;
  }
  line(head + " MTU=" + std::to_string(i.mtu));
  if (i.addresses) {
    for (const auto& a : *i.addresses) {
      line("      IP=" + a.address + "  网段=" + orElse(a.network, kUnknown) +
           "  广播=" + orElse(a.broadcast, kUnknown));
    }
  }
  line("      网关=" + (i.gatewayUnread ? std::string("未能读取") : orElse(i.gateway, kNotDetected)));
  // On Linux the sentence on untagged frames is said once, after the list.
  line("      VLAN=" + (r.linux && i.vlan.untagged && !i.vlan.id ? std::string("无标记") : formatVLAN(i.vlan)));
  line("      WoL support=" + std::string(supportWord(i.wake.support)) +
       " current=" + std::string(wakeStateWord(i.wake.current)) +
       " source=" + orElse(i.wake.source, kUnknown));
  for (const auto& d : i.wake.details) line.wrap("      说明: " + d, 12);
}

void formatInterfaces(const Report& r, Lines& line) {
  if (!r.interfaces || r.interfaces->empty()) {
    if (!r.interfaceFilter.empty() && !r.enumeratedNames.empty()) {
      std::vector<std::string> names = r.enumeratedNames;
      std::sort(names.begin(), names.end());
      line.wrap("网卡: 没有名为 " + quoteText(r.interfaceFilter) + " 的接口（名称区分大小写）；本机接口：" +
                    joinTexts(names, "、"),
                6);
      return;
    }
    line("网卡: 没有匹配到接口");
    return;
  }
  line("网卡与地址:");
  std::vector<std::string> vlanNotes;  // Linux: each untagged note once
  for (const auto& i : *r.interfaces) {
    formatInterface(r, i, line);
    if (r.linux && i.vlan.untagged && !i.vlan.id && !idleVirtual(r, i) &&
        std::find(vlanNotes.begin(), vlanNotes.end(), i.vlan.note) == vlanNotes.end()) {
      vlanNotes.push_back(i.vlan.note);
    }
  }
  for (const auto& n : vlanNotes) line.wrap("  VLAN 说明（无标记）: " + n, 6);
}

void formatFirmware(const FirmwareReport& f, Lines& line) {
  line("固件: vendor=" + orElse(f.vendor, kUnknown) + " version=" + orElse(f.version, kUnknown) +
       " date=" + orElse(f.releaseDate, kUnknown) + " boot=" + orElse(f.bootMode, kUnknown) +
       " source=" + orElse(f.source, kUnknown));
  if (!f.wolSetting.empty() && f.wolSetting != "not-readable") line("  固件 WoL 汇总: " + f.wolSetting);
  for (const auto& s : f.settings) {
    line("  BIOS 设置: " + s.name + "=" + orElse(s.value, kUnknown) + " status=" + s.status +
         " source=" + s.source + " confidence=" + s.confidence);
  }
  if (f.notes) {
    for (const auto& n : *f.notes) line.wrap("  固件说明: " + n, 12);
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
  // One word for an unknown MAC, the source only beside a MAC.
  std::string mac = kUnknown;
  if (!isBlank(t.mac)) mac = t.mac + " (" + (t.macValid ? orElse(t.macSource, kUnknown) : "无效") + ")";
  line("  MAC=" + mac + "  IP=" + orElse(t.ip, kNotGiven) +
       "  VLAN=" + (t.vlanID ? std::to_string(*t.vlanID) : kNotGiven));
  line("  接口=" + orElse(t.selectedInterface, "未选定") +
       "  邻居 MAC=" + orElse(t.neighborMAC, kNotDetected) +
       " 状态=" + orElse(t.neighborState, kUnknown) +
       "  广播=" + orElse(t.suggestedBroadcast, kUnknown));
  if (t.sendStatus) line("  发送=" + toUpper(statusWord(*t.sendStatus)) + ": " + t.sendMessage);
}

// A check's action: its first line is advice, any further lines are the
// lines of a file (or a script), printed as they are so they can be pasted.
void formatAction(const std::string& action, Lines& line) {
  const std::vector<std::string_view> lines = splitLines(action);
  line.wrap("       建议: " + std::string(lines[0]), 13);
  for (std::size_t k = 1; k < lines.size(); ++k) line(std::string(lines[k]));
}

void formatCheckList(const std::vector<Check>& checks, Lines& line) {
  line("诊断结论:");
  for (const auto& c : checks) {
    line.wrap("  [" + toUpper(statusWord(c.status)) + "] " + c.title + ": " + c.evidence, 7);
    if (!c.action.empty()) formatAction(c.action, line);
  }
}

// A step of the to-do list: its title and the first line of its advice,
// then how to settle it where a companion program can.
void formatStep(const std::string& head, const NextStep& s, Lines& line) {
  line.wrap(head + s.title + (s.action.empty() ? "" : "：" + s.action), displayWidth(head));
  if (!s.settle.empty()) line.wrap(std::string(displayWidth(head), ' ') + "确认方法：" + s.settle, displayWidth(head) + 2);
}

// What to do, after the list and before the tally: the failures in the
// order to fix them, the warnings, then what only a person can check.
void formatNextSteps(const Report& r, Lines& line) {
  const NextSteps steps = planNextSteps(r);
  line("");
  if (steps.fix.empty() && steps.warn.empty()) {
    std::string text = "下一步: 没有要修正的问题";
    if (steps.passed > 0) text += "，" + std::to_string(steps.passed) + " 项检查已通过";
    if (!steps.manual.empty()) {
      std::vector<std::string> titles, settles;
      for (const auto& m : steps.manual) {
        titles.push_back(m.title);
        if (!m.settle.empty()) settles.push_back(m.settle);
      }
      text += "；只有人能确认的还有 " + std::to_string(steps.manual.size()) + " 项：" + joinTexts(titles, "；");
      if (!settles.empty()) text += "（路径的确认方法：" + settles.front() + "）";
    }
    line.wrap(text + "。", 6);
    return;
  }
  line("下一步:");
  int n = 0;
  if (!steps.fix.empty()) {
    line("  先修正这些失败项（按此顺序）:");
    for (const auto& s : steps.fix) formatStep("    " + std::to_string(++n) + ". ", s, line);
  }
  if (!steps.warn.empty()) {
    line(steps.fix.empty() ? "  处理这些警告（按此顺序）:" : "  再处理这些警告:");
    for (const auto& s : steps.warn) formatStep("    " + std::to_string(++n) + ". ", s, line);
  }
  if (!steps.manual.empty()) {
    line("  最后由人确认:");
    for (const auto& s : steps.manual) formatStep("    [ ] ", {s.title, "", s.settle}, line);
  }
}

void formatTally(const std::vector<Check>& checks, Lines& line) {
  int fail = 0, warn = 0, manual = 0, pass = 0;
  for (const auto& c : checks) {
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
  if (!v.id) return v.note.empty() ? kUnknown : "未知（" + v.note + "）";
  std::string out = std::to_string(*v.id);
  if (!v.parent.empty()) out += " parent=" + v.parent;
  return out + " [" + v.source + "]";
}

std::string formatReport(const Report& r) {
  Lines line(r.linux ? kLinuxWidth : 0);
  formatHost(r, line);
  line("");
  formatInterfaces(r, line);
  line("");
  formatFirmware(r.firmware, line);
  formatWindows(r.windows, line);
  if (r.linux) formatLinux(r, line);
  if (r.target) formatTarget(*r.target, line);
  line("");
  formatCheckList(r.checks, line);
  formatNextSteps(r, line);
  formatTally(r.checks, line);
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
