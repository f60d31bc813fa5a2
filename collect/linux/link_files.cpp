// systemd .link files: udev applies the first file, in file-name order,
// whose [Match] section matches the device; a file of the same name in an
// earlier folder hides a later one. Its WakeOnLan= is set when the device
// appears: at boot and at every driver reload.
#include "collect/linux/owners.h"
#include "util/address.h"
#include "util/glob.h"
#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

bool isLinkName(std::string_view name) { return name.ends_with(".link") && name[0] != '.'; }

// The words of every assignment of a key; an empty assignment clears the
// list, and a leading "!" on the first assignment's value negates it.
struct MatchKey {
  std::vector<std::string> values;
  bool negated = false;
  int line = 0;
};

MatchKey collect(const ConfigFile& f, const std::string& key) {
  MatchKey k;
  for (const auto& e : f.entries) {
    if (e.section != "Match" || e.key != key) continue;
    std::string_view v = e.value;
    k.line = e.line;
    if (v.empty()) {
      k.values.clear();
      k.negated = false;
      continue;
    }
    if (v[0] == '!') {
      k.negated = true;
      v.remove_prefix(1);
    }
    for (auto& w : splitWords(v)) k.values.push_back(std::move(w));
  }
  return k;
}

Match globList(const MatchKey& k, const std::string& subject) {
  bool any = false;
  for (const auto& pattern : k.values) any = any || globMatch(pattern, subject);
  return any != k.negated ? Match::Yes : Match::No;
}

Match macList(const MatchKey& k, const std::string& subject) {
  bool any = false;
  for (const auto& v : k.values) any = any || normalizeMAC(v).value_or("") == subject;
  return any != k.negated ? Match::Yes : Match::No;
}

// All keys of [Match] must hold. Keys this program does not evaluate make
// a file that otherwise matches impossible to judge.
Match evaluate(const ConfigFile& f, const LinkFacts& link, std::string& why) {
  bool any = false;
  bool cannotJudge = false;
  std::vector<std::string> seen;
  for (const auto& e : f.entries) {
    if (e.section != "Match") continue;
    bool repeated = false;
    for (const auto& s : seen) repeated = repeated || s == e.key;
    if (repeated) continue;
    seen.push_back(e.key);
    const MatchKey k = collect(f, e.key);
    if (k.values.empty()) continue;
    any = true;
    Match m = Match::CannotJudge;
    if (e.key == "OriginalName") {
      m = globList(k, link.name);
      // The kernel's name is gone once udev renamed the device.
      if (m == Match::No && link.renamed) m = Match::CannotJudge;
    } else if (e.key == "MACAddress") {
      m = macList(k, link.mac);
    } else if (e.key == "PermanentMACAddress") {
      m = link.permanentMAC.empty() ? Match::CannotJudge : macList(k, link.permanentMAC);
    } else if (e.key == "Type") {
      m = globList(k, link.type);
    } else if (e.key == "Driver") {
      m = globList(k, link.driver);
    } else if (e.key == "Kind") {
      m = globList(k, link.kind);
    }
    if (m == Match::No) {
      why = e.key + "=" + e.value + " 不匹配";
      return Match::No;
    }
    if (m == Match::CannotJudge) {
      cannotJudge = true;
      why = "[Match] " + e.key + "= 本程序无法评估，不能判断是否匹配";
    }
  }
  if (!any) {
    why = "[Match] 为空，systemd 忽略该文件";
    return Match::No;
  }
  return cannotJudge ? Match::CannotJudge : Match::Yes;
}

}  // namespace

LinkConfig readLinkFiles(const RootedFiles& files) {
  LinkConfig c;
  for (const auto& path : mergedFolders(files,
                                        {"/etc/systemd/network", "/run/systemd/network",
                                         "/usr/local/lib/systemd/network", "/usr/lib/systemd/network",
                                         "/lib/systemd/network"},
                                        isLinkName, c.folders)) {
    c.files.push_back(readConfigFile(files, path));
  }
  return c;
}

void linkFileOwners(const LinkConfig& links, const LinkFacts& link, std::vector<WakeOwnerReport>& owners) {
  for (const auto& folder : links.folders) owners.push_back(unknownOwner("systemd-link", folder.path, folder.error));
  std::string winner;                  // the first file that surely matches
  std::optional<std::size_t> winnerAt;  // its place among the owners
  std::vector<std::size_t> uncertain;  // files before it that may match
  for (const auto& f : links.files) {
    if (!f.error.empty()) {
      if (winner.empty()) owners.push_back(unknownOwner("systemd-link", f.path, f.error));
      continue;
    }
    std::string why;
    const Match m = evaluate(f, link, why);
    if (m == Match::No) continue;
    WakeOwnerReport o;
    o.owner = "systemd-link";
    o.file = f.path;
    const IniEntry* wol = lastEntry(f.entries, "Link", "WakeOnLan");
    if (wol) {
      o.line = wol->line;
      o.setting = "WakeOnLan=" + wol->value;
      const std::vector<std::string> modes = splitWords(wol->value);
      bool magic = false;
      for (const auto& w : modes) magic = magic || w == "magic";
      // "WakeOnLan=" alone leaves the card as it is.
      o.effect = modes.empty() ? BootWake::None : magic ? BootWake::On : BootWake::Off;
    } else {
      o.setting = "WakeOnLan 未设置";
    }
    const std::string name = f.path.substr(f.path.rfind('/') + 1);
    if (!winner.empty()) {
      // Listed because it looks as if it applied, and it does not.
      if (wol) {
        o.note = "被 " + winner + " 抢先匹配，不生效";
        o.effect = BootWake::None;
        owners.push_back(std::move(o));
      }
      continue;
    }
    if (m == Match::CannotJudge) {
      o.note = why;
      uncertain.push_back(owners.size());
      owners.push_back(std::move(o));
      continue;
    }
    o.note = uncertain.empty() ? "第一个匹配的 .link 文件" : "第一个确定匹配的 .link 文件";
    winnerAt = owners.size();
    owners.push_back(std::move(o));
    winner = name;
  }
  // Files that may match come first: whether they do changes nothing when
  // each would set what the sure match sets; else nothing can be known.
  const BootWake sure = winnerAt ? owners[*winnerAt].effect : BootWake::None;
  bool known = true;
  for (std::size_t i : uncertain) {
    if (owners[i].effect == sure) {
      owners[i].effect = BootWake::None;
      owners[i].note += "；是否匹配不影响结果";
    } else if (known) {
      known = false;
      owners[i].effect = BootWake::Unknown;
    } else {
      owners[i].effect = BootWake::None;  // the first such file already says unknown
    }
  }
  if (!known && winnerAt) {
    owners[*winnerAt].effect = BootWake::None;
    owners[*winnerAt].note += "；前面有无法判断的文件，不一定生效";
  }
}

}  // namespace netrouse
