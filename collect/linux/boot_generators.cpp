#include "collect/linux/boot_generators.h"

#include <algorithm>
#include <map>

#include "util/text.h"

namespace netrouse {
namespace {

// systemd's hidden_or_backup_file(): names its generators pass over.
bool isHiddenOrBackup(std::string_view name) {
  if (name.empty() || name[0] == '.' || name.ends_with("~")) return true;
  if (name == "lost+found" || name == "aquota.user" || name == "aquota.group") return true;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view suffix = name.substr(dot + 1);
  for (const char* s : {"rpmnew", "rpmsave", "rpmorig", "dpkg-old", "dpkg-new", "dpkg-tmp", "dpkg-dist", "dpkg-bak",
                        "dpkg-backup", "dpkg-remove", "ucf-new", "ucf-old", "ucf-dist", "swp", "bak", "old", "new"}) {
    if (suffix == s) return true;
  }
  return false;
}

// "wol.sh" -> "wol.service", as sysv_translate_name() does.
std::string serviceOf(std::string_view script) {
  if (script.ends_with(".sh")) script.remove_suffix(3);
  return std::string(script) + ".service";
}

bool startsWithNoCase(std::string_view text, std::string_view word) { return startsWithFold(text, 0, word); }

// One init script as the generator reads it.
struct SysvScript {
  SystemdUnit unit;
  std::string file;  // "wol" or "wol.sh"
  bool hasLsb = false;
  int startPriority = -1;  // the highest SNN of its S links; -1 without one
  std::vector<std::string> wantedBy;
};

// sysv_translate_facility(): a word of the LSB header as a unit name, or
// nothing where the generator drops it.
std::optional<std::string> facilityUnit(std::string_view word, std::string_view file) {
  static const std::pair<const char*, const char*> kFacilities[] = {
      {"local_fs", nullptr},           {"network", "network-online.target"}, {"named", "nss-lookup.target"},
      {"portmap", "rpcbind.target"},   {"remote_fs", "remote-fs.target"},    {"syslog", nullptr},
      {"time", "time-sync.target"},
  };
  const std::string_view bare = word.starts_with('$') ? word.substr(1) : word;
  for (const auto& [facility, unit] : kFacilities) {
    if (bare != facility) continue;
    if (!unit) return std::nullopt;
    return std::string(unit);
  }
  if (word.starts_with('$')) return std::string(bare) + ".target";
  if (file.ends_with(".sh")) file.remove_suffix(3);
  if (bare == file) return std::nullopt;
  return serviceOf(bare);
}

void addUnique(std::vector<std::string>& list, const std::string& item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// load_sysv(): the header between "### BEGIN INIT INFO" and "### END INIT
// INFO" (keys without regard to case), the whole file read.
void readLsbHeader(std::string_view text, SysvScript& s) {
  bool inHeader = false;
  for (std::string_view raw : splitLines(text)) {
    std::string_view line = trimPatternSpace(raw);
    if (!line.starts_with('#')) continue;
    if (!inHeader && line == "### BEGIN INIT INFO") {
      inHeader = s.hasLsb = true;
      continue;
    }
    if (inHeader && line == "### END INIT INFO") {
      inHeader = false;
      continue;
    }
    if (!inHeader) continue;
    line = trimPatternSpace(line.substr(1));
    const bool provides = startsWithNoCase(line, "Provides:");
    const bool before = startsWithNoCase(line, "X-Start-Before:");
    const bool after = startsWithNoCase(line, "Required-Start:") || startsWithNoCase(line, "Should-Start:") ||
                       startsWithNoCase(line, "X-Start-After:");
    if (!provides && !before && !after) continue;
    for (const auto& word : splitWords(line.substr(line.find(':') + 1))) {
      const auto unit = facilityUnit(word, s.file);
      if (!unit) continue;
      SystemdUnit& u = s.unit;
      if (provides) {
        // A target the script provides is pulled in and waits for it; a
        // service name is an alias, which nothing here asks for by name.
        if (unit->ends_with(".target")) {
          addUnique(u.before, *unit);
          addUnique(u.pulls, *unit);
        }
        if (*unit == "network-online.target") {
          addUnique(u.before, "network.target");
          addUnique(u.pulls, "network.target");
        }
      } else if (before) {
        addUnique(u.before, *unit);
      } else {
        addUnique(u.after, *unit);
        // network-online.target must be pulled in to be waited for.
        if (*unit == "network-online.target") addUnique(u.pulls, *unit);
      }
    }
  }
}

// fix_order(): where one of two scripts has no LSB header, the digits of
// their S links order them.
void orderByPriority(std::vector<SysvScript>& scripts) {
  for (auto& s : scripts) {
    if (s.startPriority < 0) continue;
    for (const auto& other : scripts) {
      if (&other == &s || other.startPriority < 0 || (s.hasLsb && other.hasLsb)) continue;
      if (other.startPriority < s.startPriority) addUnique(s.unit.after, other.unit.name);
      if (other.startPriority > s.startPriority) addUnique(s.unit.before, other.unit.name);
    }
  }
}

void addInitScripts(const RootedFiles& files, Generated& g) {
  auto names = files.list("/etc/init.d");
  if (!names) return;
  std::vector<SysvScript> scripts;
  for (const auto& name : *names) {
    const std::string path = "/etc/init.d/" + name;
    const auto skip = [&](const std::string& why) { g.skipped.emplace_back(path, why); };
    if (isHiddenOrBackup(name)) {
      if (name[0] != '.') skip("文件名是备份或打包遗留文件的名字");
      continue;
    }
    const auto st = files.status(path);
    if (!st || !st->regular) continue;
    if (!(st->mode & 0100)) {
      skip("所有者没有执行权限（sudo chmod +x " + path + "）");
      continue;
    }
    const std::string unit = serviceOf(name);
    const bool known = std::any_of(scripts.begin(), scripts.end(), [&](const SysvScript& s) { return s.unit.name == unit; });
    if (known) {
      skip("同名的 " + unit + " 已由另一个脚本生成");
      continue;
    }
    if (hasUnitFile(files, unit)) {
      skip("已有同名的 unit 文件 " + unit + "，由它代替这个脚本");
      continue;
    }
    SysvScript s;
    s.file = name;
    s.unit.name = unit;
    s.unit.fragment = path;
    s.unit.generator = "systemd-sysv-generator";
    s.unit.type = "forking";
    s.unit.exec.push_back({"ExecStart", path, 0, path + " start"});
    readLsbHeader(files.read(path).value_or(""), s);
    scripts.push_back(std::move(s));
  }
  static const std::pair<const char*, const char*> kRunLevels[] = {
      {"/etc/rc1.d", "rescue.target"},     {"/etc/rc2.d", "multi-user.target"}, {"/etc/rc3.d", "multi-user.target"},
      {"/etc/rc4.d", "multi-user.target"}, {"/etc/rc5.d", "graphical.target"},
  };
  for (const auto& [folder, target] : kRunLevels) {
    auto links = files.list(folder);
    if (!links) continue;
    for (const auto& l : *links) {
      if (isHiddenOrBackup(l) || l.size() < 4 || l[0] != 'S' || !isDecimalDigit(l[1]) || !isDecimalDigit(l[2])) continue;
      // The link's name, not where it points, names the service.
      const std::string unit = serviceOf(std::string_view(l).substr(3));
      auto s = std::find_if(scripts.begin(), scripts.end(), [&](const SysvScript& x) { return x.unit.name == unit; });
      if (s == scripts.end()) continue;
      s->startPriority = std::max(s->startPriority, (l[1] - '0') * 10 + (l[2] - '0'));
      addUnique(s->wantedBy, target);
    }
  }
  orderByPriority(scripts);
  for (auto& s : scripts) {
    for (const auto& target : s.wantedBy) g.wants.emplace_back(s.unit.name, target);
    g.units.push_back(std::move(s.unit));
  }
}

}  // namespace

Generated bootGenerated(const RootedFiles& files) {
  Generated g;
  // access("/etc/rc.local", X_OK), which for root holds with any execute bit.
  const auto st = files.status("/etc/rc.local");
  if (st && st->regular && (st->mode & 0111)) g.wants.emplace_back("rc-local.service", "multi-user.target");
  addInitScripts(files, g);
  return g;
}

}  // namespace netrouse
