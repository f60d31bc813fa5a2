#include "collect/linux/udev_rules.h"

#include <algorithm>

#include "collect/linux/script_owners.h"
#include "collect/linux/secrets.h"
#include "collect/linux/shell_run.h"
#include "util/glob.h"
#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

bool isRulesName(std::string_view name) { return name.ends_with(".rules") && name[0] != '.'; }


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

MatchResult udevRuleMatches(const std::vector<RuleKey>& keys, const LinkFacts& link,
                            const std::optional<std::vector<std::string>>& names, bool afterSetupLink) {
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
      // What earlier rules assigned (80-net-setup-link.rules for most
      // cards); before any did, nothing.
      if (names) {
        const auto hits = std::count_if(names->begin(), names->end(),
                                        [&](const std::string& n) { return udevGlob(k.value, n); });
        if (hits == 0 || hits == static_cast<std::ptrdiff_t>(names->size())) hit = hits > 0;
      }
    } else if (k.key == "KERNEL" || k.key == "ENV{INTERFACE}") {
      // The kernel's name: the card's own unless it was renamed, when it
      // is gone (a pattern that takes any name still holds).
      hit = udevGlob(k.value, link.name);
      if (link.renamed && !udevGlob(k.value, "")) {
        if (!(*hit && k.value == "*")) hit.reset();
      }
    } else if (k.key == "ENV{ID_NET_DRIVER}") {
      hit = udevGlob(k.value, afterSetupLink ? link.driver : "");  // the net_setup_link builtin's: the card's driver
    } else if (k.key == "ENV{DEVTYPE}") {
      // The kernel's device type: none for a plain Ethernet card.
      if (link.wireless) {
        hit = udevGlob(k.value, "wlan");
      } else if (link.kind.empty() || link.kind == "veth") {
        hit = udevGlob(k.value, "");
      } else if (link.kind == "vlan" || link.kind == "bridge" || link.kind == "bond") {
        hit = udevGlob(k.value, link.kind);
      }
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


namespace {

// netplan's generator writes this one again at every boot.
bool goneAtReboot(const std::string& path) {
  return path.rfind("/run/", 0) == 0 && !path.ends_with("/90-netplan.rules");
}

// Whether a line may assign NAME ("NAME=" or "NAME:=", not "NAME=="):
// only those are split into keys.
bool assignsName(std::string_view line) {
  for (std::size_t at = line.find("NAME"); at != std::string_view::npos; at = line.find("NAME", at + 4)) {
    std::size_t i = at + 4;
    if (i < line.size() && line[i] == ':') ++i;
    if (i < line.size() && line[i] == '=' && (i + 1 >= line.size() || line[i + 1] != '=')) return true;
  }
  return false;
}

bool namesProgram(std::string_view run) {
  return run.find("ethtool") != std::string_view::npos;
}

}  // namespace

UdevRules readUdevRules(const RootedFiles& files) {
  UdevRules c;
  bool setupLinkSeen = false;
  for (const auto& path : mergedFolders(files,
                                        {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/lib/udev/rules.d",
                                         "/lib/udev/rules.d"},
                                        isRulesName, c.folders, goneAtReboot)) {
    auto text = files.read(path);
    if (!text) {
      c.unreadable.push_back({path, {}, text.error()});
      continue;
    }
    const bool afterSetupLink = setupLinkSeen;
    if (path.ends_with("/80-net-setup-link.rules")) setupLinkSeen = true;
    const auto lines = logicalLines(*text);
    // GOTO jumps to a LABEL later in the same file; one with no such label
    // is ignored (udev says so and goes on).
    std::vector<std::pair<int, std::string>> labels;
    for (const auto& [number, line] : lines) {
      if (line.find("LABEL") == std::string::npos) continue;
      for (const auto& k : ruleKeys(trimSpace(line))) {
        if (k.key == "LABEL") labels.emplace_back(number, k.value);
      }
    }
    std::vector<std::pair<std::size_t, std::string>> open;  // gotos not yet landed, with their label
    for (auto& [number, line] : lines) {
      const std::string_view t = trimSpace(line);
      if (t.empty() || t[0] == '#') continue;
      if (t.find("LABEL") != std::string_view::npos) {
        for (const auto& k : ruleKeys(t)) {
          if (k.key != "LABEL") continue;
          open.erase(std::remove_if(open.begin(), open.end(), [&](const auto& g) { return g.second == k.value; }),
                     open.end());
        }
      }
      std::vector<std::size_t> skippedBy;
      for (const auto& g : open) skippedBy.push_back(g.first);
      if (t.find("GOTO") != std::string_view::npos) {
        const std::vector<RuleKey> keys = ruleKeys(t);
        for (const auto& k : keys) {
          if (k.key != "GOTO") continue;
          const int at = number;
          const bool lands = std::any_of(labels.begin(), labels.end(),
                                         [&](const auto& l) { return l.first > at && l.second == k.value; });
          if (!lands) continue;
          open.emplace_back(c.gotos.size(), k.value);
          c.gotos.push_back({{path, number, std::string(t)}, keys, afterSetupLink});
        }
      }
      if (t.find("NM_UNMANAGED") != std::string_view::npos) {
        for (const auto& k : ruleKeys(t)) {
          if (k.key != "ENV{NM_UNMANAGED}" || (k.op != "=" && k.op != ":=")) continue;
          c.unmanaged.push_back({{path, number, std::string(t)}, ruleKeys(t), k.value, c.names.size(), skippedBy,
                                 afterSetupLink});
        }
      }
      if (assignsName(t)) {
        std::vector<RuleKey> keys = ruleKeys(t);
        for (const auto& k : keys) {
          if (k.key != "NAME" || (k.op != "=" && k.op != ":=")) continue;
          UdevNameRule n;
          n.source = {path, number, std::string(t)};
          n.keys = keys;
          n.value = k.value;
          n.final = k.op == ":=";
          n.setupLink = k.value == "$env{ID_NET_NAME}" || k.value == "%E{ID_NET_NAME}";
          c.names.push_back(std::move(n));
        }
      }
      if (namesProgram(t)) {
        if (auto rule = parseUdevRule({path, number, std::string(t)})) {
          rule->namesBefore = c.names.size();
          rule->skippedBy = skippedBy;
          rule->afterSetupLink = afterSetupLink;
          // A rule that assigns NAME itself matches with the NAME before it.
          while (rule->namesBefore > 0 && c.names[rule->namesBefore - 1].source.file == path &&
                 c.names[rule->namesBefore - 1].source.line == number) {
            --rule->namesBefore;
          }
          c.rules.push_back(std::move(*rule));
        }
      }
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
  for (const auto& k : rule.keys) {
    if (k.key.rfind("RUN", 0) != 0 || (k.op != "+=" && k.op != "=" && k.op != ":=")) continue;
    if (!namesProgram(k.value)) continue;
    rule.runs.push_back(k.value);
    if (auto w = ethtoolWol(k.value); w && rule.wol.program.empty()) rule.wol = *w;
  }
  if (rule.runs.empty()) return std::nullopt;
  rule.source = std::move(source);
  return rule;
}

std::optional<std::vector<std::string>> nameValues(const UdevRules& rules, std::size_t before, const LinkFacts& link) {
  std::vector<std::string> values = {""};
  auto add = [&](const std::string& v) {
    if (std::find(values.begin(), values.end(), v) == values.end()) values.push_back(v);
  };
  for (std::size_t i = 0; i < before && i < rules.names.size(); ++i) {
    const UdevNameRule& n = rules.names[i];
    const MatchResult m = udevRuleMatches(n.keys, link, values);
    if (m.match == Match::No) continue;
    std::string value = n.value;
    if (n.setupLink) {
      // The name the .link file chose (ID_NET_NAME, which the net_setup_link
      // builtin sets): a renamed card's name is it; a card that kept its
      // name may have been given that same name, or none.
      if (link.renamed) {
        values = {link.name};
      } else {
        add(link.name);
      }
      continue;
    }
    if (value.find_first_of("$%") != std::string::npos) return std::nullopt;
    if (m.match == Match::CannotJudge) {
      add(value);
      continue;
    }
    values = {value};
    if (n.final) break;
  }
  return values;
}

namespace {

// udev's substitutions in a RUN value, as it makes them while it reads the
// rules: $name is the NAME assigned so far (else the kernel's name), %k
// and $kernel the kernel's name, which a renamed card no longer has.
constexpr char kOldName[] = "\x02";  // a name the card no longer has
std::optional<std::string> substitute(std::string_view run, const std::optional<std::vector<std::string>>& names,
                                      const LinkFacts& link) {
  const std::string kernel = link.renamed ? kOldName : link.name;
  // $name where NAME may hold more than one value is not known.
  std::optional<std::string> name = kernel;
  if (!names || names->size() > 1) {
    name.reset();
  } else if (!(*names)[0].empty()) {
    name = (*names)[0];
  }
  std::string out;
  for (std::size_t i = 0; i < run.size(); ++i) {
    auto take = [&](std::string_view word) {
      if (run.substr(i, word.size()) != word) return false;
      i += word.size() - 1;
      return true;
    };
    if (take("$name")) {
      if (!name) return std::nullopt;
      out += *name;
    } else if (take("$kernel") || take("%k") || take("$env{INTERFACE}") || take("%E{INTERFACE}")) {
      out += kernel;
    } else if (take("$$") || take("%%")) {
      out += run[i];
    } else if (run[i] == '$' || run[i] == '%') {
      return std::nullopt;  // an attribute, a property, a result: not known here
    } else {
      out += run[i];
    }
  }
  return out;
}

// The words udev runs: split at blanks, quotes kept together.
std::vector<ShellValue> runWords(std::string_view command) {
  std::vector<ShellValue> words;
  std::size_t i = 0;
  while (i < command.size()) {
    while (i < command.size() && isPatternSpace(command[i])) ++i;
    if (i >= command.size()) break;
    std::string w;
    char quote = 0;
    for (; i < command.size(); ++i) {
      const char c = command[i];
      if (quote) {
        if (c == quote) {
          quote = 0;
        } else {
          w += c;
        }
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (isPatternSpace(c)) {
        break;
      } else {
        w += c;
      }
    }
    words.emplace_back(std::move(w));
  }
  return words;
}

}  // namespace

namespace {

// The writes of one RUN value for the card, as udev runs it.
std::vector<ShellWrite> runWrites(const std::string& run, const std::optional<std::vector<std::string>>& names,
                                  const LinkFacts& link, const RootedFiles& files, const ScriptLine& source) {
  const auto command = substitute(run, names, link);
  if (!command) {
    ShellWrite w;
    w.file = source.file;
    w.line = source.line;
    w.text = run;
    w.doubt = ShellDoubt::Variable;
    w.doubtDetail = run;
    w.doubtFile = source.file;
    w.doubtLine = source.line;
    return {w};
  }
  std::vector<ShellValue> words = runWords(*command);
  if (words.empty() || !words[0]) return {};
  // A relative program is udev's own helper: /usr/lib/udev/NAME.
  if (words[0]->find('/') == std::string::npos) {
    const std::string name = *words[0];
    words[0] = files.exists("/lib/udev/" + name) ? "/lib/udev/" + name : "/usr/lib/udev/" + name;
  }
  ShellCall call;
  call.path = kSystemPath;
  call.environment = {{"INTERFACE", link.renamed ? std::string(kOldName) : link.name}};
  return commandWordsWrites(words, source.file, source.line, run, call, files);
}

}  // namespace

namespace {

// Whether a GOTO before a rule jumps over it for the card.
MatchResult skipped(const UdevRules& c, const std::vector<std::size_t>& gotos, const LinkFacts& link,
                    const std::optional<std::vector<std::string>>& names) {
  MatchResult result{Match::No, "", std::nullopt};
  for (std::size_t g : gotos) {
    const MatchResult m = udevRuleMatches(c.gotos[g].keys, link, names, c.gotos[g].afterSetupLink);
    if (m.match == Match::Yes) return {Match::Yes, c.gotos[g].source.text, std::nullopt};
    if (m.match == Match::CannotJudge && result.match == Match::No) {
      result = {Match::CannotJudge, m.condition, std::nullopt};
    }
  }
  return result;
}

}  // namespace

std::optional<OwnerNote> udevNMUnmanaged(const UdevRules& c, const LinkFacts& link) {
  bool unmanaged = false;  // what the rules that surely hold set last: "1", or anything else (managed)
  std::string where;
  std::optional<std::string> unsure;  // a rule not judged that would set something else
  for (const auto& r : c.unmanaged) {
    const auto names = nameValues(c, r.namesBefore, link);
    MatchResult m = udevRuleMatches(r.keys, link, names, r.afterSetupLink);
    const MatchResult jump = skipped(c, r.skippedBy, link, names);
    if (jump.match == Match::Yes || m.match == Match::No) continue;
    if (jump.match == Match::CannotJudge) m.match = Match::CannotJudge;
    const std::string here = r.source.file + ":" + std::to_string(r.source.line);
    if (m.match == Match::Yes) {
      unmanaged = r.value == "1";
      where = here;
      unsure.reset();
    } else if ((r.value == "1") != unmanaged) {
      unsure = here;
    }
  }
  if (unsure) return OwnerNote{OwnerReason::NMDeviceMaybeUnmanaged, "udev ENV{NM_UNMANAGED}（" + *unsure + "）"};
  if (unmanaged) return OwnerNote{OwnerReason::NMDeviceUnmanaged, "udev ENV{NM_UNMANAGED}=1", where};
  return std::nullopt;
}

void udevOwners(const UdevRules& c, const RootedFiles& files, const LinkFacts& link,
                std::vector<WakeOwnerReport>& owners) {
  for (const auto& f : c.folders) owners.push_back(unreadableOwner(WakeOwner::Udev, f.path, f.error));
  for (const auto& f : c.unreadable) owners.push_back(unreadableOwner(WakeOwner::Udev, f.path, *f.error));
  for (const auto& rule : c.rules) {
    const auto names = nameValues(c, rule.namesBefore, link);
    MatchResult m = udevRuleMatches(rule.keys, link, names, rule.afterSetupLink);
    const MatchResult jump = skipped(c, rule.skippedBy, link, names);
    if (jump.match == Match::Yes) continue;  // a GOTO before it passes over it for this card
    if (jump.match == Match::CannotJudge && m.match == Match::Yes) m = {Match::CannotJudge, jump.condition, std::nullopt};
    for (const auto& run : rule.runs) {
      const bool relative = runWords(run).empty() || runWords(run)[0]->find('/') == std::string::npos;
      for (ShellWrite& w : runWrites(run, names, link, files, rule.source)) {
        WakeOwnerReport o;
        o.owner = WakeOwner::Udev;
        if (w.device && *w.device == kOldName) {
          // Run after the card was renamed: its old name reaches no card.
          o.notes.push_back({OwnerReason::UdevOldName});
        } else {
          std::vector<WakeOwnerReport> one;
          scriptOwners({w}, link, WakeOwner::Udev, {}, one);
          if (one.empty()) continue;
          o = std::move(one[0]);
          if (relative && w.never == ShellNever::NoProgram) o.notes = {{OwnerReason::UdevRelativeEthtool}};
        }
        o.file = rule.source.file;
        o.line = rule.source.line;
        o.setting = quotedSetting(run);
        // A command that names the card runs whichever device the rule
        // matched: only the event it waits for counts.
        MatchResult here = m;
        if (w.device && *w.device == link.name && run.find(link.name) != std::string::npos && !here.reason) here = {};
        if (here.match == Match::No && !here.reason) continue;
        if (here.match == Match::No) {
          o.effect = BootWake::None;
          o.notes = {{*here.reason, here.condition}};  // listed: it looks as if it ran at boot
        } else if (here.match == Match::CannotJudge && o.effect != BootWake::None) {
          o.effect = BootWake::Unknown;
          o.notes.push_back({OwnerReason::UdevKeyNotJudged, here.condition});
        } else if (o.effect != BootWake::None) {
          o.notes.insert(o.notes.begin(), {OwnerReason::UdevRunsOnAdd});
        }
        owners.push_back(std::move(o));
      }
    }
  }
}

}  // namespace netrouse
