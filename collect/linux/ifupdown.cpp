#include "collect/linux/ifupdown.h"

#include <algorithm>

#include "collect/linux/script_owners.h"
#include "collect/linux/secrets.h"
#include "util/glob.h"
#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

const char* const kHook = "/etc/network/if-up.d/ethtool";

bool mentionsWol(std::string_view line) {
  return line.find("ethtool") != std::string_view::npos && line.find("wol") != std::string_view::npos;
}

// The variable ifupdown passes an option in: IF_ and the name upper case,
// "-" as "_". The hook reads IF_ETHERNET_WOL.
std::string optionVariable(std::string_view option) {
  std::string v = "IF_";
  for (char c : option) v += c == '-' ? '_' : (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return v;
}

// When ifup acts on an option line: 0 pre-up commands, 1 up and post-up
// commands, 2 the if-up.d hooks (ethernet-wol and anything else).
int optionPhase(std::string_view line) {
  const std::vector<std::string> w = splitWords(line);
  if (w.empty()) return 2;
  if (w[0] == "pre-up") return 0;
  if (w[0] == "up" || w[0] == "post-up") return 1;
  return 2;
}

void addSourced(const RootedFiles& files, const std::string& pattern, bool directory, int depth,
                IfupdownConfig& c);

void readInterfaces(const RootedFiles& files, const std::string& path, int depth, IfupdownConfig& c) {
  auto text = files.read(path);
  if (!text) {
    if (depth > 0 || text.error().problem != ReadProblem::Missing) c.unreadable.push_back({path, {}, text.error()});
    return;
  }
  parseInterfaces(path, *text, c, [&](const std::string& target, bool directory) {
    if (depth < 4) addSourced(files, target, directory, depth + 1, c);
  });
}

// "source" takes a path whose last component may be a pattern;
// "source-directory" a folder, of whose files it reads those run-parts
// would run.
void addSourced(const RootedFiles& files, const std::string& pattern, bool directory, int depth,
                IfupdownConfig& c) {
  const std::size_t slash = pattern.rfind('/');
  const std::string folder = directory ? pattern : pattern.substr(0, slash);
  const std::string name = directory ? "" : pattern.substr(slash + 1);
  if (!directory && name.find_first_of("*?[") == std::string::npos) {
    readInterfaces(files, pattern, depth, c);
    return;
  }
  auto names = files.list(folder);
  if (!names) {
    c.unreadable.push_back({folder, {}, names.error()});
    return;
  }
  for (const auto& n : *names) {
    if (directory ? isRunPartsName(n) : (n[0] != '.' && globMatch(name, n))) {
      readInterfaces(files, folder + "/" + n, depth, c);
    }
  }
}

}  // namespace

void parseInterfaces(const std::string& path, std::string_view text, IfupdownConfig& c, const SourceFollower& source) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t current = kNone;  // the stanza the option lines belong to
  for (auto& [number, raw] : logicalLines(text)) {
    const std::string_view line = trimSpace(raw);
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> w = splitWords(line);
    const std::string& first = w[0];
    if (first == "iface" && w.size() >= 2) {
      current = c.stanzas.size();
      IfupdownConfig::Stanza stanza;
      stanza.interface = w[1];
      stanza.family = w.size() > 2 ? w[2] : "";
      stanza.method = w.size() > 3 ? w[3] : "";
      stanza.file = path;
      stanza.line = number;
      c.stanzas.push_back(std::move(stanza));
    } else if (first == "auto" || first == "allow-auto" || first == "allow-hotplug") {
      current = kNone;
      c.atBoot.insert(c.atBoot.end(), w.begin() + 1, w.end());
      if (first == "allow-hotplug") c.hotplug.insert(c.hotplug.end(), w.begin() + 1, w.end());
    } else if (first.rfind("allow-", 0) == 0 || first == "mapping" || first == "rename" ||
               first == "no-auto-down" || first == "no-scripts") {
      current = kNone;
    } else if ((first == "source" || first == "source-directory") && w.size() >= 2) {
      current = kNone;
      // A relative path is taken from the folder of the file that names it.
      const std::string target = w[1][0] == '/' ? w[1] : path.substr(0, path.rfind('/') + 1) + w[1];
      if (source) source(target, first == "source-directory");
    } else if (current != kNone) {
      IfupdownConfig::Stanza& stanza = c.stanzas[current];
      // Every option reaches the hooks as IF_<OPTION>; the first of a name.
      const std::string variable = optionVariable(first);
      const std::string_view value = trimSpace(line.substr(first.size()));
      if (std::none_of(stanza.variables.begin(), stanza.variables.end(),
                       [&](const auto& v) { return v.first == variable; })) {
        stanza.variables.emplace_back(variable, std::string(value));
      }
      if (first == "pre-up" || first == "up" || first == "post-up" || variable == "IF_ETHERNET_WOL" ||
          mentionsWol(line)) {
        stanza.options.push_back({path, number, std::string(line)});
      }
    }
  }
}

namespace {

// The files of a hook folder: those run-parts runs (names of letters,
// digits, "_" and "-"; executable regular files) in name order, and the
// others with why they never run.
struct HookFile {
  std::string path;
  std::optional<OwnerReason> skipped;
};
std::vector<HookFile> hookScripts(const RootedFiles& files, const std::string& folder) {
  std::vector<HookFile> out;
  auto names = files.list(folder);
  if (!names) return out;
  for (const auto& n : *names) {
    if (n[0] == '.') continue;
    const std::string path = folder + "/" + n;
    const auto st = files.status(path);
    if (!st || !st->regular) continue;
    std::optional<OwnerReason> skipped;
    if (!isRunPartsName(n)) {
      skipped = OwnerReason::HookNameSkipped;
    } else if (!(st->mode & 0111)) {
      skipped = OwnerReason::HookNotExecutable;
    }
    // A file run-parts skips is read only where it names ethtool at all.
    if (skipped && files.read(path).value_or("").find("ethtool") == std::string::npos) continue;
    out.push_back({path, skipped});
  }
  return out;
}

// What ifup sets for a hook or a command, and nothing else.
ShellCall ifupCall(const std::string& iface, const std::string& logical, const std::string& family,
                   const std::string& method, const std::string& phase,
                   const std::vector<std::pair<std::string, ShellValue>>& options) {
  ShellCall call;
  call.environment = {{"IFACE", iface},  {"LOGICAL", logical}, {"ADDRFAM", family}, {"METHOD", method},
                      {"CLASS", "auto"}, {"MODE", "start"},    {"PHASE", phase},    {"VERBOSITY", "0"}};
  call.environment.insert(call.environment.end(), options.begin(), options.end());
  call.environmentComplete = true;
  call.path = kSystemPath;
  return call;
}

std::vector<IfupdownHookRun> runHooks(const RootedFiles& files, const std::vector<HookFile>& hooks,
                                      const ShellCall& call) {
  std::vector<IfupdownHookRun> runs;
  for (const auto& h : hooks) {
    IfupdownHookRun run;
    run.path = h.path;
    run.ethtoolPackage = h.path == kHook;
    run.skipped = h.skipped;
    if (!run.ethtoolPackage) {
      run.writes = programFileWrites(h.path, call, h.skipped ? ShellStart::FromShell : ShellStart::Exec, files);
    }
    runs.push_back(std::move(run));
  }
  return runs;
}

}  // namespace

IfupdownConfig readIfupdown(const RootedFiles& files) {
  IfupdownConfig c;
  c.installed = files.exists("/sbin/ifup") || files.exists("/usr/sbin/ifup");
  // The ethtool package's hook, which runs only where /sbin/ethtool is (as
  // the hook tests it).
  if (files.exists(kHook) && files.exists("/sbin/ethtool")) c.hook = kHook;
  if (!c.installed) return c;
  readInterfaces(files, "/etc/network/interfaces", 0, c);
  const auto preUp = hookScripts(files, "/etc/network/if-pre-up.d");
  const auto up = hookScripts(files, "/etc/network/if-up.d");
  for (auto& s : c.stanzas) {
    if (std::find(c.atBoot.begin(), c.atBoot.end(), s.interface) == c.atBoot.end()) continue;
    s.preUpHooks = runHooks(files, preUp, ifupCall(s.interface, s.interface, s.family, s.method, "pre-up", s.variables));
    s.upHooks = runHooks(files, up, ifupCall(s.interface, s.interface, s.family, s.method, "post-up", s.variables));
    for (const auto& o : s.options) {
      const std::vector<std::string> w = splitWords(o.text);
      const int phase = optionPhase(o.text);
      if (phase > 1) {
        s.optionWrites.emplace_back();
        continue;
      }
      // The command as ifup hands it to /bin/sh -c: the line after the option's name.
      const std::string command(trimSpace(std::string_view(o.text).substr(w[0].size())));
      s.optionWrites.push_back(commandLineWrites(
          command, o.file, o.line,
          ifupCall(s.interface, s.interface, s.family, s.method, phase == 0 ? "pre-up" : "post-up", s.variables),
          files));
    }
  }
  c.allPreUp = runHooks(files, preUp, ifupCall("--all", "auto", "meta", "none", "pre-up", {}));
  c.allUp = runHooks(files, up, ifupCall("--all", "auto", "meta", "none", "post-up", {}));
  return c;
}

bool hasIfupdownStanza(const IfupdownConfig& c, std::string_view interfaceName) {
  if (!c.installed) return false;
  return std::any_of(c.stanzas.begin(), c.stanzas.end(),
                     [&](const IfupdownConfig::Stanza& s) { return s.interface == interfaceName; });
}

bool ifupdownAuto(const IfupdownConfig& c, std::string_view interfaceName) {
  // "auto" and "allow-auto" put the card in atBoot without hotplug; a card
  // named by both kinds is brought up by ifup -a all the same.
  std::size_t named = 0, hotplugged = 0;
  for (const auto& n : c.atBoot) named += n == interfaceName;
  for (const auto& n : c.hotplug) hotplugged += n == interfaceName;
  return named > hotplugged;
}

namespace {

void hookOwners(const std::vector<IfupdownHookRun>& runs, const LinkFacts& link, const std::string& when,
                std::vector<WakeOwnerReport>& owners) {
  for (const auto& r : runs) {
    const std::size_t first = owners.size();
    scriptOwners(r.writes, link, WakeOwner::IfupdownHook, {{OwnerReason::ScriptRunBy, when}}, owners);
    if (!r.skipped) continue;
    for (std::size_t i = first; i < owners.size(); ++i) {
      owners[i].effect = BootWake::None;
      owners[i].notes.insert(owners[i].notes.begin(), {*r.skipped});
    }
  }
}

// The owner of one option line: ethernet-wol (carried out by the ethtool
// package's hook), an option no hook reads, or a command.
void optionOwner(const IfupdownConfig& c, const ScriptLine& option, const std::vector<ShellWrite>& writes,
                 const LinkFacts& link, std::vector<WakeOwnerReport>& owners) {
  const std::vector<std::string> w = splitWords(option.text);
  if (optionPhase(option.text) <= 1) {
    std::vector<WakeOwnerReport> mine;
    scriptOwners(writes, link, WakeOwner::Ifupdown, {{OwnerReason::IfupdownCommand}}, mine);
    for (auto& o : mine) {
      if (o.file == option.file && o.line == option.line) o.setting = quotedSetting(option.text);
      owners.push_back(std::move(o));
    }
    return;
  }
  WakeOwnerReport o;
  o.owner = WakeOwner::Ifupdown;
  o.file = option.file;
  o.line = option.line;
  o.setting = quotedSetting(option.text);
  if (optionVariable(w[0]) == "IF_ETHERNET_WOL") {
    if (w.size() < 2) return;
    if (!c.hook.empty()) {
      o.effect = ethtoolLettersEffect(w[1]);
      o.notes.push_back({OwnerReason::IfupdownHook, c.hook});
    } else {
      o.notes.push_back({OwnerReason::IfupdownNoHook, kHook});
    }
  } else if (w[0].find("wol") != std::string::npos && w[0].find("ethtool") != std::string::npos) {
    // "ethtool-wol g" and the like: an option no hook reads.
    o.notes.push_back({OwnerReason::IfupdownOptionNotRead, w[0]});
  } else {
    return;
  }
  owners.push_back(std::move(o));
}

}  // namespace

void ifupdownOwners(const IfupdownConfig& c, const LinkFacts& link, std::vector<WakeOwnerReport>& owners) {
  if (!c.installed) return;
  for (const auto& f : c.unreadable) owners.push_back(unreadableOwner(WakeOwner::Ifupdown, f.path, *f.error));
  const bool atBoot = std::find(c.atBoot.begin(), c.atBoot.end(), link.name) != c.atBoot.end();
  // "ifup -a" runs if-pre-up.d with IFACE=--all before any interface.
  hookOwners(c.allPreUp, link, "ifup -a 开始时以 IFACE=--all 运行 if-pre-up.d", owners);
  for (const auto& s : c.stanzas) {
    const std::string when = "ifup 启用 " + s.interface + " 时运行";
    if (s.interface != link.name) {
      // Another interface's hooks may name this card too.
      hookOwners(s.preUpHooks, link, when, owners);
      hookOwners(s.upHooks, link, when, owners);
      continue;
    }
    const std::size_t first = owners.size();
    // ifup runs the stanza's pre-up commands, then if-pre-up.d, brings the
    // interface up, runs its up and post-up commands, then if-up.d in name
    // order, where the ethtool package's hook carries out ethernet-wol.
    auto options = [&](int phase) {
      for (std::size_t i = 0; i < s.options.size(); ++i) {
        if (optionPhase(s.options[i].text) != phase) continue;
        static const std::vector<ShellWrite> none;
        optionOwner(c, s.options[i], i < s.optionWrites.size() ? s.optionWrites[i] : none, link, owners);
      }
    };
    options(0);
    hookOwners(s.preUpHooks, link, when, owners);
    options(1);
    bool optionsPlaced = false;
    for (const auto& run : s.upHooks) {
      if (run.ethtoolPackage) {
        options(2);
        optionsPlaced = true;
        continue;
      }
      hookOwners({run}, link, when, owners);
    }
    if (!optionsPlaced) options(2);
    if (!atBoot) {
      for (std::size_t i = first; i < owners.size(); ++i) {
        owners[i].effect = BootWake::None;
        owners[i].notes.push_back({OwnerReason::IfupdownNotAtBoot});
      }
    }
  }
  // And if-up.d once more with IFACE=--all after all interfaces.
  hookOwners(c.allUp, link, "ifup -a 结束时以 IFACE=--all 运行 if-up.d", owners);
}

}  // namespace netrouse
