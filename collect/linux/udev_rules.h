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

// A rule that runs ethtool with "wol", parsed once.
struct UdevRule {
  ScriptLine source;
  std::vector<RuleKey> keys;
  EthtoolWol wol;
  bool nameMayBeSet = false;  // a rule before it assigns NAME (NAME== compares with that, else with nothing)
};

struct UdevRules {
  std::vector<UdevRule> rules;
  std::vector<FolderError> folders;
  std::vector<ConfigFile> unreadable;
  std::vector<std::string> programs;  // the helpers udev finds by a relative name (/usr/lib/udev/...)
};

UdevRules readUdevRules(const RootedFiles& files);
// The rule's ethtool command, where it runs one with "wol".
std::optional<UdevRule> parseUdevRule(ScriptLine source);
// Whether the rule runs for the card's "add" event at boot: ACTION,
// SUBSYSTEM(S), KERNEL, NAME, ATTR{address} (case counts), DRIVER(S).
// NAME== compares with the name an earlier rule assigned: with nothing
// where none did (`nameMayBeSet` false), else it cannot be judged.
MatchResult udevRuleMatches(const std::vector<RuleKey>& keys, const LinkFacts& link, bool nameMayBeSet);
void udevOwners(const UdevRules& rules, const LinkFacts& link, std::vector<WakeOwnerReport>& owners);

// Lines with their numbers, a trailing backslash joining the next line.
std::vector<std::pair<int, std::string>> logicalLines(std::string_view text);

// Whether an ethtool command's device is this interface: its own name, or
// the device of the event or stanza it runs for.
bool isThisDevice(std::string_view device, const LinkFacts& link);

}  // namespace netrouse
