// NetworkManager: connection profiles (keyfiles) and the global default
// of ethernet.wake-on-lan in NetworkManager.conf and its conf.d folders.
#include <charconv>

#include "util/address.h"
#include "collect/linux/owners.h"
#include "util/glob.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

constexpr std::uint32_t kNMDefault = 0x1;
constexpr std::uint32_t kNMMagic = 0x40;
constexpr std::uint32_t kNMIgnore = 0x8000;

// What the keyfile plugin skips: hidden, backup and editor files.
bool isProfileName(std::string_view name) {
  if (name.empty() || name[0] == '.') return false;
  for (const char* suffix : {"~", ".swp", ".swpx", ".bak", ".tmp", ".nmmeta", ".rpmnew", ".rpmsave",
                             ".dpkg-old", ".dpkg-new", ".dpkg-dist", ".dpkg-tmp"}) {
    if (name.ends_with(suffix)) return false;
  }
  return true;
}

const IniEntry* find(const ConfigFile& f, std::initializer_list<std::string_view> sections,
                     std::string_view key) {
  for (auto section : sections) {
    if (const IniEntry* e = lastEntry(f.entries, section, key)) return e;
  }
  return nullptr;
}

std::string value(const ConfigFile& f, std::initializer_list<std::string_view> sections,
                  std::string_view key) {
  const IniEntry* e = find(f, sections, key);
  return e ? e->value : "";
}

bool isFalse(std::string_view v) {
  const std::string t = toLower(trimSpace(v));
  return t == "false" || t == "no" || t == "0" || t == "off";
}

// The profile's display name: its id, else the file name without
// ".nmconnection".
std::string profileName(const ConfigFile& f) {
  std::string id = value(f, {"connection"}, "id");
  if (!id.empty()) return id;
  std::string name = f.path.substr(f.path.rfind('/') + 1);
  if (name.ends_with(".nmconnection")) name.resize(name.size() - 13);
  return name;
}

// Whether the profile can activate on the interface; a reason for the
// report either way. Nothing means it cannot be judged.
std::optional<bool> matches(const ConfigFile& f, const LinkFacts& link, std::string& why) {
  const std::string type = value(f, {"connection"}, "type");
  if (type != "ethernet" && type != "802-3-ethernet") {
    why = "类型 " + type + " 不是有线网卡";
    return false;
  }
  for (const auto& e : f.entries) {
    if (e.section == "match" && e.key != "interface-name") {
      why = "[match] " + e.key + "= 本程序不评估，无法判断是否匹配";
      return std::nullopt;
    }
  }
  // Every restriction the profile names must hold.
  bool restricted = false;
  if (const std::string name = value(f, {"connection"}, "interface-name"); !name.empty()) {
    why = "interface-name=" + name;
    if (name != link.name) return false;
    restricted = true;
  }
  if (const std::string mac = value(f, {"ethernet", "802-3-ethernet"}, "mac-address"); !mac.empty()) {
    why = restricted ? why + "，mac-address=" + mac : "mac-address=" + mac;
    const std::string normal = normalizeMAC(mac).value_or("");
    // NetworkManager compares with the card's permanent address.
    const std::string& own = link.permanentMAC.empty() ? link.mac : link.permanentMAC;
    if (normal.empty() || (normal != own && normal != link.mac)) return false;
    restricted = true;
  }
  if (const std::string patterns = value(f, {"match"}, "interface-name"); !patterns.empty()) {
    why = restricted ? why + "，[match] interface-name=" + patterns : "[match] interface-name=" + patterns;
    bool any = false, positive = false;
    std::size_t start = 0;
    while (start <= patterns.size()) {
      std::size_t end = patterns.find_first_of(",; ", start);
      if (end == std::string::npos) end = patterns.size();
      std::string_view p = std::string_view(patterns).substr(start, end - start);
      start = end + 1;
      if (p.empty()) continue;
      const bool negated = p[0] == '!';
      if (negated) p.remove_prefix(1);
      positive = positive || !negated;
      if (globMatch(p, link.name)) {
        if (negated) return false;
        any = true;
      }
    }
    // Only exclusions: every other interface matches.
    if (!any && positive) return false;
    restricted = true;
  }
  if (!restricted) why = "未限定接口，可在任何有线网卡上激活";
  return true;
}

}  // namespace

std::optional<std::uint32_t> parseNMWakeFlags(std::string_view text) {
  const std::string t = toLower(trimSpace(text));
  if (t.empty()) return std::nullopt;
  std::uint32_t v = 0;
  if (t.size() > 2 && t[0] == '0' && t[1] == 'x') {
    auto [end, ec] = std::from_chars(t.data() + 2, t.data() + t.size(), v, 16);
    if (ec == std::errc() && end == t.data() + t.size()) return v;
    return std::nullopt;
  }
  if (t[0] >= '0' && t[0] <= '9') {
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec == std::errc() && end == t.data() + t.size()) return v;
    return std::nullopt;
  }
  static const std::pair<const char*, std::uint32_t> kNames[] = {
      {"default", 0x1}, {"phy", 0x2},   {"unicast", 0x4}, {"multicast", 0x8}, {"broadcast", 0x10},
      {"arp", 0x20},    {"magic", 0x40}, {"ignore", 0x8000}, {"none", 0},     {"disabled", 0}};
  std::size_t start = 0;
  bool any = false;
  while (start <= t.size()) {
    std::size_t end = t.find_first_of(" ,|", start);
    if (end == std::string::npos) end = t.size();
    const std::string_view word = std::string_view(t).substr(start, end - start);
    start = end + 1;
    if (word.empty()) continue;
    bool known = false;
    for (const auto& [name, bit] : kNames) {
      if (word == name) {
        v |= bit;
        known = true;
      }
    }
    if (!known) return std::nullopt;
    any = true;
  }
  if (!any) return std::nullopt;
  return v;
}

NMWake nmWakeEffect(std::uint32_t flags) {
  if (flags & kNMIgnore) return NMWake::Ignore;
  if (flags == kNMDefault) return NMWake::Default;
  return (flags & kNMMagic) ? NMWake::On : NMWake::Off;
}

NMConfig readNetworkManager(const RootedFiles& files) {
  NMConfig nm;
  nm.installed = files.exists("/usr/sbin/NetworkManager") || files.exists("/usr/bin/NetworkManager");
  for (const auto& path : allInFolders(files,
                                       {"/etc/NetworkManager/system-connections",
                                        "/run/NetworkManager/system-connections",
                                        "/usr/lib/NetworkManager/system-connections"},
                                       isProfileName, nm.folders)) {
    nm.profiles.push_back(readConfigFile(files, path));
  }

  // NetworkManager.conf first, then conf.d snippets by file name; a
  // later value wins.
  std::vector<FolderError> ignored;
  std::vector<std::string> confs;
  if (files.exists("/etc/NetworkManager/NetworkManager.conf")) {
    confs.push_back("/etc/NetworkManager/NetworkManager.conf");
  }
  for (auto& p : mergedFolders(files,
                               {"/etc/NetworkManager/conf.d", "/run/NetworkManager/conf.d",
                                "/usr/lib/NetworkManager/conf.d"},
                               isConfName, ignored)) {
    confs.push_back(std::move(p));
  }
  bool ifupdownPlugin = false;
  bool ifupdownManaged = false;
  for (const auto& path : confs) {
    ConfigFile conf = readConfigFile(files, path);
    for (const auto& e : conf.entries) {
      if (e.section == "main" && e.key == "plugins") ifupdownPlugin = e.value.find("ifupdown") != std::string::npos;
      if (e.section == "ifupdown" && e.key == "managed") ifupdownManaged = !isFalse(e.value);
      if (e.section.rfind("connection", 0) != 0 || e.key != "ethernet.wake-on-lan") continue;
      const bool limited = lastEntry(conf.entries, e.section, "match-device") != nullptr;
      nm.global = {e.value, path, e.line, limited};
    }
  }
  nm.leavesIfupdownAlone = ifupdownPlugin && !ifupdownManaged;
  return nm;
}

void resolveNMDefault(const NMConfig& nm, WakeOwnerReport& owner) {
  if (nm.global.value.empty()) {
    owner.effect = BootWake::None;
    owner.note += "；全局 ethernet.wake-on-lan 未设置，NetworkManager 不改动 WoL（ignore）";
    return;
  }
  const std::string where = nm.global.file + ":" + std::to_string(nm.global.line);
  if (nm.global.uncertain) {
    owner.effect = BootWake::Unknown;
    owner.note += "；全局 ethernet.wake-on-lan 位于带 match-device 的段（" + where + "），无法判断";
    return;
  }
  const auto flags = parseNMWakeFlags(nm.global.value);
  const NMWake effect = flags ? nmWakeEffect(*flags) : NMWake::Ignore;
  owner.note += "；由全局 ethernet.wake-on-lan=" + nm.global.value + " 决定（" + where + "）";
  owner.effect = effect == NMWake::On ? BootWake::On : effect == NMWake::Off ? BootWake::Off : BootWake::None;
}

void networkManagerOwners(const NMConfig& nm, const LinkFacts& link, bool ifupdownStanza,
                          std::vector<WakeOwnerReport>& owners) {
  if (!nm.installed) return;  // profiles on disk do nothing without NetworkManager
  for (const auto& folder : nm.folders) {
    owners.push_back(unknownOwner("networkmanager", folder.path, folder.error));
  }
  for (const auto& f : nm.profiles) {
    if (!f.error.empty()) {
      owners.push_back(unknownOwner("networkmanager", f.path, f.error));
      continue;
    }
    std::string why;
    const auto match = matches(f, link, why);
    if (match && !*match) continue;
    WakeOwnerReport o;
    o.owner = "networkmanager";
    o.file = f.path;
    o.profile = profileName(f);
    o.note = why;
    if (!match) {
      o.effect = BootWake::Unknown;
      owners.push_back(std::move(o));
      continue;
    }
    const IniEntry* wol = find(f, {"ethernet", "802-3-ethernet"}, "wake-on-lan");
    if (wol) {
      o.line = wol->line;
      o.setting = "wake-on-lan=" + wol->value;
    } else {
      o.setting = "wake-on-lan 未设置（default）";
    }
    if (isFalse(value(f, {"connection"}, "autoconnect"))) {
      o.note += "；autoconnect=false，开机不会自动激活";
      owners.push_back(std::move(o));
      continue;
    }
    if (ifupdownStanza && nm.leavesIfupdownAlone) {
      o.note += "；接口由 /etc/network/interfaces 配置，NetworkManager 不接管（[ifupdown] managed=false）";
      owners.push_back(std::move(o));
      continue;
    }
    const auto flags = wol ? parseNMWakeFlags(wol->value) : std::optional<std::uint32_t>(kNMDefault);
    if (!flags) {
      o.effect = BootWake::Unknown;
      o.note += "；wake-on-lan 的值无法识别";
    } else {
      switch (nmWakeEffect(*flags)) {
        case NMWake::On: o.effect = BootWake::On; break;
        case NMWake::Off: o.effect = BootWake::Off; break;
        case NMWake::Ignore: o.note += "；ignore：NetworkManager 不改动 WoL"; break;
        case NMWake::Default: resolveNMDefault(nm, o); break;
      }
    }
    owners.push_back(std::move(o));
  }
}

}  // namespace netrouse
