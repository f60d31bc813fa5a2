/*
 * Turns Linux evidence into report values. Some functions read text through RootedFiles; others
 * take a kernel answer that was already obtained, as a tl::expected value, so they can run on
 * made-up data. Nothing is kept between calls. A missing file or a failed query ends as an empty
 * string, a note or an untouched default, so one gap does not stop the other readings.
 */
#include "collect/linux_machine.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "collect/address.h"
#include "collect/firmware.h"
#include "collect/vlan.h"
#include "probe/text_probes.h"
#include "probe/unicode.h"

namespace netrouse {
namespace {

// An unreadable file and a blank first line both give "", so callers cannot tell them apart.
std::string trimmedFirstLine(const RootedFiles& files, const std::string& path) {
  auto line = files.firstLine(path);
  return line ? std::string(trimSpace(*line)) : "";
}

}  // namespace

// A later assignment of the same key replaces an earlier one, even with an empty value, because
// the loop runs to the end of the text.
std::string osReleaseValue(std::string_view text, std::string_view key) {
  std::string found;
  for (std::string_view raw : splitLines(text)) {
    const std::string_view line = trimSpace(raw);
    // The size test must come first, as it keeps line[key.size()] in range. Requiring '=' at that
    // place stops PRETTY_NAMES=x from matching PRETTY_NAME.
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=') continue;
    std::string_view v = line.substr(key.size() + 1);
    std::string out;
    if (!v.empty() && (v[0] == '"' || v[0] == '\'')) {
      const char quote = v[0];
      // The value ends at the matching quote and the rest of the line is dropped. Without a
      // closing quote it runs to the end of the line.
      for (std::size_t i = 1; i < v.size() && v[i] != quote; ++i) {
        // Stepping over the backslash adds the next character as it is, so an escaped quote does
        // not end the loop. Single quotes keep backslashes literally.
        if (quote == '"' && v[i] == '\\' && i + 1 < v.size()) ++i;  // \" \\ \$ \`
        out += v[i];
      }
    } else {
      out = std::string(v);
    }
    found = out;
  }
  return found;
}

// The first file that can be read decides. If it holds neither key the result is empty, and the
// second path is not tried.
std::string linuxDistribution(const RootedFiles& files) {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    if (auto text = files.read(path)) {
      std::string name = osReleaseValue(*text, "PRETTY_NAME");
      if (name.empty()) name = osReleaseValue(*text, "NAME");
      return name;
    }
  }
  return "";
}

void readSleepStates(const RootedFiles& files, LinuxReport& record) {
  if (auto state = files.firstLine("/sys/power/state")) record.SleepStates = splitWords(*state);
  if (auto mem = files.firstLine("/sys/power/mem_sleep")) {
    for (auto& w : splitWords(*mem)) {
      // The brackets mark the mode in use: "[s2idle] deep" gives MemSleep {"s2idle", "deep"} and
      // MemSleepDefault "s2idle". The size test demands at least one character between them.
      if (w.size() > 2 && w.front() == '[' && w.back() == ']') {
        w = w.substr(1, w.size() - 2);
        record.MemSleepDefault = w;
      }
      // The move empties w, so the default has to be copied before this.
      record.MemSleep.push_back(std::move(w));
    }
  }
}

FirmwareReport linuxFirmware(const RootedFiles& files) {
  // The starting record must already carry a Notes list, because the branch without DMI data
  // dereferences it to append.
  FirmwareReport f = firmwareMenusUnread();
  f.Vendor = trimmedFirstLine(files, "/sys/class/dmi/id/bios_vendor");
  f.Version = trimmedFirstLine(files, "/sys/class/dmi/id/bios_version");
  f.ReleaseDate = trimmedFirstLine(files, "/sys/class/dmi/id/bios_date");
  if (!f.Vendor.empty() || !f.Version.empty() || !f.ReleaseDate.empty()) {
    f.Source = "dmi";
  } else {
    f.Notes->push_back("未能读取 /sys/class/dmi/id 的 BIOS 信息（虚拟机或容器中常见）。");
  }
  // The kernel creates this directory when it was booted through EFI; its absence is reported as a
  // legacy boot.
  f.BootMode = files.exists("/sys/firmware/efi") ? "UEFI" : "Legacy BIOS/CSM";
  return f;
}

// Bit i selects letter i, so the order of the table is the meaning of the bits: 0x21 has bits 0
// and 5 and gives "pg". Bits above 7 are ignored, and a value with only such bits also gives "d".
std::string wakeLetters(std::uint32_t bits) {
  static const char kLetters[] = "pumbagsf";
  std::string out;
  for (int i = 0; i < 8; ++i) {
    if (bits & (1u << i)) out += kLetters[i];
  }
  return out.empty() ? "d" : out;
}

std::string wakeErrorName(int error) {
  switch (error) {
    case EOPNOTSUPP: return "EOPNOTSUPP";
    case EPERM: return "EPERM";
    case EACCES: return "EACCES";
    case ENODEV: return "ENODEV";
    default: return "errno " + std::to_string(error);
  }
}

// On an error only Source and Details are filled; Support, Current and Raw keep their defaults.
// The caller's errno selects the sentence, and EPERM and EACCES share one.
WakeReport linuxWake(const tl::expected<WakeModes, int>& modes) {
  WakeReport w;
  w.Source = "ethtool";
  if (!modes) {
    const int e = modes.error();
    if (e == EOPNOTSUPP) {
      w.Details = {"驱动不提供 Wake-on-LAN（ETHTOOL_GWOL 返回 EOPNOTSUPP）；虚拟网卡、多数无线网卡和部分 USB "
                   "网卡如此。"};
    } else if (e == EPERM || e == EACCES) {
      w.Details = {"读取 WoL 状态需要 root 权限（CAP_NET_ADMIN）；请用 sudo 运行 netrouse。"};
    } else {
      w.Details = {std::string("ETHTOOL_GWOL 查询失败：") + std::strerror(e) + "。"};
    }
    return w;
  }
  const std::string supported = wakeLetters(modes->supported);
  const std::string enabled = wakeLetters(modes->enabled);
  w.Raw = "Supports Wake-on: " + supported + "\nWake-on: " + enabled;
  w.MagicPacketSupported = (modes->supported & kWakeMagic) != 0;
  w.MagicPacketEnabled = (modes->enabled & kWakeMagic) != 0;
  // Magic packet alone decides Support and Current. A driver that offers only "p" leaves both at
  // their defaults and explains itself in Details and Raw.
  if (w.MagicPacketSupported) {
    w.Support = WakeSupport::Yes;
    w.Current = w.MagicPacketEnabled ? WakeState::Enabled : WakeState::Disabled;
    w.Details = {"驱动报告 Supports Wake-on: " + supported + "，当前 Wake-on: " + enabled + "。"};
  } else if (modes->supported == 0) {
    w.Details = {"驱动报告不支持任何 Wake-on-LAN 方式（Supports Wake-on: d）。"};
  } else {
    w.Details = {"驱动支持的唤醒方式不含 magic packet（Supports Wake-on: " + supported + "）。"};
  }
  return w;
}

// Kernel evidence comes first and Source records which evidence was used. The name rule also runs
// when the kernel answered with another kind of link, so a bridge called lan.30 is still reported
// as VLAN 30, marked as inferred.
VLANReport linuxVLAN(const std::string& name, const tl::expected<LinkDetails, std::string>& link) {
  VLANReport v;
  if (link && link->kind == "vlan" && link->vlanID) {
    v.Detected = true;
    v.ID = link->vlanID;
    v.Parent = link->parent;
    v.Source = "rtnetlink";
    v.Note = "来自内核 VLAN 接口（802.1Q）；交换机端口/VLAN 放行仍需人工确认。";
    return v;
  }
  if (auto id = nameVLAN(name)) {
    v.Detected = true;
    v.ID = id;
    v.Source = "interface-name (inferred)";
    v.Note = "仅从接口命名推断，不能替代交换机配置证据。";
    return v;
  }
  // link.error() is evaluated only in the second branch, where link really holds an error.
  v.Note = link ? "内核中该接口不是 VLAN 子接口，发送不带 VLAN 标记的帧；所属 access VLAN 由交换机端口决定，"
                  "请到交换机核对。"
                : "未能从内核读取接口信息（" + link.error() + "）；请核对交换机端口的 access/native VLAN。";
  return v;
}

std::string gatewayFromRouteTable(std::string_view table, std::string_view interfaceName) {
  constexpr unsigned kRouteUp = 0x1, kRouteGateway = 0x2;
  std::string best;
  // Starting at the maximum lets a route with any smaller metric win. The comparison below is
  // strict, so among equal metrics the first row stays.
  std::uint64_t bestMetric = UINT64_MAX;
  bool header = true;
  for (std::string_view line : splitLines(table)) {
    if (header) {  // "Iface Destination Gateway Flags RefCnt Use Metric Mask ..."
      header = false;
      continue;
    }
    const std::vector<std::string> f = splitWords(line);
    // Eight words are needed because the mask is read from f[7].
    if (f.size() < 8 || f[0] != interfaceName) continue;
    auto hex = [](const std::string& s, std::uint64_t& v) {
      // The whole word must be consumed, so "ZZ" and "12x" both fail and the row is skipped.
      auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
      return ec == std::errc() && end == s.data() + s.size();
    };
    std::uint64_t destination, gateway, flags, mask, metric;
    if (!hex(f[1], destination) || !hex(f[2], gateway) || !hex(f[3], flags) || !hex(f[7], mask)) continue;
    // The metric column is decimal, unlike the hexadecimal columns above.
    auto [end, ec] = std::from_chars(f[6].data(), f[6].data() + f[6].size(), metric);
    if (ec != std::errc() || end != f[6].data() + f[6].size()) continue;
    // A default route has zero destination and zero mask, and both flag bits must be set. The
    // bound on gateway keeps the cast to 32 bits from losing digits.
    if (destination != 0 || mask != 0 || (flags & (kRouteUp | kRouteGateway)) != (kRouteUp | kRouteGateway) ||
        gateway > UINT32_MAX || metric >= bestMetric) {
      continue;
    }
    // The kernel prints the address as a number in the machine's own byte
    // order: its bytes in memory are the address.
    const auto word = static_cast<std::uint32_t>(gateway);
    IPv4 ip;
    // On a little-endian machine "0132A8C0" is stored as the bytes C0 A8 32 01, which reads
    // 192.168.50.1. Swapping bytes here would reverse the address.
    std::memcpy(ip.data(), &word, 4);
    best = ipv4Text(ip);
    bestMetric = metric;
  }
  return best;
}

std::string neighborStateWord(std::uint16_t state) {
  static const std::pair<std::uint16_t, const char*> kWords[] = {
      {kNudPermanent, "PERMANENT"}, {kNudNoARP, "NOARP"}, {kNudReachable, "REACHABLE"},
      {kNudStale, "STALE"},         {kNudDelay, "DELAY"}, {kNudProbe, "PROBE"},
      {kNudFailed, "FAILED"},       {kNudIncomplete, "INCOMPLETE"}};
  // The first matching row wins, so the table order settles a value with several bits set.
  for (const auto& [bit, word] : kWords) {
    if (state & bit) return word;
  }
  return "UNKNOWN";
}

// The address may appear in several rows, for example one per interface. The first row with a
// usable MAC is returned at once; until then the state of the first unresolved row is held as the
// fallback.
Neighbor neighborFromTable(const tl::expected<std::vector<NeighborEntry>, std::string>& table,
                           const std::vector<std::uint8_t>& address) {
  Neighbor n;
  n.Source = "rtnetlink";  // also when nothing was found or the table could not be read
  if (!table) return n;
  for (const auto& e : *table) {
    if (e.address != address) continue;
    MACBytes mac{};
    // The length test keeps the copy inside the fixed array; other lengths count as unresolved.
    if (e.linkAddress.size() == 6) std::copy(e.linkAddress.begin(), e.linkAddress.end(), mac.begin());
    if (e.linkAddress.size() == 6 && isNeighborMAC(mac)) {
      n.MAC = hardwareAddrText(e.linkAddress);
      n.State = neighborStateWord(e.state);
      return n;
    }
    if (n.State.empty()) n.State = neighborStateWord(e.state);  // unresolved: state only
  }
  return n;
}

// Names are spliced into /sys/class/net/ paths, where a slash or a dot name would lead to another
// directory. Other text, including non-ASCII names, is accepted.
bool isPlainInterfaceName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

LinkFacts linkFacts(const RootedFiles& files, const std::string& name, const std::string& mac,
                    const std::string& permanentMAC, const std::string& kind) {
  LinkFacts f;
  f.name = name;
  f.mac = mac;
  f.permanentMAC = permanentMAC;
  f.kind = kind;
  const std::string base = "/sys/class/net/" + name;
  f.driver = files.linkName(base + "/device/driver").value_or("");
  f.renamed = trimmedFirstLine(files, base + "/name_assign_type") == "4";
  if (auto uevent = files.read(base + "/uevent")) {
    for (std::string_view line : splitLines(*uevent)) {
      if (line.substr(0, 8) == "DEVTYPE=") f.type = std::string(trimSpace(line.substr(8)));
    }
  }
  // DEVTYPE takes precedence because a wireless card also has type 1 and would otherwise be called
  // "ether". Types outside the three listed leave the field empty.
  if (f.type.empty()) {
    const std::string type = trimmedFirstLine(files, base + "/type");
    f.type = type == "1" ? "ether" : type == "772" ? "loopback" : type == "32" ? "infiniband" : "";
  }
  return f;
}

std::string deviceWakeup(const RootedFiles& files, const std::string& name) {
  return trimmedFirstLine(files, "/sys/class/net/" + name + "/device/power/wakeup");
}

std::string acpiWakeupLine(const RootedFiles& files, const std::string& name) {
  const auto device = files.linkName("/sys/class/net/" + name + "/device");
  if (!device) return "";
  auto table = files.read("/proc/acpi/wakeup");
  if (!table) return "";
  for (std::string_view line : splitLines(*table)) {
    const std::vector<std::string> w = splitWords(line);
    for (const auto& word : w) {
      // Cutting at the first colon removes only the bus prefix: "pci:0000:03:00.0" leaves
      // "0000:03:00.0", which is compared with the name from the device link.
      const std::size_t colon = word.find(':');
      if (colon != std::string::npos && word.substr(colon + 1) == *device) return joinTexts(w, " ");
    }
  }
  return "";
}

std::string addressAssignment(const RootedFiles& files, const std::string& name) {
  const std::string v = trimmedFirstLine(files, "/sys/class/net/" + name + "/addr_assign_type");
  if (v == "0") return "permanent";
  if (v == "1") return "random";
  if (v == "2") return "stolen";
  if (v == "3") return "set";
  // An unlisted value gives the same empty result as a missing file.
  return "";
}

}  // namespace netrouse
