#include "collect/linux/dispatchers.h"

#include <algorithm>

#include "collect/linux/script_owners.h"
#include "collect/linux/shell_run.h"

namespace netrouse {
namespace {

// The files nm-dispatcher skips by their name (backups and packaging
// leftovers).
bool isNMScriptName(std::string_view name) {
  if (name.empty() || name[0] == '.') return false;
  for (const char* suffix : {"~", ".rpmsave", ".rpmorig", ".rpmnew", ".swp", ",v", ".dpkg-old", ".dpkg-dist",
                             ".dpkg-new", ".dpkg-tmp"}) {
    if (name.ends_with(suffix)) return false;
  }
  return true;
}

// NetworkManager-dispatcher(8): "a regular executable file owned by root
// ... not writable by group or other, and not setuid".
std::optional<std::string> nmRefusal(const FileStatus& st, std::uint32_t root) {
  if (!st.regular) return "不是普通文件";
  if (st.uid != root) return "所有者不是 root";
  if (!(st.mode & 0100)) return "所有者没有执行权限";
  if (st.mode & (022 | 04000)) return "组或其他用户可写，或设置了 setuid";
  return std::nullopt;
}

// networkd-dispatcher: mode exactly 0755, owned by root (its check_perms,
// on the file and its folder).
std::optional<std::string> networkdRefusal(const FileStatus& st, std::uint32_t root) {
  if (!st.regular) return "不是普通文件";
  if (st.uid != root) return "所有者不是 root";
  if ((st.mode & 07777) != 0755) return "权限不是 0755";
  return std::nullopt;
}

// Scripts of one folder in /etc (or /usr/lib, where /etc has no file of
// that name), in name order; a /dev/null link in /etc hides one.
void addScripts(const RootedFiles& files, const std::string& etc, const std::string& lib, const std::string& event,
                bool networkd, std::vector<DispatcherScript>& out) {
  std::vector<std::string> names;
  for (const auto& folder : {etc, lib}) {
    auto list = files.list(folder);
    if (!list) continue;
    for (const auto& n : *list) {
      if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    }
  }
  std::sort(names.begin(), names.end());
  for (const auto& n : names) {
    if (!networkd && !isNMScriptName(n)) continue;
    std::string path = etc + "/" + n;
    if (!files.exists(path)) path = lib + "/" + n;
    if (files.isMask(path)) continue;
    const auto st = files.status(path);
    if (!st || st->directory) continue;
    out.push_back({path, event, networkd ? networkdRefusal(*st, files.rootUID()) : nmRefusal(*st, files.rootUID())});
  }
}

bool hasReason(const WakeOwnerReport& o, OwnerReason r) {
  return std::any_of(o.notes.begin(), o.notes.end(), [&](const OwnerNote& n) { return n.reason == r; });
}

}  // namespace

DispatcherConfig readDispatchers(const RootedFiles& files, const SystemdUnits& units) {
  DispatcherConfig d;
  d.nmInstalled = files.exists("/usr/sbin/NetworkManager") || files.exists("/usr/bin/NetworkManager");
  if (d.nmInstalled) {
    // The dispatcher is started by D-Bus, through the alias its package
    // enables; masked, or not enabled, it never runs.
    const bool masked = files.isMask("/etc/systemd/system/NetworkManager-dispatcher.service");
    const bool alias = files.exists("/etc/systemd/system/dbus-org.freedesktop.nm-dispatcher.service");
    if (units.present && !units.reached("NetworkManager.service")) {
      d.nmOff = OwnerNote{OwnerReason::UnitNotAtBoot, "NetworkManager.service"};
    } else if (units.present && (masked || !alias)) {
      d.nmOff = masked ? OwnerNote{OwnerReason::UnitMasked, "NetworkManager-dispatcher.service"}
                       : OwnerNote{OwnerReason::UnitNotEnabled, "NetworkManager-dispatcher.service"};
    }
    const std::string etc = "/etc/NetworkManager/dispatcher.d", lib = "/usr/lib/NetworkManager/dispatcher.d";
    addScripts(files, etc + "/pre-up.d", lib + "/pre-up.d", "pre-up", false, d.nm);
    addScripts(files, etc, lib, "up", false, d.nm);
  }
  d.networkdInstalled = files.exists("/usr/bin/networkd-dispatcher");
  if (d.networkdInstalled) {
    if (units.present && !units.reached("networkd-dispatcher.service")) {
      d.networkdOff = OwnerNote{OwnerReason::UnitNotAtBoot, "networkd-dispatcher.service"};
    }
    for (const char* state : {"carrier", "degraded", "dormant", "routable", "configured", "configuring"}) {
      const std::string sub = std::string("/") + state + ".d";
      addScripts(files, "/etc/networkd-dispatcher" + sub, "/usr/lib/networkd-dispatcher" + sub, state, true,
                 d.networkd);
    }
  }
  return d;
}

NMActivation nmActivation(const std::vector<WakeOwnerReport>& nmOwners) {
  bool unsure = false;
  for (const auto& o : nmOwners) {
    if (o.owner != WakeOwner::NetworkManager) continue;
    const bool refused = hasReason(o, OwnerReason::NMAutoconnectOff) || hasReason(o, OwnerReason::NMIfupdownUnmanaged) ||
                         hasReason(o, OwnerReason::NMInsecure) || hasReason(o, OwnerReason::NMInvalid) ||
                         hasReason(o, OwnerReason::NMGoneAtReboot) || hasReason(o, OwnerReason::UnitNotAtBoot);
    if (refused) continue;
    if (hasReason(o, OwnerReason::NMActivatedAtBoot) || hasReason(o, OwnerReason::NMMatchedBy) ||
        hasReason(o, OwnerReason::NMUnrestricted)) {
      return NMActivation::Yes;
    }
    unsure = true;  // a profile that cannot be read or matched
  }
  return unsure ? NMActivation::NotKnown : NMActivation::No;
}

void dispatcherOwners(const DispatcherConfig& d, const RootedFiles& files, const LinkFacts& link,
                      NMActivation activation, const BootPlace& nm, std::vector<BootWriter>& writers) {
  int sequence = nm.sequence + 1;
  for (const auto& script : d.nm) {
    // Run for this card's events where NetworkManager activates it; else
    // only for other devices' events, which cannot be known from here.
    const bool forThisCard = activation == NMActivation::Yes;
    ShellCall call;
    call.arguments = {forThisCard ? ShellValue(link.name) : std::nullopt,
                      forThisCard ? ShellValue(script.event) : std::nullopt};
    call.environment = {{"NM_DISPATCHER_ACTION", call.arguments[1]},
                        {"DEVICE_IFACE", call.arguments[0]},
                        {"DEVICE_IP_IFACE", call.arguments[0]}};
    call.path = kSystemPath;
    std::vector<WakeOwnerReport> owners;
    scriptOwners(programFileWrites(script.path, call, ShellStart::Exec, files), link, WakeOwner::NMDispatcher,
                 {{OwnerReason::ScriptRunBy, "NetworkManager 的 dispatcher 在网卡 " + script.event + " 时运行"}}, owners);
    for (auto& o : owners) {
      std::optional<OwnerNote> stop = d.nmOff;
      if (!stop && script.refused) stop = OwnerNote{OwnerReason::DispatcherRefused, *script.refused};
      if (!stop && activation == NMActivation::No && o.effect != BootWake::None) {
        o.effect = BootWake::Unknown;
        o.notes.push_back({OwnerReason::DispatcherOtherEvents});
      }
      if (stop) {
        o.effect = BootWake::None;
        o.notes.insert(o.notes.begin(), *stop);
      }
      BootWriter w{std::move(o), nm};
      w.place.alternative = false;
      w.place.sequence = sequence++;
      // NetworkManager waits for pre-up scripts before the activation is
      // done; "up" scripts run after it, and nothing waits for them.
      if (script.event != "pre-up") w.place.doneBy.clear();
      writers.push_back(std::move(w));
    }
  }
  for (const auto& script : d.networkd) {
    ShellCall call;
    call.environment = {{"IFACE", link.name}, {"STATE", script.event}};
    call.path = kSystemPath;
    std::vector<WakeOwnerReport> owners;
    scriptOwners(programFileWrites(script.path, call, ShellStart::Exec, files), link, WakeOwner::NetworkdDispatcher,
                 {{OwnerReason::ScriptRunBy, "networkd-dispatcher 在网卡进入 " + script.event + " 状态时运行"}},
                 owners);
    for (auto& o : owners) {
      std::optional<OwnerNote> stop = d.networkdOff;
      if (!stop && script.refused) stop = OwnerNote{OwnerReason::DispatcherRefused, *script.refused};
      if (stop) {
        o.effect = BootWake::None;
        o.notes.insert(o.notes.begin(), *stop);
      } else if (o.effect != BootWake::None) {
        // It runs only for the links systemd-networkd manages (.network
        // files, not read here), whenever their state changes.
        o.effect = BootWake::Unknown;
        o.notes.push_back({OwnerReason::NetworkdManagesNotJudged});
      }
      BootWriter w;
      w.owner = std::move(o);
      w.place.chain = "networkd-dispatcher";
      w.place.startsWith = "networkd-dispatcher.service";
      w.place.racing = true;
      writers.push_back(std::move(w));
    }
  }
}

}  // namespace netrouse
