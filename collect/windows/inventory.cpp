/*
 * Turns the output of one PowerShell script, one JSON object a line, into a WindowsInventory.
 * collectWindowsInventory runs the script under a time limit, while SectionWatch looks at the
 * output as it arrives just to name finished sections for the progress text; parseInventory does
 * the real reading once the run is over. It sends a line by its Section word to the reader that
 * fills that part of the shared inventory. Bad lines and absent sections become notes in the
 * report rather than errors, so a partial run still gives what it read.
 */
#include "collect/windows/inventory.h"

#include <algorithm>

#include "collect/windows/powershell.h"
#include "collect/windows/ps_json.h"
#include "report/queries.h"
#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {

// The Section values expected in the script's output. sectionNamed compares them exactly, case
// included, so they must change together with the script; sectionLabel gives the words for people.
std::string_view sectionWord(InventorySection section) {
  switch (section) {
    case InventorySection::Adapters: return "adapters";
    case InventorySection::Power: return "power";
    case InventorySection::System: return "system";
    case InventorySection::Firmware: return "firmware";
    case InventorySection::VendorSettings: return "vendor-settings";
  }
  return "";
}

std::string_view sectionLabel(InventorySection section) {
  switch (section) {
    case InventorySection::Adapters: return "网卡";
    case InventorySection::Power: return "电源与唤醒设备";
    case InventorySection::System: return "系统";
    case InventorySection::Firmware: return "固件";
    case InventorySection::VendorSettings: return "厂商 BIOS 设置";
  }
  return "";
}

std::string VendorBIOSRow::text(std::string_view member) const {
  const std::vector<std::string>* items = list(member);
  return items ? joinTexts(*items, ",") : "";
}

// Names are compared without regard to case, so NAME answers a request for Name; of two such
// members the first wins. The pointer leads into this row and is good only while its members are
// unchanged.
const std::vector<std::string>* VendorBIOSRow::list(std::string_view member) const {
  for (const auto& [name, items] : members) {
    if (equalFold(name, member)) return &items;
  }
  return nullptr;
}

bool WindowsInventory::has(InventorySection section) const {
  return std::find(received.begin(), received.end(), section) != received.end();
}

// Uses the report's own name lookup and turns the found address into an index. That holds only
// while both vectors have equal length and order, as readAdapters leaves them; sorting or
// filtering one alone would return another adapter's data.
const InventoryAdapter* WindowsInventory::row(std::string_view name) const {
  // The report's rows and these stand in the same order.
  const WindowsAdapterReport* shown = findAdapterRow(report, name);
  return shown ? &adapters[static_cast<std::size_t>(shown - report.adapters.data())] : nullptr;
}

namespace {

std::optional<InventorySection> sectionNamed(std::string_view word) {
  for (InventorySection s : kInventorySections) {
    if (sectionWord(s) == word) return s;
  }
  return std::nullopt;
}

// The driver's advanced properties of one adapter row.
std::vector<AdapterProperty> advancedProperties(std::string_view raw) {
  std::vector<AdapterProperty> out;
  forEachListElement(raw, [&](const Json& item) {
    AdapterProperty p;
    if (!decodeValue(item, {{"DisplayName", &p.name},
                            {"DisplayValue", &p.value},
                            {"RegistryKeyword", &p.keyword},
                            {"RegistryValue", &p.registryValue}})) {
      return;
    }
    out.push_back(std::move(p));
  });
  return out;
}

// The words must be given in lower case, since only the text is lowered.
bool matchesAny(std::string_view text, std::initializer_list<std::string_view> words) {
  const std::string lower = toLower(text);
  for (auto w : words) {
    if (lower.find(w) != std::string::npos) return true;
  }
  return false;
}

// The wake properties the report shows: standardised wake keywords and
// the offloads that answer for a sleeping machine.
bool isShownWakeProperty(const AdapterProperty& p) {
  // A substring match: *WakeOnPattern and S5WakeOnLan are shown, *ModernStandbyWoLMagicPacket is
  // not.
  return matchesAny(p.keyword, {"wakeon", "pmarpoffload", "pmnsoffload"});
}

// The keyword is tried as well because the display name may be in the system's language.
bool isVLANProperty(const AdapterProperty& p) {
  return matchesAny(p.name, {"vlan", "802.1q"}) || matchesAny(p.keyword, {"vlan"});
}

// "DisplayName=DisplayValue" of each wake property with either, joined by "; ".
std::string joinedProperties(const std::vector<AdapterProperty>& properties) {
  std::string joined;
  for (const auto& p : properties) {
    if (!isShownWakeProperty(p) || (p.name.empty() && p.value.empty())) continue;
    if (!joined.empty()) joined += "; ";
    joined += p.name + "=" + p.value;
  }
  return joined;
}

// "name|value|keyword" of each VLAN property, a line each.
std::string vlanLines(const std::vector<AdapterProperty>& properties) {
  std::string lines;
  for (const auto& p : properties) {
    if (!isVLANProperty(p)) continue;
    if (!lines.empty()) lines += '\n';
    lines += p.name + "|" + p.value + "|" + p.keyword;
  }
  return lines;
}

// The registry value, the standardised 1 or 0 behind a display value that
// the driver may show in the system's language (已启用), decides when set.
std::string magicPacketProperty(const std::vector<AdapterProperty>& properties) {
  // The first property with this keyword decides. A registry value of 1 with blanks around it
  // gives 1 whatever the display says; 2 or an empty value falls back to the display value, which
  // may itself be empty.
  for (const auto& p : properties) {
    if (!equalFold(p.keyword, "*WakeOnMagicPacket")) continue;
    const std::string_view registry = trimSpace(p.registryValue);
    if (registry == "1" || registry == "0") return std::string(registry);
    return p.value;
  }
  return "";
}

void readSwitches(const std::string& raw, WindowsInventory& inv) {
  forEachListElement(raw, [&](const Json& element) {
    VirtualSwitch v;
    if (decodeValue(element, {{"Name", &v.name}, {"SwitchType", &v.type},
                              {"NetAdapterInterfaceDescription", &v.boundDescription}})) {
      inv.virtualSwitches.push_back(std::move(v));
    }
  });
}

void readAdapters(const Json& section, WindowsInventory& inv) {
  std::string rows, switches, bound;
  // The lists are kept as raw JSON text here and read element by element below, so one bad adapter
  // does not spoil the others.
  if (!decodeValue(section, {{"Adapters", nullptr, &rows}, {"VirtualSwitches", nullptr, &switches},
                             {"SwitchBound", nullptr, &bound}})) {
    return;
  }
  forEachListElement(rows, [&](const Json& element) {
    InventoryAdapter a;
    std::string advanced;
    WindowsAdapterReport& s = a.shown;
    if (!decodeValue(element, {{"Name", &s.name},
                               {"Description", &s.description},
                               {"Status", &s.status},
                               {"Physical", &s.physical},
                               {"PNPDeviceID", &s.pnpDeviceID},
                               {"LinkSpeed", &s.linkSpeed},
                               {"WakeOnMagicPacket", &s.wakeOnMagicPacket},
                               {"WakeOnPattern", &s.wakeOnPattern},
                               {"PowerManagement", &s.powerManagement},
                               {"Advanced", nullptr, &advanced},
                               {"VlanID", &a.vlanID}})) {
      return;
    }
    a.properties = advancedProperties(advanced);
    s.advancedWakeProperty = joinedProperties(a.properties);
    a.magicPacketProperty = magicPacketProperty(a.properties);
    a.vlanProperties = vlanLines(a.properties);
    // s refers into a, so the report's copy must be made before a is moved away. The two pushes
    // belong together: row depends on equal positions.
    inv.report.adapters.push_back(s);
    inv.adapters.push_back(std::move(a));
  });
  readSwitches(switches, inv);
  inv.switchBound = rawStringList(bound);
}

// One powercfg run as the script reports it: its exit code ("-1" where
// the script had no powercfg to start) and its lines.
struct PowercfgRun {
  std::string exit;
  std::vector<std::string> lines;
};

// An absent, null or unparsable run leaves exit empty, which readPower reports as no result. Exit
// is taken as raw text because readPower compares it with the texts 0 and -1.
PowercfgRun powercfgRun(const Json& section, const char* key) {
  PowercfgRun out;
  std::string run, lines;
  if (!decodeValue(section, {{key, nullptr, &run}}) || run.empty() || run == "null") return out;
  auto parsed = parseJSON(run);
  if (!parsed || !decodeValue(*parsed, {{"Lines", nullptr, &lines}, {"Exit", nullptr, &out.exit}})) return out;
  out.lines = rawStringList(lines);
  return out;
}

// The lines of each run count only when it exited 0; a run that failed is
// named in a note, and a missing powercfg is said once.
void readPower(const Json& section, WindowsInventory& inv) {
  WindowsReport& w = inv.report;
  // Each row ties a section key to the command named in the notes and to the report list it fills;
  // the list of a failed run stays untouched.
  const struct {
    const char* key;
    const char* command;
    std::vector<std::string>* lines;
  } runs[] = {{"WakeProgrammable", "powercfg /devicequery wake_programmable", &w.wakeProgrammable},
              {"WakeArmed", "powercfg /devicequery wake_armed", &w.wakeArmed},
              {"SleepStates", "powercfg /a", &w.sleepStates},
              {"LastWake", "powercfg /lastwake", &w.lastWake}};
  bool missingSaid = false;
  for (const auto& r : runs) {
    PowercfgRun run = powercfgRun(section, r.key);
    if (run.exit == "0") {
      *r.lines = std::move(run.lines);
    } else if (run.exit == "-1") {
      if (!missingSaid) w.notes.push_back("找不到 powercfg.exe：睡眠状态、上次唤醒和唤醒设备列表未读到。");
      missingSaid = true;
    } else {
      w.notes.push_back(std::string(r.command) + (run.exit.empty() ? " 没有结果" : " 退出码 " + run.exit) +
                        "，其输出未采用。");
    }
  }
}

void readSystem(const Json& section, WindowsInventory& inv) {
  WindowsReport& w = inv.report;
  // The result is not checked: whatever was decoded stays, and an empty edition is what triggers
  // the note.
  decodeValue(section, {{"Edition", &w.edition},
                        {"Version", &w.version},
                        {"Build", &w.build},
                        {"SecureBoot", &w.secureBoot},
                        {"FastStartup", &w.fastStartup}});
  if (w.edition.empty()) w.notes.push_back("未读到 Win32_OperatingSystem；请确认以管理员 PowerShell 运行。");
}

void readFirmware(const Json& section, WindowsInventory& inv) {
  BIOSIdentity b;
  decodeValue(section, {{"Manufacturer", &b.vendor}, {"SMBIOSBIOSVersion", &b.version}, {"ReleaseDate", &b.releaseDate}});
  // One field with text is enough. With none, bios stays unset, and detectFirmware then does not
  // name Win32_BIOS as a source.
  if (!b.vendor.empty() || !b.version.empty() || !b.releaseDate.empty()) inv.bios = std::move(b);
}

// A maker's class has a few hundred settings at most; more is not a BIOS.
constexpr std::size_t kVendorRowLimit = 4096;

void readVendorSettings(const Json& section, WindowsInventory& inv) {
  std::string settings;
  if (!decodeValue(section, {{"Settings", nullptr, &settings}})) return;
  forEachListElement(settings, [&](const Json& element) {
    // The limit counts rows kept, so rows dropped for want of a Class do not use it up.
    if (!element.is_object() || inv.vendorBIOS.size() >= kVendorRowLimit) return;
    VendorBIOSRow row;
    for (const auto& [key, value] : element.items()) {
      if (key == "Class") {
        if (value.is_string()) row.source = value.get<std::string>();
        continue;
      }
      std::vector<std::string> items;
      forEachElement(value, [&](const Json& item) {
        if (item.is_string()) items.push_back(item.get<std::string>());
      });
      // Added even when no string was found, so a null value leaves a member with an empty list
      // instead of no member at all. Items that are not strings, such as numbers, are dropped.
      row.members.emplace_back(key, std::move(items));
    }
    if (!row.source.empty()) inv.vendorBIOS.push_back(std::move(row));
  });
}

void readSection(InventorySection section, const Json& doc, WindowsInventory& inv) {
  switch (section) {
    case InventorySection::Adapters: readAdapters(doc, inv); break;
    case InventorySection::Power: readPower(doc, inv); break;
    case InventorySection::System: readSystem(doc, inv); break;
    case InventorySection::Firmware: readFirmware(doc, inv); break;
    case InventorySection::VendorSettings: readVendorSettings(doc, inv); break;
  }
}

// The lines of the output, without their line ends and surrounding blanks.
template <typename Visit>
void forEachLine(std::string_view text, Visit visit) {
  for (std::size_t pos = 0; pos < text.size();) {
    // With no newline left, find gives npos and min turns it into the size, so an unterminated
    // last line is still visited. For a, newline, b the ends are 1 and 3; pos then becomes 4 and
    // the loop stops.
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    const std::string_view line = trimSpace(text.substr(pos, end - pos));
    pos = end + 1;
    if (!line.empty()) visit(line);
  }
}

std::string labels(const std::vector<InventorySection>& sections) {
  std::string out;
  for (InventorySection s : sections) {
    if (!out.empty()) out += "、";
    out += sectionLabel(s);
  }
  return out;
}

// The section a line of the script's output belongs to, by its "Section".
std::optional<InventorySection> sectionOf(const Json& doc) {
  std::string word;
  if (!doc.is_object() || !decodeValue(doc, {{"Section", &word}})) return std::nullopt;
  return sectionNamed(word);
}

// Tells whether a piece of text is a complete inventory line: JSON that was cut off does not parse
// and gives nothing.
std::optional<InventorySection> sectionOfLine(std::string_view line) {
  auto doc = parseJSON(line);
  return doc ? sectionOf(*doc) : std::nullopt;
}

// Names each section as its line ends, for the progress line. Only the
// ends of a line are kept (the section key is the script's last member),
// so a tool that prints without end costs no memory here; the real
// reading comes after the run.
class SectionWatch {
 public:
  explicit SectionWatch(std::function<void(InventorySection)> seen) : seen_(std::move(seen)) {}
  void feed(std::string_view piece) {
    for (char c : piece) {
      if (c == '\n') {
        endLine();
        continue;
      }
      // The head keeps the first 64 bytes of a line. The tail may grow to 128 bytes and is cut
      // back to its last 64 on the next one, so the erase runs once in 65 bytes instead of at
      // every byte.
      if (head_.size() < kKept) head_ += c;
      tail_ += c;
      if (tail_.size() > 2 * kKept) tail_.erase(0, tail_.size() - kKept);
    }
  }

 private:
  static constexpr std::size_t kKept = 64;
  void endLine() {
    // Head and tail overlap on a short line, so the loop stops at the first match to name the
    // section once. A long line whose key lies wholly in neither is not announced, but
    // parseInventory still reads it.
    for (const std::string& part : {head_, tail_}) {
      const auto key = part.find("\"Section\":\"");
      if (key == std::string::npos) continue;
      // 11 is the length of the searched text: in {"Section":"power"} key is 1, begin 12 and end
      // 17, which cuts out power.
      const auto begin = key + 11;
      const auto end = part.find('"', begin);
      if (end == std::string::npos) continue;
      if (auto s = sectionNamed(std::string_view(part).substr(begin, end - begin))) {
        seen_(*s);
        break;
      }
    }
    head_.clear();
    tail_.clear();
  }
  std::function<void(InventorySection)> seen_;
  std::string head_, tail_;
};

}  // namespace

WindowsInventory parseInventory(std::string_view output) {
  WindowsInventory inv;
  forEachLine(output, [&](std::string_view line) {
    auto doc = parseJSON(line);
    if (!doc) {
      inv.report.notes.push_back("Windows 清单有一行无法解析，已跳过: " + doc.error());
      return;
    }
    const std::optional<InventorySection> section = sectionOf(*doc);
    if (!section) {
      inv.report.notes.push_back("Windows 清单有一行不是清单的一部分，已跳过。");
      return;
    }
    if (inv.has(*section)) return;  // said twice: the first counts
    // Marked as received before it is read, so a section whose content cannot be decoded is not
    // listed as missing later.
    inv.received.push_back(*section);
    readSection(*section, *doc, inv);
  });
  return inv;
}

WindowsInventory collectWindowsInventory(const CommandRunner& run, const std::optional<std::string>& powercfgPath,
                                         const ProgressSink& progress) {
  const auto say = [&](std::string_view text) {
    if (progress) progress(text);
  };
  say("正在读取 Windows 信息（最多 " + std::to_string(kInventoryTimeLimit.count()) + " 秒）:");
  CommandOptions options;
  options.limit = kInventoryTimeLimit;
  // onOutput holds a reference to watch, so watch has to live until runPowerShell returns. A last
  // line without a newline is not announced.
  SectionWatch watch([&](InventorySection s) {
    std::string piece = " ";  // appended: GCC 12 warns, wrongly, on " " + std::string(...)
    piece += sectionLabel(s);
    say(piece);
  });
  options.onOutput = [&](std::string_view piece) { watch.feed(piece); };
  const std::string script = fillScript(windowsInventoryScript, powercfgPath.value_or(""));
  CommandResult r = runPowerShell(run, script, options);
  // Only wholly empty output ends here. A failed run that printed something is still parsed, so
  // the sections that did arrive are kept.
  if (r.output.empty()) {
    say(r.timedOut ? " 超时\n" : " 失败\n");
    WindowsInventory inv;
    // An empty answer is said as it is: "not valid JSON at byte 1" would
    // send the admin looking for a broken document.
    inv.report.notes.push_back(r.failed() ? "Windows PowerShell 采集失败: " + *r.error
                                          : "Windows PowerShell 没有返回任何内容。");
    return inv;
  }
  // The line the time limit cut off is no fault of the script: the note
  // that names what is missing says it all.
  std::string_view output = r.output;
  if (r.timedOut && !output.empty()) {
    // The tail is what follows the last newline, or the whole output when there is none. It stays
    // when it is already a full section that lacks just its newline; otherwise it is cut off, so
    // parseInventory adds no note about it.
    const auto lastLine = output.rfind('\n');
    const std::string_view tail = output.substr(lastLine == std::string_view::npos ? 0 : lastLine + 1);
    if (!sectionOfLine(trimSpace(tail))) output = output.substr(0, output.size() - tail.size());
  }
  WindowsInventory inv = parseInventory(output);
  std::vector<InventorySection> missing;
  for (InventorySection s : kInventorySections) {
    if (!inv.has(s)) missing.push_back(s);
  }
  say(r.timedOut ? " 超时\n" : " 完成\n");
  // With every section present no note on missing ones is added, even after a timeout or an error.
  if (missing.empty()) return inv;
  if (r.timedOut) {
    inv.report.notes.push_back("Windows 清单在 " + std::to_string(kInventoryTimeLimit.count()) +
                               " 秒内未完成，已终止；未读到: " + labels(missing) + "。");
  } else if (r.failed()) {
    inv.report.notes.push_back("Windows 清单未读到: " + labels(missing) + "（" + *r.error + "）。");
  } else {
    inv.report.notes.push_back("Windows 清单未读到: " + labels(missing) + "。");
  }
  return inv;
}

}  // namespace netrouse
