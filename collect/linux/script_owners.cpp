/*
 * Turns the ethtool commands found in scripts into owner reports for one interface. Each write
 * that may concern it becomes one report, appended in the order of `writes`, with reasons for any
 * doubt. writesFor applies the same interface test without building reports.
 */
#include "collect/linux/script_owners.h"

#include "collect/linux/ethtool_command.h"
#include "collect/linux/secrets.h"

namespace netrouse {
namespace {

// A write with no known device counts for any interface.
bool concerns(const ShellWrite& w, const LinkFacts& link) { return !w.device || *w.device == link.name; }

std::string placeOf(const ShellWrite& w) { return w.doubtFile + ":" + std::to_string(w.doubtLine); }

OwnerNote doubtNote(const ShellWrite& w) {
  switch (w.doubt) {
    case ShellDoubt::None: break;
    case ShellDoubt::Condition: return {OwnerReason::ScriptCondition, w.doubtDetail, placeOf(w)};
    case ShellDoubt::Loop: return {OwnerReason::ScriptLoop, w.doubtDetail, placeOf(w)};
    case ShellDoubt::Variable: return {OwnerReason::ScriptVariable, w.doubtDetail, placeOf(w)};
    case ShellDoubt::Unread: return {OwnerReason::ScriptUnread, w.doubtDetail};
    case ShellDoubt::Interpreter: return {OwnerReason::ScriptOtherLanguage, w.doubtDetail};
    case ShellDoubt::Stopped: return {OwnerReason::ScriptStopped, w.doubtDetail, placeOf(w)};
  }
  // Reached when no doubt was recorded but the device or letters are missing, so the note points
  // at the write itself.
  return {OwnerReason::ScriptVariable, w.text, w.file + ":" + std::to_string(w.line)};
}

}  // namespace

bool writesFor(const std::vector<ShellWrite>& writes, const LinkFacts& link) {
  for (const auto& w : writes) {
    if (concerns(w, link)) return true;
  }
  return false;
}

void scriptOwners(const std::vector<ShellWrite>& writes, const LinkFacts& link, WakeOwner owner,
                  const std::vector<OwnerNote>& why, std::vector<WakeOwnerReport>& owners) {
  for (const auto& w : writes) {
    if (!concerns(w, link)) continue;
    WakeOwnerReport o;
    o.owner = owner;
    o.file = w.file;
    o.line = w.line;
    o.setting = quotedSetting(w.text);
    o.notes = why;
    // A write that never runs keeps the report's default effect, and its doubt goes unmentioned.
    switch (w.never) {
      case ShellNever::AfterExit: o.notes.push_back({OwnerReason::ScriptAfterExit}); break;
      case ShellNever::NoInterpreter: o.notes.push_back({OwnerReason::ScriptNoInterpreter}); break;
      case ShellNever::NoProgram: o.notes.push_back({OwnerReason::EthtoolMissing, w.program.value_or("ethtool")}); break;
      case ShellNever::No:
        // Letters "g" without a known device give Unknown, not On: the command may be for another
        // interface. Testing `letters` here also makes the dereference below valid.
        if (w.doubt != ShellDoubt::None || !w.device || !w.letters) {
          o.effect = BootWake::Unknown;
          o.notes.push_back(doubtNote(w));
        } else {
          o.effect = ethtoolLettersEffect(*w.letters);
          if (o.effect == BootWake::None) o.notes.push_back({OwnerReason::EthtoolRefused, *w.letters});
        }
        break;
    }
    owners.push_back(std::move(o));
  }
}

}  // namespace netrouse
