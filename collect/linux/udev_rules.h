// udev rules that run ethtool with "wol" when a card appears: at boot,
// for the "add" event of every card.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collect/linux/ethtool_command.h"
#include "collect/linux/owner_basics.h"

namespace netrouse {

struct ScriptLine {
  std::string file;
  int line = 0;
  std::string text;
};

// One key of a rule: KEY or KEY{attribute}, the operator, the value.
struct RuleKey {
  std::string key, op, value;
};
std::vector<RuleKey> ruleKeys(std::string_view line);

// A rule that runs ethtool (directly or through a shell), parsed once.
struct UdevRule {
  ScriptLine source;
  std::vector<RuleKey> keys;
  EthtoolWol wol;                 // the first ethtool write as written, for the report
  std::vector<std::string> runs;  // the RUN values that name ethtool or a shell, as written
  std::size_t namesBefore = 0;    // NAME assignments read before this rule
  std::vector<std::size_t> skippedBy;  // GOTO rules (UdevRules::gotos) whose jump passes over it
  bool afterSetupLink = false;  // read after 80-net-setup-link.rules, whose builtin sets ID_NET_DRIVER
};

// A rule with GOTO="LABEL" whose LABEL comes later in its file: where it
// holds, udev skips the rules between.
struct UdevGoto {
  ScriptLine source;
  std::vector<RuleKey> keys;
  bool afterSetupLink = false;
};

// A rule that sets ENV{NM_UNMANAGED}: NetworkManager leaves the card
// alone where the last such rule that holds set "1".
struct UdevEnvRule {
  ScriptLine source;
  std::vector<RuleKey> keys;
  std::string value;
  std::size_t namesBefore = 0;
  std::vector<std::size_t> skippedBy;
  bool afterSetupLink = false;
};

// A rule that assigns NAME: what later NAME== keys compare with.
struct UdevNameRule {
  ScriptLine source;
  std::vector<RuleKey> keys;
  std::string value;
  bool final = false;      // NAME:= ; later assignments are ignored
  bool setupLink = false;  // the name the card's .link file chose (80-net-setup-link.rules)
};

struct UdevRules {
  std::vector<UdevRule> rules;
  std::vector<UdevNameRule> names;
  std::vector<UdevGoto> gotos;
  std::vector<UdevEnvRule> unmanaged;
  std::vector<FolderError> folders;
  std::vector<ConfigFile> unreadable;
  std::vector<std::string> programs;  // the helpers udev finds by a relative name (/usr/lib/udev/...)
};

// Rules in /run are gone at reboot, but for netplan's, which its generator
// writes again at every boot.
UdevRules readUdevRules(const RootedFiles& files);
// The rule's ethtool command, where it runs one.
std::optional<UdevRule> parseUdevRule(ScriptLine source);
// The values NAME may hold when the rule is reached, for the card: each
// earlier NAME assignment whose rule matches; nothing where that cannot
// be known.
std::optional<std::vector<std::string>> nameValues(const UdevRules& rules, std::size_t before, const LinkFacts& link);
// Whether the rule runs for the card's "add" event at boot: ACTION,
// SUBSYSTEM(S), KERNEL and ENV{INTERFACE} (the kernel's name, gone once the
// card was renamed), NAME (the values earlier rules assigned),
// ATTR{address} (case counts), DRIVER(S).
// `afterSetupLink`: ENV{ID_NET_DRIVER} is set (by 80-net-setup-link.rules'
// builtin), else it is empty.
MatchResult udevRuleMatches(const std::vector<RuleKey>& keys, const LinkFacts& link,
                            const std::optional<std::vector<std::string>>& names, bool afterSetupLink = true);
void udevOwners(const UdevRules& rules, const RootedFiles& files, const LinkFacts& link,
                std::vector<WakeOwnerReport>& owners);
// Whether udev marks the card for NetworkManager to leave alone
// (ENV{NM_UNMANAGED}="1"): a note for its owners, nothing where it does not.
std::optional<OwnerNote> udevNMUnmanaged(const UdevRules& rules, const LinkFacts& link);

// Lines with their numbers, a trailing backslash joining the next line.
std::vector<std::pair<int, std::string>> logicalLines(std::string_view text);

}  // namespace netrouse
