// systemd's units as the next boot loads them: which units boot pulls in
// from default.target (Wants=, Requires=, BindsTo= and the .wants/ and
// .requires/ folders), which are masked, the order between them
// (After=, Before= and the dependencies systemd adds itself), and what a
// service runs. /run is gone at reboot: of what lives there, only what a
// generator makes again at every boot counts (rc-local's).
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "collect/linux/owner_basics.h"
#include "collect/linux/shell_run.h"

namespace netrouse {

// One Exec line of a service, as written.
struct UnitExec {
  std::string key;  // "ExecStartPre", "ExecStart", "ExecStartPost"
  std::string file;
  int line = 0;
  std::string command;  // the value, prefixes included
};

struct SystemdUnit {
  std::string name;      // "wol@eth0.service"
  std::string fragment;  // the file that defines it; empty when none is found
  std::string generator;  // the generator that makes it at every boot; empty for a unit file
  std::vector<std::string> dropIns;
  bool masked = false;
  std::optional<ReadError> error;  // the fragment or a drop-in cannot be read
  std::string errorPath;
  std::vector<std::string> after, before, pulls;  // pulls: Wants=, Requires=, BindsTo= and the folders
  bool defaultDependencies = true;
  std::string type;  // Type= of a service, as written; empty: systemd's default
  std::vector<UnitExec> exec;  // in the order systemd runs them
  std::vector<std::pair<std::string, ShellValue>> environment;  // Environment= and EnvironmentFile=
  bool environmentKnown = true;  // every EnvironmentFile= could be read
  std::string user;              // User=; empty: root
  // Condition*= and Assert*= that do not hold; `conditionUnknown` those
  // this program does not evaluate.
  std::string conditionFails, conditionUnknown;
};

struct SystemdUnits {
  bool present = false;       // systemd is on the machine: its unit folders exist
  std::string defaultTarget;  // as default.target names it
  std::map<std::string, SystemdUnit> units;  // every unit boot pulls in, by name
  std::vector<SystemdUnit> generated;        // every unit a generator makes, pulled in or not
  std::vector<std::pair<std::string, std::string>> generatorSkipped;  // file, why
  std::vector<FolderError> folders;

  bool reached(std::string_view name) const { return units.count(std::string(name)) > 0; }
  const SystemdUnit* find(std::string_view name) const;
  // Whether `earlier` is ordered before `later` at boot: `later` does not
  // start until `earlier` has (through any chain of units both in the boot).
  bool orderedBefore(std::string_view earlier, std::string_view later) const;
  // Whether the service's start is done only when its ExecStart has
  // finished (Type=oneshot or forking): units after it see what it did.
  bool waitsForExecStart(std::string_view name) const;

  // After -> the units it waits for; built by readSystemdUnits.
  std::map<std::string, std::set<std::string>> waitsFor;
};

// What generators make again at every boot (in /run, which boot empties):
// units that wants them, and units of their own.
struct Generated {
  std::vector<std::pair<std::string, std::string>> wants;  // unit name -> the target that wants it
  std::vector<SystemdUnit> units;  // defined by no file of the unit folders
  // Files a generator passes over, each with why, in words.
  std::vector<std::pair<std::string, std::string>> skipped;
};

SystemdUnits readSystemdUnits(const RootedFiles& files, const Generated& generated = {});

// One unit as boot would load it, whether or not boot pulls it in
// (`masked` where it is masked).
SystemdUnit readUnit(const RootedFiles& files, const std::string& name);
std::vector<SystemdUnit> readUnits(const RootedFiles& files, const std::vector<std::string>& names);
// The services an administrator keeps (/etc/systemd/system and
// /usr/local/lib/systemd/system), by name.
std::vector<std::string> localServiceNames(const RootedFiles& files);

// Whether a file of the unit folders defines the name (a mask included).
bool hasUnitFile(const RootedFiles& files, std::string_view name);

// The words of an Exec line as systemd splits them: its prefixes
// ("-", "@", ":", "+", "!", "!!") taken off, quotes and escapes read,
// specifiers (%i, %I, %n, %N, %p, %P, %%) and $VAR / ${VAR} replaced from
// the unit's name and environment; a value not known stays unknown.
struct ExecCommand {
  std::vector<ShellValue> words;  // the program first
  bool ignoreFailure = false;
};
std::optional<ExecCommand> parseExecLine(std::string_view value, std::string_view unitName,
                                         const std::vector<std::pair<std::string, ShellValue>>& environment,
                                         bool environmentKnown);

// systemd's unescaping of an instance name (%I): "-" is "/", "\xNN" a byte.
std::string unescapeInstance(std::string_view instance);

}  // namespace netrouse
