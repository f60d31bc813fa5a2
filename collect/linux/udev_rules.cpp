#include "collect/linux/udev_rules.h"

#include <algorithm>

#include "util/glob.h"
#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

bool isRulesName(std::string_view name) { return name.ends_with(".rules") && name[0] != '.'; }

bool mentionsWol(std::string_view line) {
  return line.find("ethtool") != std::string_view::npos && line.find("wol") != std::string_view::npos;
}

}  // namespace

std::vector<RuleKey> ruleKeys(std::string_view line) {
  std::vector<RuleKey> keys;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == ',')) ++i;
    const std::size_t keyStart = i;
    while (i < line.size() && line[i] != '=' && line[i] != '!' && line[i] != '+' && line[i] != '-' &&
           line[i] != ':' && line[i] != ' ' && line[i] != '"') {
      ++i;
    }
    RuleKey k;
    k.key = std::string(line.substr(keyStart, i - keyStart));
    const std::size_t opStart = i;
    while (i < line.size() && (line[i] == '=' || line[i] == '!' || line[i] == '+' || line[i] == '-' ||
                               line[i] == ':')) {
      ++i;
    }
    k.op = std::string(line.substr(opStart, i - opStart));
    if (i >= line.size() || line[i] != '"' || k.key.empty() || k.op.empty()) return keys;
    ++i;
    while (i < line.size() && line[i] != '"') {
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      k.value += line[i++];
    }
    ++i;
    keys.push_back(std::move(k));
  }
  return keys;
}

namespace {

// udev's patterns: globs with "|" between alternatives.
bool udevGlob(std::string_view patterns, std::string_view subject) {
  std::size_t start = 0;
  while (start <= patterns.size()) {
    std::size_t end = patterns.find('|', start);
    if (end == std::string_view::npos) end = patterns.size();
    if (globMatch(patterns.substr(start, end - start), subject)) return true;
    start = end + 1;
  }
  return false;
}

std::string writtenKey(const RuleKey& k) { return k.key + k.op + "\"" + k.value + "\""; }

}  // namespace

MatchResult udevRuleMatches(const std::vector<RuleKey>& keys, const LinkFacts& link, bool nameMayBeSet) {
  // The event first: a rule for another event never runs at boot, whatever
  // else it tests.
  for (const auto& k : keys) {
    if (k.key != "ACTION" || (k.op != "==" && k.op != "!=")) continue;
    if (udevGlob(k.value, "add") != (k.op == "==")) return {Match::No, writtenKey(k), OwnerReason::UdevNotOnAdd};
  }
  MatchResult result;
  for (const auto& k : keys) {
    if (k.op != "==" && k.op != "!=") continue;
    const std::string written = writtenKey(k);
    std::optional<bool> hit;
    if (k.key == "ACTION") {
      continue;
    } else if (k.key == "SUBSYSTEM") {
      hit = udevGlob(k.value, "net");
    } else if (k.key == "SUBSYSTEMS") {
      // The device or any parent: "pci" for a PCI card.
      hit = udevGlob(k.value, "net") ||
            std::any_of(link.parentSubsystems.begin(), link.parentSubsystems.end(),
                        [&](const std::string& s) { return udevGlob(k.value, s); });
    } else if (k.key == "NAME") {
      // The name an earlier rule assigned (80-net-setup-link.rules for most
      // cards); before any did, nothing.
      if (!nameMayBeSet) hit = udevGlob(k.value, "");
    } else if (k.key == "KERNEL") {
      hit = udevGlob(k.value, link.name);
      // The kernel's name is gone once the card was renamed.
      if (!*hit && link.renamed) hit.reset();
    } else if (k.key == "ATTR{address}" || k.key == "ATTRS{address}") {
      hit = udevGlob(k.value, link.mac);  // case counts: sysfs writes lower case
    } else if (k.key == "DRIVERS") {
      hit = !link.driver.empty() && udevGlob(k.value, link.driver);
    } else if (k.key == "DRIVER") {
      hit = udevGlob(k.value, "");  // the interface itself has no driver: its device above it has
    } else if (k.key == "ATTR{type}") {
      hit = udevGlob(k.value, link.type == "ether" ? "1" : "");
    }
    if (!hit) {
      if (result.match == Match::Yes) result = {Match::CannotJudge, written, std::nullopt};
      continue;
    }
    if (*hit != (k.op == "==")) return {Match::No, written, std::nullopt};
  }
  return result;
}

// Lines with their numbers, a trailing backslash joining the next line.
std::vector<std::pair<int, std::string>> logicalLines(std::string_view text) {
  std::vector<std::pair<int, std::string>> out;
  std::string pending;
  int start = 0, number = 0;
  for (std::string_view raw : splitLines(text)) {
    ++number;
    std::string_view line = raw;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (pending.empty()) start = number;
    if (!line.empty() && line.back() == '\\') {
      pending.append(line.substr(0, line.size() - 1));
      continue;
    }
    pending.append(line);
    out.emplace_back(start, std::move(pending));
    pending.clear();
  }
  if (!pending.empty()) out.emplace_back(start, std::move(pending));
  // The piece after a final line feed is no line.
  if (!text.empty() && text.back() == '\n' && !out.empty() && out.back().second.empty()) out.pop_back();
  return out;
}

bool isThisDevice(std::string_view device, const LinkFacts& link) {
  return device == link.name || device == "$name" || device == "%k" || device == "$kernel" ||
         device == "$env{INTERFACE}" || device == "%E{INTERFACE}" || device == "$IFACE" || device == "${IFACE}";
}

UdevRules readUdevRules(const RootedFiles& files) {
  UdevRules c;
  bool nameSet = false;  // a rule read so far assigns NAME
  for (const auto& path : mergedFolders(files,
                                        {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/lib/udev/rules.d",
                                         "/lib/udev/rules.d"},
                                        isRulesName, c.folders)) {
    auto text = files.read(path);
    if (!text) {
      c.unreadable.push_back({path, {}, text.error()});
      continue;
    }
    for (auto& [number, line] : logicalLines(*text)) {
      const std::string_view t = trimSpace(line);
      if (t.empty() || t[0] == '#') continue;
      if (mentionsWol(t)) {
        if (auto rule = parseUdevRule({path, number, std::string(t)})) {
          rule->nameMayBeSet = nameSet;
          c.rules.push_back(std::move(*rule));
        }
      }
      if (nameSet || t.find("NAME") == std::string_view::npos) continue;
      for (const auto& k : ruleKeys(t)) nameSet = nameSet || (k.key == "NAME" && (k.op == "=" || k.op == ":="));
    }
  }
  for (const char* folder : {"/usr/lib/udev", "/lib/udev"}) {
    if (files.exists(std::string(folder) + "/ethtool")) c.programs.push_back(std::string(folder) + "/ethtool");
  }
  return c;
}

std::optional<UdevRule> parseUdevRule(ScriptLine source) {
  UdevRule rule;
  rule.keys = ruleKeys(source.text);
  bool found = false;
  for (const auto& k : rule.keys) {
    if (k.key.rfind("RUN", 0) == 0 && (k.op == "+=" || k.op == "=" || k.op == ":=")) {
      if (auto w = ethtoolWol(k.value)) {
        rule.wol = *w;
        found = true;
      }
    }
  }
  if (!found) return std::nullopt;
  rule.source = std::move(source);
  return rule;
}

void udevOwners(const UdevRules& c, const LinkFacts& link, std::vector<WakeOwnerReport>& owners) {
  for (const auto& f : c.folders) owners.push_back(unreadableOwner(WakeOwner::Udev, f.path, f.error));
  for (const auto& f : c.unreadable) owners.push_back(unreadableOwner(WakeOwner::Udev, f.path, *f.error));
  for (const auto& rule : c.rules) {
    const EthtoolWol& wol = rule.wol;
    if (!isThisDevice(wol.device, link)) continue;
    MatchResult m = udevRuleMatches(rule.keys, link, rule.nameMayBeSet);
    // A command that names the card runs whichever device the rule matched:
    // only the event it waits for counts.
    if (wol.device == link.name && !m.reason) m = {};
    if (m.match == Match::No && !m.reason) continue;
    WakeOwnerReport o;
    o.owner = WakeOwner::Udev;
    o.file = rule.source.file;
    o.line = rule.source.line;
    o.setting = wol.program + " wol " + wol.letters;
    if (m.match == Match::No) {
      o.notes.push_back({*m.reason, m.condition});  // listed: it looks as if it ran at boot
    } else if (wol.program[0] != '/' && c.programs.empty()) {
      o.notes.push_back({OwnerReason::UdevRelativeEthtool});
    } else if (m.match == Match::CannotJudge) {
      o.effect = BootWake::Unknown;
      o.notes.push_back({OwnerReason::UdevKeyNotJudged, m.condition});
    } else {
      o.effect = ethtoolLettersEffect(wol.letters);
      o.notes.push_back({OwnerReason::UdevRunsOnAdd});
    }
    owners.push_back(std::move(o));
  }
}

}  // namespace netrouse
