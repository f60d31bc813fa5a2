#include "collect/linux/network_manager.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "util/address.h"
#include "util/glob.h"
#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

constexpr std::uint32_t kNMDefault = 0x1;
constexpr std::uint32_t kNMMagic = 0x40;
constexpr std::uint32_t kNMIgnore = 0x8000;
constexpr std::uint32_t kNMKnown = 0x7E | kNMDefault | kNMIgnore;  // phy .. magic, and the two exclusive flags

const char* const kEtcProfiles = "/etc/NetworkManager/system-connections";
const char* const kRunProfiles = "/run/NetworkManager/system-connections";
const char* const kLibProfiles = "/usr/lib/NetworkManager/system-connections";

// What the keyfile plugin skips: hidden, backup and editor files.
bool isProfileName(std::string_view name) {
  if (name.empty() || name[0] == '.') return false;
  for (const char* suffix : {"~", ".swp", ".swpx", ".bak", ".tmp", ".nmmeta", ".rpmnew", ".rpmsave",
                             ".dpkg-old", ".dpkg-new", ".dpkg-dist", ".dpkg-tmp"}) {
    if (name.ends_with(suffix)) return false;
  }
  return true;
}

const IniEntry* findEntry(const std::vector<IniEntry>& entries, std::initializer_list<std::string_view> sections,
                     std::string_view key) {
  for (auto section : sections) {
    if (const IniEntry* e = lastEntry(entries, section, key)) return e;
  }
  return nullptr;
}

std::string value(const std::vector<IniEntry>& entries, std::initializer_list<std::string_view> sections,
                  std::string_view key) {
  const IniEntry* e = findEntry(entries, sections, key);
  return e ? e->value : "";
}

bool isFalse(std::string_view v) {
  const std::string t = toLower(trimSpace(v));
  return t == "false" || t == "no" || t == "0" || t == "off";
}

std::string fileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Why NetworkManager refuses a keyfile: it must belong to root and be
// readable by nobody else.
std::string insecurity(const FileStatus& st, std::uint32_t rootUID) {
  if (st.uid != rootUID) return "owner uid " + std::to_string(st.uid);
  if (st.mode & 077) {
    static const char kDigits[] = "01234567";
    std::string mode = "mode 0";
    for (int shift = 6; shift >= 0; shift -= 3) mode += kDigits[(st.mode >> shift) & 7];
    return mode;
  }
  return "";
}

// The profile's display name: its id, else the file name without
// ".nmconnection".
std::string profileName(const NMProfile& p) {
  if (!p.id.empty()) return p.id;
  std::string name = fileName(p.path);
  if (name.ends_with(".nmconnection")) name.resize(name.size() - 13);
  return name;
}

// Whether the profile can activate on the interface, with the
// restriction that said so.
MatchResult profileMatches(const NMProfile& p, const LinkFacts& link, std::string& why) {
  if (p.type != "ethernet" && p.type != "802-3-ethernet") return {Match::No, "type=" + p.type, std::nullopt};
  if (!p.unevaluatedMatch.empty()) return {Match::CannotJudge, "[match] " + p.unevaluatedMatch[0], std::nullopt};
  // Every restriction the profile names must hold.
  std::vector<std::string> said;
  if (!p.interfaceName.empty()) {
    if (p.interfaceName != link.name) return {Match::No, "interface-name=" + p.interfaceName, std::nullopt};
    said.push_back("interface-name=" + p.interfaceName);
  }
  if (!p.macAddress.empty()) {
    const std::string normal = normalizeMAC(p.macAddress).value_or("");
    // NetworkManager compares with the card's permanent address.
    const std::string& own = link.permanentMAC.empty() ? link.mac : link.permanentMAC;
    if (normal.empty() || (normal != own && normal != link.mac)) {
      return {Match::No, "mac-address=" + p.macAddress, std::nullopt};
    }
    said.push_back("mac-address=" + p.macAddress);
  }
  if (!p.matchInterfaceNames.empty()) {
    bool any = false, positive = false;
    for (std::string_view pattern : p.matchInterfaceNames) {
      const bool negated = pattern[0] == '!';
      if (negated) pattern.remove_prefix(1);
      positive = positive || !negated;
      if (globMatch(pattern, link.name)) {
        if (negated) return {Match::No, "[match] interface-name", std::nullopt};
        any = true;
      }
    }
    // Only exclusions: every other interface matches.
    if (!any && positive) return {Match::No, "[match] interface-name", std::nullopt};
    said.push_back("[match] interface-name=" + joinTexts(p.matchInterfaceNames, ";"));
  }
  why = joinTexts(said, "; ");
  return {};
}

// The merged configuration's files in the order NetworkManager reads them:
// /usr/lib's conf.d, /run's, NetworkManager.conf, then /etc's conf.d; a
// name in /run or /etc hides the same name in /usr/lib.
std::vector<std::string> configFiles(const RootedFiles& files) {
  std::vector<FolderError> ignored;
  const auto lib = allInFolders(files, {"/usr/lib/NetworkManager/conf.d"}, isConfName, ignored);
  const auto run = allInFolders(files, {"/run/NetworkManager/conf.d"}, isConfName, ignored);
  const auto etc = allInFolders(files, {"/etc/NetworkManager/conf.d"}, isConfName, ignored);
  auto hidden = [&](const std::string& path) {
    const std::string name = fileName(path);
    for (const auto* list : {&run, &etc}) {
      for (const auto& p : *list) {
        if (fileName(p) == name) return true;
      }
    }
    return false;
  };
  std::vector<std::string> order;
  for (const auto& p : lib) {
    if (!hidden(p)) order.push_back(p);
  }
  order.insert(order.end(), run.begin(), run.end());
  order.push_back("/etc/NetworkManager/NetworkManager.conf");
  order.insert(order.end(), etc.begin(), etc.end());
  return order;
}

// ethernet.wake-on-lan in force: [connection-*] sections are searched
// first, those of later files before those of earlier ones, and
// [connection] last, where the last file's value wins. A section limited
// by match-device counts where its devices hold the card; without a card
// (or where that cannot be judged) it leaves the value uncertain.
NMGlobal readGlobal(const std::vector<ConfigFile>& configs, const LinkFacts* link) {
  NMGlobal fallback;
  for (auto file = configs.rbegin(); file != configs.rend(); ++file) {
    std::vector<std::string> sections;  // in order of appearance
    for (const auto& e : file->entries) {
      if (e.section.rfind("connection", 0) == 0 && e.section != "connection" &&
          std::find(sections.begin(), sections.end(), e.section) == sections.end()) {
        sections.push_back(e.section);
      }
    }
    for (const auto& section : sections) {
      const IniEntry* device = lastEntry(file->entries, section, "match-device");
      const Match holds = !device ? Match::Yes : link ? nmDeviceSpecMatches(device->value, *link) : Match::CannotJudge;
      if (holds == Match::No) continue;
      const bool limited = holds == Match::CannotJudge;
      const IniEntry* wol = lastEntry(file->entries, section, "ethernet.wake-on-lan");
      if (!wol) {
        // A section for some devices that stops the search there.
        const IniEntry* stop = lastEntry(file->entries, section, "stop-match");
        if (device && stop && !isFalse(stop->value)) {
          if (limited) return {std::nullopt, "", file->path, stop->line, true};
          return {};  // it holds for the card: the search ends here, with no value
        }
        continue;
      }
      return {parseNMNumber(wol->value), wol->value, file->path, wol->line, limited};
    }
  }
  for (const auto& file : configs) {
    if (const IniEntry* wol = lastEntry(file.entries, "connection", "ethernet.wake-on-lan")) {
      fallback = {parseNMNumber(wol->value), wol->value, file.path, wol->line, false};
    }
  }
  return fallback;
}

WakeOwnerReport profileOwner(const NMProfile& p) {
  WakeOwnerReport o;
  o.owner = WakeOwner::NetworkManager;
  o.file = p.path;
  o.profile = profileName(p);
  if (!p.wakeWritten.empty()) {
    o.line = p.wakeLine;
    o.setting = "wake-on-lan=" + p.wakeWritten;
  }
  return o;
}

// The effect of a profile that activates.
void judgeProfile(const NMConfig& nm, const LinkFacts& link, const NMProfile& p, bool ifupdownStanza,
                  WakeOwnerReport& o) {
  if (!p.autoconnect) {
    o.notes.push_back({OwnerReason::NMAutoconnectOff});
    return;
  }
  if (ifupdownStanza && nm.leavesIfupdownAlone) {
    o.notes.push_back({OwnerReason::NMIfupdownUnmanaged});
    return;
  }
  if (p.wakeNotANumber) o.notes.push_back({OwnerReason::NMValueNotANumber, p.wakeWritten});
  switch (nmWakeEffect(p.wakeOnLan.value_or(kNMDefault))) {
    case NMWake::On: o.effect = BootWake::On; break;
    case NMWake::Off: o.effect = BootWake::Off; break;
    case NMWake::Ignore: o.notes.push_back({OwnerReason::NMIgnore}); break;
    case NMWake::Default: resolveNMDefault(nm, link, o); break;
  }
}

}  // namespace

namespace {

// One entry of a device list (NetworkManager.conf(5), "Device List
// Format").
Match oneSpec(std::string_view spec, const LinkFacts& link) {
  if (spec == "*") return Match::Yes;
  auto after = [&](std::string_view prefix) -> std::optional<std::string_view> {
    if (spec.rfind(prefix, 0) != 0) return std::nullopt;
    return spec.substr(prefix.size());
  };
  if (auto name = after("interface-name:")) {
    if (!name->empty() && (*name)[0] == '=') return name->substr(1) == link.name ? Match::Yes : Match::No;
    if (!name->empty() && (*name)[0] == '~') {
      return globMatch(toLower(name->substr(1)), toLower(link.name)) ? Match::Yes : Match::No;
    }
    return globMatch(*name, link.name) ? Match::Yes : Match::No;
  }
  std::optional<std::string_view> mac = after("mac:");
  if (!mac && spec.find(':') != std::string_view::npos && normalizeMAC(std::string(spec))) mac = spec;
  if (mac) {
    // The device's permanent address: a card without one (a veth) matches
    // no mac: entry (the daemon in tests/oracles shows it).
    const auto want = normalizeMAC(std::string(*mac));
    return want && !link.permanentMAC.empty() && *want == link.permanentMAC ? Match::Yes : Match::No;
  }
  if (auto type = after("type:")) {
    const bool ethernet = link.type == "ether" && !link.wireless && link.kind.empty();
    if (*type == "ethernet") return ethernet ? Match::Yes : Match::No;
    if (*type == "wifi") return link.wireless ? Match::Yes : Match::No;
    if (*type == "veth") return link.kind == "veth" ? Match::Yes : Match::No;
    return Match::CannotJudge;
  }
  if (auto driver = after("driver:")) {
    if (driver->find('/') != std::string_view::npos) return Match::CannotJudge;  // a driver version: not read
    return globMatch(*driver, link.driver) ? Match::Yes : Match::No;
  }
  return Match::CannotJudge;  // s390-subchannels:, dhcp-plugin: and what is not known here
}

}  // namespace

Match nmDeviceSpecMatches(std::string_view list, const LinkFacts& link) {
  bool positive = false, positiveUnknown = false, anyPositive = false, negativeUnknown = false;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find_first_of(",;", start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view spec = trimSpace(list.substr(start, end - start));
    start = end + 1;
    if (spec.empty()) continue;
    if (spec.rfind("except:", 0) == 0) {
      // A negative match wins over the positive ones.
      const Match m = oneSpec(spec.substr(7), link);
      if (m == Match::Yes) return Match::No;
      negativeUnknown = negativeUnknown || m == Match::CannotJudge;
      continue;
    }
    anyPositive = true;
    const Match m = oneSpec(spec, link);
    positive = positive || m == Match::Yes;
    positiveUnknown = positiveUnknown || m == Match::CannotJudge;
  }
  // A list of negative matches alone holds for every other device.
  const Match positives = !anyPositive || positive ? Match::Yes : positiveUnknown ? Match::CannotJudge : Match::No;
  if (positives == Match::No) return Match::No;
  if (negativeUnknown || positives == Match::CannotJudge) return Match::CannotJudge;
  return Match::Yes;
}

namespace {

// Whether NetworkManager leaves the card alone: [keyfile]
// unmanaged-devices, then the [device*] sections with managed=, the first
// that holds for the card deciding.
std::optional<OwnerNote> unmanagedBy(const NMConfig& nm, const LinkFacts& link) {
  if (!nm.unmanagedDevices.empty()) {
    const Match m = nmDeviceSpecMatches(nm.unmanagedDevices, link);
    if (m == Match::Yes) return OwnerNote{OwnerReason::NMDeviceUnmanaged, "[keyfile] unmanaged-devices=" + nm.unmanagedDevices};
    if (m == Match::CannotJudge) {
      return OwnerNote{OwnerReason::NMDeviceMaybeUnmanaged, "[keyfile] unmanaged-devices=" + nm.unmanagedDevices};
    }
  }
  for (const auto& d : nm.deviceSections) {
    const Match m = d.matchDevice.empty() ? Match::Yes : nmDeviceSpecMatches(d.matchDevice, link);
    if (m == Match::No) continue;
    const std::string where = d.file + ":" + std::to_string(d.line);
    if (m == Match::CannotJudge) return OwnerNote{OwnerReason::NMDeviceMaybeUnmanaged, "match-device=" + d.matchDevice, where};
    if (!d.managed) return OwnerNote{OwnerReason::NMDeviceUnmanaged, "managed=false（match-device=" + d.matchDevice + "）", where};
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> parseNMNumber(std::string_view text) {
  const std::string t(trimSpace(text));
  if (t.empty() || t[0] == '-') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(t.c_str(), &end, 0);
  if (errno != 0 || end == t.c_str() || *end != '\0' || v > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

bool nmWakeConflict(std::uint32_t flags) { return (flags & (kNMDefault | kNMIgnore)) && (flags & (flags - 1)); }

NMWake nmWakeEffect(std::uint32_t flags) {
  flags &= kNMKnown;
  if (flags & kNMIgnore) return NMWake::Ignore;
  if (flags == kNMDefault) return NMWake::Default;
  return (flags & kNMMagic) ? NMWake::On : NMWake::Off;
}

NMProfile parseNMProfile(std::string path, std::string_view text) {
  NMProfile p;
  p.path = std::move(path);
  const std::vector<IniEntry> entries = parseIni(text);
  p.id = value(entries, {"connection"}, "id");
  p.uuid = value(entries, {"connection"}, "uuid");
  p.type = value(entries, {"connection"}, "type");
  p.interfaceName = value(entries, {"connection"}, "interface-name");
  p.macAddress = value(entries, {"ethernet", "802-3-ethernet"}, "mac-address");
  p.autoconnect = !isFalse(value(entries, {"connection"}, "autoconnect"));
  const std::string priority(trimSpace(value(entries, {"connection"}, "autoconnect-priority")));
  if (!priority.empty() && priority.size() < 12) {
    char* end = nullptr;
    const long long v = std::strtoll(priority.c_str(), &end, 10);
    if (*end == '\0') p.autoconnectPriority = v;
  }

  if (const IniEntry* wol = findEntry(entries, {"ethernet", "802-3-ethernet"}, "wake-on-lan")) {
    p.wakeWritten = wol->value;
    p.wakeLine = wol->line;
    p.wakeOnLan = parseNMNumber(wol->value);
    p.wakeNotANumber = !p.wakeOnLan;
  }
  for (const auto& e : entries) {
    if (e.section != "match" || e.value.empty()) continue;
    if (e.key != "interface-name") {
      p.unevaluatedMatch.push_back(e.key + "=" + e.value);
      continue;
    }
    // A list: ";" separates, as GKeyFile writes it; blanks and "," too.
    std::size_t start = 0;
    while (start <= e.value.size()) {
      std::size_t end = e.value.find_first_of(",; ", start);
      if (end == std::string::npos) end = e.value.size();
      if (end > start) p.matchInterfaceNames.push_back(e.value.substr(start, end - start));
      start = end + 1;
    }
  }
  return p;
}

NMKeyfileRead libnmKeyfileRead() {
  return [](const std::string& text, const std::string& folder)
             -> std::optional<tl::expected<NMKeyfileSettings, std::string>> {
    static const std::unique_ptr<NMKeyfileReader> reader = loadNMKeyfileReader();
    if (!reader) return std::nullopt;
    return reader->read(text, folder);
  };
}

NMConfig readNetworkManager(const RootedFiles& files, const NMKeyfileRead& libnm) {
  NMConfig nm;
  nm.installed = files.exists("/usr/sbin/NetworkManager") || files.exists("/usr/bin/NetworkManager");
  for (const auto& path : allInFolders(files, {kEtcProfiles, kRunProfiles, kLibProfiles}, isProfileName, nm.folders)) {
    // Beside /etc, only *.nmconnection files are profiles.
    if (path.rfind(kEtcProfiles, 0) != 0 && !path.ends_with(".nmconnection")) continue;
    auto text = files.read(path);
    if (!text) {
      NMProfile p;
      p.path = path;
      p.error = text.error();
      nm.profiles.push_back(std::move(p));
      continue;
    }
    NMProfile p = parseNMProfile(path, *text);
    p.invalidWake = p.wakeOnLan && nmWakeConflict(*p.wakeOnLan);
    if (auto st = files.status(path)) p.insecure = insecurity(*st, files.rootUID());
    p.gone = path.rfind(kRunProfiles, 0) == 0 && fileName(path).rfind("netplan-", 0) != 0;
    // NetworkManager's own reader decides what the file sets, where it
    // can be loaded.
    if (auto own = libnm && nm.installed ? libnm(*text, path.substr(0, path.rfind('/'))) : std::nullopt) {
      if (!*own) {
        p.error = ReadError{ReadProblem::Other, own->error()};
      } else {
        p.readByLibnm = true;
        p.interfaceName = (*own)->interfaceName;
        p.macAddress = (*own)->macAddress;
        p.wakeOnLan = (*own)->wakeOnLan == kNMDefault ? std::nullopt : std::optional<std::uint32_t>((*own)->wakeOnLan);
        p.invalidWake = nmWakeConflict((*own)->wakeOnLan);
      }
    }
    nm.profiles.push_back(std::move(p));
  }
  bool ifupdownPlugin = false;
  bool ifupdownManaged = false;
  std::vector<ConfigFile> configs;
  for (const auto& path : configFiles(files)) {
    if (!files.exists(path)) continue;
    configs.push_back(readConfigFile(files, path));
    for (const auto& e : configs.back().entries) {
      if (e.section == "main" && e.key == "plugins") ifupdownPlugin = e.value.find("ifupdown") != std::string::npos;
      if (e.section == "ifupdown" && e.key == "managed") ifupdownManaged = !isFalse(e.value);
    }
  }
  nm.global = readGlobal(configs, nullptr);
  nm.leavesIfupdownAlone = ifupdownPlugin && !ifupdownManaged;
  for (const auto& file : configs) {
    for (const auto& e : file.entries) {
      if (e.section == "keyfile" && e.key == "unmanaged-devices") nm.unmanagedDevices = e.value;
      if (e.section == "main" && e.key == "no-auto-default") nm.noAutoDefault = e.value;
    }
    std::vector<std::string> sections;
    for (const auto& e : file.entries) {
      if (e.section.rfind("device", 0) == 0 &&
          std::find(sections.begin(), sections.end(), e.section) == sections.end()) {
        sections.push_back(e.section);
      }
    }
    for (const auto& section : sections) {
      const IniEntry* managed = lastEntry(file.entries, section, "managed");
      if (!managed) continue;
      const IniEntry* device = lastEntry(file.entries, section, "match-device");
      nm.deviceSections.push_back({device ? device->value : "", !isFalse(managed->value), file.path, managed->line});
    }
  }
  // When each profile was last active: NetworkManager's own record (the
  // keyfile's timestamp= is not read back, nm-settings-nmcli(5), and the
  // daemon in tests/oracles picks without it).
  if (auto stamps = files.read("/var/lib/NetworkManager/timestamps")) {
    for (const auto& e : parseIni(*stamps)) {
      if (e.section != "timestamps" || e.value.empty() || e.value.size() > 19 ||
          !std::all_of(e.value.begin(), e.value.end(), isDecimalDigit)) {
        continue;
      }
      for (auto& p : nm.profiles) {
        if (!p.uuid.empty() && p.uuid == e.key) p.timestamp = std::stoull(e.value);
      }
    }
  }
  if (auto state = files.read("/var/lib/NetworkManager/no-auto-default.state")) {
    for (const auto& entry : splitWords(*state)) {
      std::string_view rest = entry;
      while (!rest.empty()) {
        const std::size_t comma = rest.find_first_of(",;");
        if (comma != 0) nm.noAutoDefaultState.emplace_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
    }
  }
  nm.configs = std::move(configs);
  return nm;
}

std::optional<std::string> activatedProfile(const RootedFiles& files, int ifindex) {
  if (ifindex <= 0) return std::nullopt;
  auto record = files.read("/run/NetworkManager/devices/" + std::to_string(ifindex));
  if (!record) return std::nullopt;
  for (const auto& e : parseIni(*record)) {
    if (e.key == "connection-uuid" && !e.value.empty()) return e.value;
  }
  return std::nullopt;
}

NMGlobal nmGlobalFor(const NMConfig& nm, const LinkFacts& link) { return readGlobal(nm.configs, &link); }

void resolveNMDefault(const NMConfig& nm, const LinkFacts& link, WakeOwnerReport& owner) {
  const NMGlobal g = nmGlobalFor(nm, link);
  if (g.written.empty() && !g.uncertain) {
    owner.notes.push_back({OwnerReason::NMGlobalUnset});
    return;
  }
  const std::string where = g.file + ":" + std::to_string(g.line);
  if (g.uncertain && g.written.empty()) {  // a stop-match section for some devices
    owner.effect = BootWake::Unknown;
    owner.notes.push_back({OwnerReason::NMGlobalUncertain, where});
    return;
  }
  if (g.uncertain) {
    owner.effect = BootWake::Unknown;
    owner.notes.push_back({OwnerReason::NMGlobalUncertain, where});
    return;
  }
  // No number (or none up to 2^31 - 1, or one with conflicting flags) is as
  // good as unset, and unset means ignore: NetworkManager leaves the card
  // alone.
  const bool usable = g.value && *g.value <= 0x7FFFFFFFu && !nmWakeConflict(*g.value);
  owner.notes.push_back(
      {usable ? OwnerReason::NMGlobalDecides : OwnerReason::NMGlobalNotANumber, g.written, where});
  NMWake effect = usable ? nmWakeEffect(*g.value) : NMWake::Ignore;
  if (effect == NMWake::Default) effect = NMWake::Ignore;
  owner.effect = effect == NMWake::On ? BootWake::On : effect == NMWake::Off ? BootWake::Off : BootWake::None;
}

namespace {

// A profile that may activate on the card, with its owner.
struct Candidate {
  std::size_t owner;
  const NMProfile* profile;
  bool sure;  // its match holds for certain
};

// NetworkManager activates, of the profiles that may autoconnect on the
// card, the one of the highest autoconnect-priority, then the one used
// most recently (nm_utils_cmp_connection_by_autoconnect_priority): the
// others on the card stay unused.
void chooseAmong(const std::vector<Candidate>& candidates, std::vector<WakeOwnerReport>& owners) {
  const Candidate* best = nullptr;
  for (const auto& c : candidates) {
    if (!c.sure) continue;
    if (!best || c.profile->autoconnectPriority > best->profile->autoconnectPriority ||
        (c.profile->autoconnectPriority == best->profile->autoconnectPriority &&
         c.profile->timestamp > best->profile->timestamp)) {
      best = &c;
    }
  }
  if (!best) return;
  for (const auto& c : candidates) {
    if (&c == best || !c.sure) continue;
    const bool lowerPriority = c.profile->autoconnectPriority < best->profile->autoconnectPriority;
    if (!lowerPriority && c.profile->timestamp >= best->profile->timestamp) continue;  // a tie: either may
    WakeOwnerReport& o = owners[c.owner];
    o.effect = BootWake::None;
    const std::string why =
        lowerPriority ? "autoconnect-priority " + std::to_string(best->profile->autoconnectPriority) + " > " +
                            std::to_string(c.profile->autoconnectPriority)
                      : "同优先级，最近一次使用较晚";
    o.notes.insert(o.notes.begin(), {OwnerReason::NMNotChosen, profileName(*best->profile) + "（" + why + "）"});
  }
}

// Whether NetworkManager makes its own "Wired connection" for the card:
// a wired card it manages that no profile can be used on, unless
// no-auto-default names it (or a user deleted the one it made).
bool makesDefault(const NMConfig& nm, const LinkFacts& link) {
  if (link.type != "ether" || link.wireless) return false;
  if (!nm.noAutoDefault.empty() && nmDeviceSpecMatches(nm.noAutoDefault, link) != Match::No) return false;
  for (const auto& entry : nm.noAutoDefaultState) {
    if (nmDeviceSpecMatches(entry, link) != Match::No) return false;
  }
  return true;
}

}  // namespace

void networkManagerOwners(const NMConfig& nm, const LinkFacts& link, bool ifupdownStanza,
                          const std::optional<std::string>& activatedUUID, std::vector<WakeOwnerReport>& owners,
                          const std::optional<OwnerNote>& udevUnmanaged) {
  if (!nm.installed) return;  // profiles on disk do nothing without NetworkManager
  for (const auto& folder : nm.folders) {
    owners.push_back(unreadableOwner(WakeOwner::NetworkManager, folder.path, folder.error));
  }
  // udev's mark first: NetworkManager reads it when the device appears.
  std::optional<OwnerNote> unmanaged = udevUnmanaged;
  if (!unmanaged || unmanaged->reason != OwnerReason::NMDeviceUnmanaged) {
    if (auto byConfig = unmanagedBy(nm, link)) unmanaged = byConfig;
  }
  // The profile NetworkManager activated at this boot is the owner, in the
  // file that will be there after a reboot.
  if (activatedUUID && !unmanaged) {
    const NMProfile* chosen = nullptr;
    for (const auto& p : nm.profiles) {
      if (p.error || !p.insecure.empty() || p.invalidWake || p.uuid != *activatedUUID || p.gone) continue;
      chosen = &p;
      break;
    }
    if (chosen) {
      WakeOwnerReport o = profileOwner(*chosen);
      o.notes.push_back({OwnerReason::NMActivatedAtBoot});
      o.notes.push_back({chosen->readByLibnm ? OwnerReason::NMReadByLibnm : OwnerReason::NMReadByNetrouse});
      judgeProfile(nm, link, *chosen, ifupdownStanza, o);
      owners.push_back(std::move(o));
      return;
    }
  }
  const std::size_t first = owners.size();
  std::vector<Candidate> candidates;
  bool compatible = false, maybeCompatible = false;  // a profile NetworkManager could use on the card
  for (const auto& p : nm.profiles) {
    if (p.error) {
      owners.push_back(unreadableOwner(WakeOwner::NetworkManager, p.path, *p.error));
      maybeCompatible = true;
      continue;
    }
    std::string why;
    const MatchResult m = profileMatches(p, link, why);
    if (m.match == Match::No) continue;
    WakeOwnerReport o = profileOwner(p);
    if (!p.insecure.empty()) {
      o.notes.push_back({OwnerReason::NMInsecure, p.insecure});
      owners.push_back(std::move(o));
      continue;
    }
    if (p.invalidWake) {
      o.notes.push_back({OwnerReason::NMInvalid});
      owners.push_back(std::move(o));
      continue;
    }
    if (p.gone) {
      o.notes.push_back({OwnerReason::NMGoneAtReboot});
      owners.push_back(std::move(o));
      continue;
    }
    (m.match == Match::Yes ? compatible : maybeCompatible) = true;
    for (const auto& other : nm.profiles) {
      if (other.gone && !other.error && !p.uuid.empty() && other.uuid == p.uuid) {
        o.notes.push_back({OwnerReason::NMShadowedUntilReboot, other.path});
      }
    }
    if (m.match == Match::CannotJudge) {
      o.effect = BootWake::Unknown;
      o.notes.push_back({OwnerReason::NMMatchNotJudged, m.condition});
      candidates.push_back({owners.size(), &p, false});
      owners.push_back(std::move(o));
      continue;
    }
    o.notes.push_back(why.empty() ? OwnerNote{OwnerReason::NMUnrestricted} : OwnerNote{OwnerReason::NMMatchedBy, why});
    if (!p.predicted) o.notes.push_back({p.readByLibnm ? OwnerReason::NMReadByLibnm : OwnerReason::NMReadByNetrouse});
    judgeProfile(nm, link, p, ifupdownStanza, o);
    if (p.autoconnect && !(ifupdownStanza && nm.leavesIfupdownAlone)) candidates.push_back({owners.size(), &p, true});
    owners.push_back(std::move(o));
  }
  chooseAmong(candidates, owners);
  if (!compatible && !maybeCompatible && !unmanaged && makesDefault(nm, link) &&
      !(ifupdownStanza && nm.leavesIfupdownAlone)) {
    // Made at every boot and kept in /run: it carries no wake-on-lan, so
    // the global setting decides.
    WakeOwnerReport o;
    o.owner = WakeOwner::NetworkManager;
    o.profile = "Wired connection 1";
    o.notes.push_back({OwnerReason::NMAutoDefault});
    resolveNMDefault(nm, link, o);
    owners.push_back(std::move(o));
  }
  if (!unmanaged) return;
  for (std::size_t i = first; i < owners.size(); ++i) {
    WakeOwnerReport& o = owners[i];
    if (o.effect == BootWake::None) continue;
    if (unmanaged->reason == OwnerReason::NMDeviceUnmanaged) {
      o.effect = BootWake::None;
      o.notes.insert(o.notes.begin(), *unmanaged);
    } else {
      o.effect = BootWake::Unknown;
      o.notes.push_back(*unmanaged);
    }
  }
}

}  // namespace netrouse
