#include "collect/linux/ifupdown.h"

#include <algorithm>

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

// The names run-parts takes from a folder, as source-directory does.
bool isRunPartsName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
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
      c.stanzas.push_back({w[1], path, number, {}});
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
    } else if (current != kNone && (optionVariable(first) == "IF_ETHERNET_WOL" || mentionsWol(line))) {
      c.stanzas[current].options.push_back({path, number, std::string(line)});
    }
  }
}

IfupdownConfig readIfupdown(const RootedFiles& files) {
  IfupdownConfig c;
  c.installed = files.exists("/sbin/ifup") || files.exists("/usr/sbin/ifup");
  // The ethtool package's hook, which runs only where /sbin/ethtool is (as
  // the hook tests it).
  if (files.exists(kHook) && files.exists("/sbin/ethtool")) c.hook = kHook;
  if (c.installed) readInterfaces(files, "/etc/network/interfaces", 0, c);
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

void ifupdownOwners(const IfupdownConfig& c, const LinkFacts& link, std::vector<WakeOwnerReport>& owners) {
  if (!c.installed) return;
  for (const auto& f : c.unreadable) owners.push_back(unreadableOwner(WakeOwner::Ifupdown, f.path, *f.error));
  const bool atBoot = std::find(c.atBoot.begin(), c.atBoot.end(), link.name) != c.atBoot.end();
  for (const auto& s : c.stanzas) {
    if (s.interface != link.name) continue;
    // ifup runs the stanza's pre-up commands, brings the interface up, runs
    // its up and post-up commands, and only then the if-up.d hooks, which
    // carry out ethernet-wol: the owners act in that order.
    std::vector<const ScriptLine*> inOrder;
    for (int phase = 0; phase < 3; ++phase) {
      for (const auto& option : s.options) {
        if (optionPhase(option.text) == phase) inOrder.push_back(&option);
      }
    }
    for (const ScriptLine* each : inOrder) {
      const ScriptLine& option = *each;
      WakeOwnerReport o;
      o.owner = WakeOwner::Ifupdown;
      o.file = option.file;
      o.line = option.line;
      o.setting = option.text;
      const std::vector<std::string> w = splitWords(option.text);
      BootWake effect = BootWake::None;
      if (optionVariable(w[0]) == "IF_ETHERNET_WOL") {
        if (w.size() < 2) continue;
        if (!c.hook.empty()) {
          effect = ethtoolLettersEffect(w[1]);
          o.notes.push_back({OwnerReason::IfupdownHook, c.hook});
        } else {
          o.notes.push_back({OwnerReason::IfupdownNoHook, kHook});
        }
      } else if (auto e = ethtoolWol(option.text); e && isThisDevice(e->device, link)) {
        effect = ethtoolLettersEffect(e->letters);
        o.notes.push_back({OwnerReason::IfupdownCommand});
      } else if (w[0].find("wol") != std::string::npos && w[0].find("ethtool") != std::string::npos) {
        // "ethtool-wol g" and the like: an option no hook reads.
        o.notes.push_back({OwnerReason::IfupdownOptionNotRead, w[0]});
      } else {
        continue;
      }
      if (!atBoot) {
        effect = BootWake::None;
        o.notes.push_back({OwnerReason::IfupdownNotAtBoot});
      }
      o.effect = effect;
      owners.push_back(std::move(o));
    }
  }
}

}  // namespace netrouse
