// ifupdown: the stanzas of /etc/network/interfaces and what it sources.
// At boot it brings up the interfaces named by "auto" (and, when the card
// appears, "allow-hotplug"); then ethtool's hook carries out
// "ethernet-wol", and the stanza's own commands run.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collect/linux/owner_basics.h"
#include "collect/linux/shell_run.h"
#include "collect/linux/udev_rules.h"

namespace netrouse {

// One hook script of if-pre-up.d or if-up.d as ifup runs it for one
// interface (or for all: IFACE=--all).
struct IfupdownHookRun {
  std::string path;
  bool ethtoolPackage = false;  // the ethtool package's hook: what ethernet-wol drives, not run here
  std::optional<OwnerReason> skipped;  // why run-parts does not run it (its writes are named, never made)
  std::vector<ShellWrite> writes;
};

struct IfupdownConfig {
  bool installed = false;
  std::string hook;  // the ethtool package's hook that reads ethernet-wol; empty without it
  struct Stanza {
    std::string interface;
    std::string family, method;
    std::string file;
    int line = 0;
    std::vector<ScriptLine> options;  // pre-up, up and post-up commands, ethernet-wol and other wol options
    std::vector<std::pair<std::string, ShellValue>> variables;  // IF_<OPTION> for every option
    // The hooks as ifup runs them for this stanza, in name order; and the
    // commands, run by /bin/sh -c.
    std::vector<IfupdownHookRun> preUpHooks, upHooks;
    std::vector<std::vector<ShellWrite>> optionWrites;  // one per option (empty for ethernet-wol)
  };
  std::vector<Stanza> stanzas;
  std::vector<std::string> atBoot;  // named by auto, allow-auto or allow-hotplug
  std::vector<std::string> hotplug;  // named by allow-hotplug: brought up when the card appears
  std::vector<ConfigFile> unreadable;  // the main file and what it sources
  // "ifup -a" runs the hooks once more with IFACE=--all: if-pre-up.d
  // before any interface, if-up.d after all of them.
  std::vector<IfupdownHookRun> allPreUp, allUp;
};

IfupdownConfig readIfupdown(const RootedFiles& files);

// One file's lines into the configuration; `source` is told each file or
// folder that "source" and "source-directory" name (already taken from
// the file's own folder where relative).
using SourceFollower = std::function<void(const std::string& target, bool directory)>;
void parseInterfaces(const std::string& path, std::string_view text, IfupdownConfig& c, const SourceFollower& source);
bool hasIfupdownStanza(const IfupdownConfig& config, std::string_view interfaceName);
// Brought up by "ifup -a" (networking.service) rather than only when the
// card appears (allow-hotplug alone).
bool ifupdownAuto(const IfupdownConfig& config, std::string_view interfaceName);
void ifupdownOwners(const IfupdownConfig& config, const LinkFacts& link, std::vector<WakeOwnerReport>& owners);

}  // namespace netrouse
