// Wake-on-LAN switched by scripts: udev rules that RUN ethtool, and
// ifupdown stanzas with "ethernet-wol" or an ethtool command.
#include "collect/linux/owners.h"
#include "util/address.h"
#include "util/glob.h"
#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

// Works in two passes. readScripts collects, without looking at any card, the udev rule lines and
// ifupdown stanza options that may set Wake-on-LAN and puts them in a ScriptConfig. udevOwners and
// ifupdownOwners then hold that config against one link and append a report for each command that
// concerns it. Rules stay as text until the second pass, where they are split into keys and
// matched. Files that could not be read travel in the same config and come out as unknown owners.
bool isRulesName(std::string_view name) { return name.ends_with(".rules") && name[0] != '.'; }

// A coarse filter on two substrings in any order, so "ethtool -K eth0 tso off" is dropped early.
// What passes still has to yield a device and letters in ethtoolWol.
bool mentionsWol(std::string_view line) {
  return line.find("ethtool") != std::string_view::npos && line.find("wol") != std::string_view::npos;
}

// Lines with their numbers, a trailing backslash joining the next line.
std::vector<std::pair<int, std::string>> logicalLines(std::string_view text) {
  std::vector<std::pair<int, std::string>> out;
  std::string pending;
  int start = 0, number = 0;
  for (std::string_view raw : splitLines(text)) {
    ++number;
    std::string_view line = raw;
    // The carriage return goes before the backslash test, or a continued line in a CRLF file would
    // not be joined.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (pending.empty()) start = number;
    if (!line.empty() && line.back() == '\\') {
      pending.append(line.substr(0, line.size() - 1));
      continue;
    }
    pending.append(line);
    out.emplace_back(start, std::move(pending));
    // A moved-from string has unspecified content, and the test for a new start relies on pending
    // being empty.
    pending.clear();
  }
  // Text whose last line ends in a backslash still yields what was gathered.
  if (!pending.empty()) out.emplace_back(start, std::move(pending));
  return out;
}

// The device and letters of "ethtool ... -s DEV ... wol LETTERS" in a
// command line.
struct EthtoolWol {
  std::string device;
  std::string letters;
};
// Gives nothing unless letters follow "wol". "/sbin/ethtool -s eth0 wol g" gives device "eth0" and
// letters "g"; without -s or --change the device stays empty. If several ethtool words qualify,
// the last one wins.
std::optional<EthtoolWol> ethtoolWol(std::string_view command) {
  const std::vector<std::string> w = splitWords(command);
  std::optional<EthtoolWol> found;
  for (std::size_t i = 0; i < w.size(); ++i) {
    const std::string& word = w[i];
    // Compares the last seven characters, so a full path such as /usr/sbin/ethtool counts as well.
    if (word.size() < 7 || word.compare(word.size() - 7, 7, "ethtool") != 0) continue;
    EthtoolWol e;
    // Stops one word early because each option reads the word after it.
    for (std::size_t k = i + 1; k + 1 < w.size(); ++k) {
      if (w[k] == "-s" || w[k] == "--change") e.device = w[k + 1];
      if (w[k] == "wol") e.letters = w[k + 1];
    }
    if (!e.letters.empty()) found = e;
  }
  return found;
}

// One udev rule as its keys: KEY or KEY{attr}, operator, value.
struct RuleKey {
  // The operator is kept as written, since "==" and "!=" test while "=", "+=" and ":=" assign; the
  // value is without its quotes and escapes.
  std::string key, op, value;
};
// Splits from left to right and stops at the first piece that is not KEY, operator and quoted
// value, returning the keys read until then. ACTION=="add", RUN+="x" gives two keys.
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
      // Drops the backslash and takes the next character literally, so an escaped quote does not
      // end the value.
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      k.value += line[i++];
    }
    // Steps over the closing quote. If there was none, i ends up beyond the line, which ends the
    // outer loop, and the value is still kept.
    ++i;
    keys.push_back(std::move(k));
  }
  return keys;
}

// udev's patterns: globs with "|" between alternatives.
bool udevGlob(std::string_view patterns, std::string_view subject) {
  std::size_t start = 0;
  // The "<=" lets an empty pattern, or an empty alternative after a final "|", be tried too. For
  // "eth*|en*" (8 characters) start goes 0, 5, 9 and the loop ends.
  while (start <= patterns.size()) {
    std::size_t end = patterns.find('|', start);
    if (end == std::string_view::npos) end = patterns.size();
    if (globMatch(patterns.substr(start, end - start), subject)) return true;
    start = end + 1;
  }
  return false;
}

// Every comparison must hold. A key that cannot be judged does not end the loop, because a later
// key that surely fails still makes the answer No; why then names that failing key.
Match ruleMatches(const std::vector<RuleKey>& keys, const LinkFacts& link, std::string& why) {
  Match result = Match::Yes;
  for (const auto& k : keys) {
    if (k.op != "==" && k.op != "!=") continue;
    std::optional<bool> hit;
    if (k.key == "ACTION") {
      hit = udevGlob(k.value, "add");
    } else if (k.key == "SUBSYSTEM" || k.key == "SUBSYSTEMS") {
      hit = udevGlob(k.value, "net");
    } else if (k.key == "KERNEL" || k.key == "NAME") {
      hit = udevGlob(k.value, link.name);
      // KERNEL tests the kernel's name, which a renamed card no longer shows, so a miss on the
      // present name proves nothing and is left undecided.
      if (!*hit && k.key == "KERNEL" && link.renamed) hit.reset();
    } else if (k.key == "ATTR{address}" || k.key == "ATTRS{address}") {
      hit = udevGlob(toLower(k.value), link.mac);
    } else if (k.key == "DRIVERS" || k.key == "DRIVER") {
      hit = !link.driver.empty() && udevGlob(k.value, link.driver);
    } else if (k.key == "ATTR{type}") {
      hit = udevGlob(k.value, link.type == "ether" ? "1" : "");
    }
    if (!hit) {
      why = k.key + k.op + "\"" + k.value + "\" 本程序无法评估";
      result = Match::CannotJudge;
      continue;
    }
    // "==" needs a hit and "!=" a miss: KERNEL!="eth*" on eth0 hits, so the rule does not match.
    if (*hit != (k.op == "==")) {
      why = k.key + k.op + "\"" + k.value + "\" 不匹配";
      return Match::No;
    }
  }
  return result;
}

// Whether an ethtool command's device is this interface: its own name,
// or the device of the event or stanza it runs for.
bool isThisDevice(std::string_view device, const LinkFacts& link, bool ownName) {
  // Placeholders are compared whole and unexpanded; the one list holds udev's forms and ifupdown's
  // $IFACE.
  return device == link.name || (ownName && (device == "$name" || device == "%k" || device == "$kernel" ||
                                             device == "$env{INTERFACE}" || device == "%E{INTERFACE}" ||
                                             device == "$IFACE" || device == "${IFACE}"));
}

// Declared ahead because it and readInterfaces call each other.
void addSourced(const RootedFiles& files, const std::string& path, int depth, ScriptConfig& c);

void readInterfaces(const RootedFiles& files, const std::string& path, int depth, ScriptConfig& c) {
  auto text = files.read(path);
  if (!text) {
    // A main file (depth 0) that does not exist is no error, but a sourced one is. The test
    // compares the error text itself, so it must stay the same as what files.read returns.
    if (depth > 0 || text.error() != "不存在") c.unreadableInterfaces.push_back({path, {}, text.error()});
    return;
  }
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // An index, not a pointer: adding a stanza may move the vector's elements.
  std::size_t current = kNone;  // the stanza the option lines belong to
  for (auto& [number, raw] : logicalLines(*text)) {
    const std::string_view line = trimSpace(raw);
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> w = splitWords(line);
    const std::string& first = w[0];
    if (first == "iface" && w.size() >= 2) {
      current = c.stanzas.size();
      // Two stanzas for one interface, such as inet and inet6, stay separate entries, and
      // ifupdownOwners goes through both.
      c.stanzas.push_back({w[1], path, number, {}});
    } else if (first == "auto" || first.rfind("allow-", 0) == 0 || first == "mapping" ||
               first == "rename" || first == "no-auto-down" || first == "no-scripts") {
      current = kNone;
    } else if ((first == "source" || first == "source-directory") && w.size() >= 2) {
      // Option lines after a source line belong to no stanza until the next iface.
      current = kNone;
      // The main file is depth 0 and sourced files are read down to depth 4, whose own source
      // lines are passed over. This also ends a file that sources itself.
      if (depth < 4) {
        std::string target = w[1];
        if (target[0] != '/') target = "/etc/network/" + target;
        if (first == "source-directory") target += "/*";
        addSourced(files, target, depth + 1, c);
      }
    } else if (current != kNone && (first == "ethernet-wol" || mentionsWol(line))) {
      c.stanzas[current].options.push_back({path, number, std::string(line)});
    }
  }
}

// "source" takes a path whose last component may be a pattern.
void addSourced(const RootedFiles& files, const std::string& pattern, int depth, ScriptConfig& c) {
  const std::size_t slash = pattern.rfind('/');
  const std::string folder = pattern.substr(0, slash);
  const std::string name = pattern.substr(slash + 1);
  // A plain path is read directly, so a missing file is reported; a pattern that matches nothing
  // is not.
  if (name.find_first_of("*?[") == std::string::npos) {
    readInterfaces(files, pattern, depth, c);
    return;
  }
  auto names = files.list(folder);
  if (!names) {
    c.unreadableInterfaces.push_back({folder, {}, names.error()});
    return;
  }
  for (const auto& n : *names) {
    if (n[0] != '.' && globMatch(name, n)) readInterfaces(files, folder + "/" + n, depth, c);
  }
}

}  // namespace

// Only the magic packet letter counts: "g" and "umbg" give On, "d" and "u" give Off.
BootWake ethtoolLettersEffect(std::string_view letters) {
  return letters.find('g') != std::string_view::npos ? BootWake::On : BootWake::Off;
}

ScriptConfig readScripts(const RootedFiles& files) {
  ScriptConfig c;
  for (const auto& path : mergedFolders(files,
                                        {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/lib/udev/rules.d",
                                         "/lib/udev/rules.d"},
                                        isRulesName, c.folders)) {
    auto text = files.read(path);
    if (!text) {
      c.unreadableRules.push_back({path, {}, text.error()});
      continue;
    }
    for (auto& [number, line] : logicalLines(*text)) {
      const std::string_view t = trimSpace(line);
      // The filter sees the joined line, so a rule that has ethtool and wol on different physical
      // lines is found.
      if (!t.empty() && t[0] != '#' && mentionsWol(t)) c.udevRules.push_back({path, number, std::string(t)});
    }
  }
  c.ifupdownInstalled = files.exists("/sbin/ifup") || files.exists("/usr/sbin/ifup");
  c.ethtoolHook = files.exists("/etc/network/if-pre-up.d/ethtool");
  // Without ifup nothing applies the interfaces file, so it is not read and the stanzas stay
  // empty.
  if (c.ifupdownInstalled) readInterfaces(files, "/etc/network/interfaces", 0, c);
  return c;
}

// Any stanza with exactly this name counts, even one without a wake option.
bool hasIfupdownStanza(const ScriptConfig& scripts, std::string_view interfaceName) {
  if (!scripts.ifupdownInstalled) return false;
  for (const auto& s : scripts.stanzas) {
    if (s.interface == interfaceName) return true;
  }
  return false;
}

void udevOwners(const ScriptConfig& scripts, const LinkFacts& link, std::vector<WakeOwnerReport>& owners) {
  for (const auto& f : scripts.folders) owners.push_back(unknownOwner("udev", f.path, f.error));
  for (const auto& f : scripts.unreadableRules) owners.push_back(unknownOwner("udev", f.path, f.error));
  for (const auto& rule : scripts.udevRules) {
    const auto keys = ruleKeys(rule.text);
    std::optional<EthtoolWol> wol;
    for (const auto& k : keys) {
      // A prefix test, so RUN{program} counts like RUN. If several RUN values set wol, the last
      // one is reported.
      if (k.key.rfind("RUN", 0) == 0 && (k.op == "+=" || k.op == "=" || k.op == ":=")) {
        if (auto w = ethtoolWol(k.value)) wol = w;
      }
    }
    if (!wol || !isThisDevice(wol->device, link, true)) continue;
    std::string why;
    const Match m = wol->device == link.name ? Match::Yes : ruleMatches(keys, link, why);
    if (m == Match::No) continue;
    WakeOwnerReport o;
    o.owner = "udev";
    o.file = rule.file;
    o.line = rule.line;
    o.setting = "ethtool wol " + wol->letters;
    // When a key could not be judged the letters prove nothing, so the effect is Unknown and the
    // note names the key.
    o.effect = m == Match::CannotJudge ? BootWake::Unknown : ethtoolLettersEffect(wol->letters);
    o.note = m == Match::CannotJudge ? why : "网卡出现时执行";
    owners.push_back(std::move(o));
  }
}

void ifupdownOwners(const ScriptConfig& scripts, const LinkFacts& link,
                    std::vector<WakeOwnerReport>& owners) {
  if (!scripts.ifupdownInstalled) return;
  for (const auto& f : scripts.unreadableInterfaces) owners.push_back(unknownOwner("ifupdown", f.path, f.error));
  for (const auto& s : scripts.stanzas) {
    if (s.interface != link.name) continue;
    for (const auto& option : s.options) {
      WakeOwnerReport o;
      o.owner = "ifupdown";
      o.file = option.file;
      o.line = option.line;
      o.setting = option.text;
      const std::vector<std::string> w = splitWords(option.text);
      if (w[0] == "ethernet-wol") {
        // The option without letters sets nothing and gets no report.
        if (w.size() < 2) continue;
        // ethernet-wol is carried out by the hook script, so without it the effect keeps its
        // default and the note says why.
        if (scripts.ethtoolHook) {
          o.effect = ethtoolLettersEffect(w[1]);
          o.note = "接口启用（ifup）时由 ethtool 的 if-pre-up.d 脚本执行";
        } else {
          o.note = "没有 /etc/network/if-pre-up.d/ethtool（ethtool 软件包），该选项不起作用";
        }
      } else if (auto e = ethtoolWol(option.text); e && isThisDevice(e->device, link, true)) {
        o.effect = ethtoolLettersEffect(e->letters);
        o.note = "接口启用（ifup）时执行";
      } else {
        // A command for another device, or one that sets no wol letters, is left out of this
        // card's reports.
        continue;
      }
      owners.push_back(std::move(o));
    }
  }
}

}  // namespace netrouse
