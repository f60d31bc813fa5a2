#include "collect/linux/service_owners.h"

#include <algorithm>

#include "collect/linux/script_owners.h"

namespace netrouse {
namespace {

// The environment systemd gives a service: its own settings and the
// manager's PATH; nothing else is set.
ShellCall serviceCall(const SystemdUnit& u) {
  ShellCall call;
  call.environment = u.environment;
  call.environmentComplete = u.environmentKnown;
  call.path = kSystemPath;
  return call;
}

// Of a script that never runs, only what an administrator wrote to set
// WoL is worth naming (an ethtool line, a script in another language that
// mentions it): a command not read here (a file sourced by a name not
// known, as Debian's LSB functions source their hooks) would only be
// noise, as every init script on the machine has one.
void keepWrittenOnes(std::vector<ShellWrite>& writes) {
  std::erase_if(writes, [](const ShellWrite& w) { return !w.program && w.doubt != ShellDoubt::Interpreter; });
}

void addUnitLines(const SystemdUnit& u, bool started, const std::optional<OwnerNote>& notStarted,
                  const RootedFiles& files, BootServices& out) {
  for (std::size_t i = 0; i < u.exec.size(); ++i) {
    const UnitExec& e = u.exec[i];
    const auto command = parseExecLine(e.command, u.name, u.environment, u.environmentKnown);
    if (!command) continue;
    ServiceExecWrites line;
    line.unit = u.name;
    line.started = started;
    line.notStarted = notStarted;
    line.execIndex = i;
    line.exec = e;
    line.writes = commandWordsWrites(command->words, e.file, e.line, e.key + "=" + e.command, serviceCall(u), files);
    if (!started) keepWrittenOnes(line.writes);
    if (!line.writes.empty()) out.lines.push_back(std::move(line));
  }
}

// Whether a script that boot does not run is worth reading at all: only
// its own ethtool lines would be named (keepWrittenOnes), and the init
// scripts of Debian's packages, each sourcing the LSB functions, are many.
bool mentionsEthtool(const std::string& path, const RootedFiles& files) {
  const auto text = files.read(path);
  return text && text->find("ethtool") != std::string::npos;
}

// A script a generator would start with "start", which boot does not run.
void addScriptNotStarted(const std::string& unit, const std::string& path, const OwnerNote& why,
                         const RootedFiles& files, BootServices& out) {
  if (!mentionsEthtool(path, files)) return;
  ServiceExecWrites line;
  line.unit = unit;
  line.started = false;
  line.notStarted = why;
  line.exec = {"ExecStart", path, 0, path + " start"};
  ShellCall call;
  call.arguments = {"start"};
  call.path = kSystemPath;
  line.writes = programFileWrites(path, call, ShellStart::FromShell, files);
  keepWrittenOnes(line.writes);
  if (!line.writes.empty()) out.lines.push_back(std::move(line));
}

bool isRoot(const std::string& user) { return user.empty() || user == "root" || user == "0"; }

}  // namespace

namespace {

// The lines in the order boot runs their units where systemd orders them,
// by name where it does not; each unit's lines in their own order.
void inBootOrder(std::vector<ServiceExecWrites>& lines, const SystemdUnits& units) {
  std::vector<std::string> left;
  for (const auto& l : lines) {
    if (std::find(left.begin(), left.end(), l.unit) == left.end()) left.push_back(l.unit);
  }
  std::vector<std::string> order;
  while (!left.empty()) {
    auto next = std::find_if(left.begin(), left.end(), [&](const std::string& u) {
      return std::none_of(left.begin(), left.end(), [&](const std::string& other) { return units.orderedBefore(other, u); });
    });
    if (next == left.end()) next = left.begin();  // a cycle: systemd breaks it somewhere
    order.push_back(*next);
    left.erase(next);
  }
  std::stable_sort(lines.begin(), lines.end(), [&](const ServiceExecWrites& a, const ServiceExecWrites& b) {
    return std::find(order.begin(), order.end(), a.unit) < std::find(order.begin(), order.end(), b.unit);
  });
}

}  // namespace

BootServices readBootServices(const SystemdUnits& units, const RootedFiles& files) {
  BootServices out;
  if (!units.present) return out;
  for (const auto& [name, u] : units.units) {
    if (name.ends_with(".service") && !u.exec.empty()) addUnitLines(u, true, std::nullopt, files, out);
  }
  inBootOrder(out.lines, units);
  // /etc/rc.local and init scripts that the generators leave out: their
  // lines are named, never taken for ones that run.
  if (!units.reached("rc-local.service") && files.exists("/etc/rc.local")) {
    addScriptNotStarted("rc-local.service", "/etc/rc.local", OwnerNote{OwnerReason::RcLocalNotExecutable}, files, out);
  }
  for (const auto& [path, why] : units.generatorSkipped) {
    addScriptNotStarted(path.substr(path.rfind('/') + 1), path, OwnerNote{OwnerReason::InitScriptSkipped, why}, files,
                        out);
  }
  // What an administrator wrote that boot does not start: named, so a
  // service that was never enabled is not mistaken for one that runs.
  for (const SystemdUnit& u : units.generated) {
    if (!units.reached(u.name) && mentionsEthtool(u.fragment, files)) addUnitLines(u, false, OwnerNote{OwnerReason::UnitNotEnabled, u.name}, files, out);
  }
  std::vector<std::string> notStarted;
  for (const auto& name : localServiceNames(files)) {
    if (!units.reached(name)) notStarted.push_back(name);
  }
  for (const SystemdUnit& u : readUnits(files, notStarted)) {
    const std::string& name = u.name;
    if (u.masked) {
      addUnitLines(u, false, OwnerNote{OwnerReason::UnitMasked, name}, files, out);
      continue;
    }
    const std::size_t at = name.find('@');
    const bool templateUnit = at != std::string::npos && name.compare(at, 2, "@.") == 0;
    if (templateUnit) {
      // A template runs only as an instance that boot starts.
      const std::string prefix = name.substr(0, at + 1);
      if (std::any_of(units.units.begin(), units.units.end(),
                      [&](const auto& entry) { return entry.first.rfind(prefix, 0) == 0; })) {
        continue;
      }
    }
    addUnitLines(u, false, OwnerNote{OwnerReason::UnitNotEnabled, name}, files, out);
  }
  return out;
}

void serviceOwners(const BootServices& services, const SystemdUnits& units, const LinkFacts& link,
                   std::vector<BootWriter>& writers) {
  for (const auto& line : services.lines) {
    if (!writesFor(line.writes, link)) continue;
    const SystemdUnit* u = units.find(line.unit);
    const bool rcLocal = line.unit == "rc-local.service";
    std::vector<OwnerNote> why;
    if (line.started && u && !u->generator.empty()) {
      why.push_back({OwnerReason::ScriptRunBy, line.unit + "（" + u->generator + " 由 " + u->fragment +
                                                   " 生成）在开机时启动，执行 " + line.exec.command});
    } else if (line.started) {
      why.push_back({OwnerReason::ScriptRunBy, line.unit + " 在开机时启动，执行 " + line.exec.key + "（" + line.exec.file +
                                                   ":" + std::to_string(line.exec.line) + "）"});
    }
    std::vector<WakeOwnerReport> owners;
    scriptOwners(line.writes, link, rcLocal ? WakeOwner::RcLocal : WakeOwner::SystemdService, why, owners);
    for (auto& o : owners) {
      // What keeps the unit's lines from writing at all.
      std::optional<OwnerNote> stop;
      std::optional<OwnerNote> doubt;
      if (!line.started) {
        stop = line.notStarted;
      } else if (u && !u->conditionFails.empty()) {
        stop = OwnerNote{OwnerReason::UnitConditionFails, u->conditionFails};
      } else if (u && !isRoot(u->user)) {
        stop = OwnerNote{OwnerReason::UnitNotRoot, u->user};
      } else if (u && !u->conditionUnknown.empty()) {
        doubt = OwnerNote{OwnerReason::UnitConditionNotJudged, u->conditionUnknown};
      }
      if (stop) {
        o.effect = BootWake::None;
        o.notes.insert(o.notes.begin(), *stop);
      } else if (doubt && o.effect != BootWake::None) {
        o.effect = BootWake::Unknown;
        o.notes.push_back(*doubt);
      }
      BootWriter w;
      w.owner = std::move(o);
      w.place.chain = "unit:" + line.unit;
      w.place.sequence = static_cast<int>(line.execIndex);
      w.place.startsWith = line.unit;
      // Units after it see what it wrote once its start is done: after
      // ExecStartPre/Post always, after ExecStart for oneshot and forking.
      if (line.exec.key != "ExecStart" || units.waitsForExecStart(line.unit)) w.place.doneBy = line.unit;
      writers.push_back(std::move(w));
    }
  }
}

}  // namespace netrouse
