// The report tree: plain value records filled by the collectors, the rules
// and the target step, written as text or as the JSON document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/time_point.h"

namespace netrouse {

// The closed sets of the report. Each is written as one fixed lower-case
// word (report/words.cpp), which the strict test, the tally and every
// reader of the JSON document compare byte for byte.
enum class CheckStatus { Pass, Warn, Fail, Manual, Info };
// Most severe first: the order a reader ranks by.
enum class CheckSeverity { Critical, Warning, Manual, Info };
enum class WakeSupport { Unknown, Yes };
enum class WakeState { Unknown, Enabled, Disabled };
// Why the system could not tell an interface's wake settings, where it
// says why: the driver offers none, or the program may not ask.
// NeedsAdministrator: Windows, run without elevation.
// VirtualSwitchHost: a Hyper-V switch's host adapter whose physical
// adapter could not be found (the physical one is the card that wakes).
enum class WakeReadFailure { None, NotOffered, NeedsPrivilege, NeedsAdministrator, VirtualSwitchHost, Other };
// What a Windows driver setting beside the magic packet decides.
enum class DriverWakeRole {
  ShutdownWake,       // off: the card does not wake the machine from shutdown (S5)
  ShutdownLinkSpeed,  // the speed the link drops to while the machine is off
  ModernStandbyWake,  // the magic packet in modern standby (S0 low power idle) only
};
// What a Linux configuration does to magic-packet wake at the next boot
// or connection; the verdict of all of them for one interface.
enum class BootWake { None, On, Off, Unknown };

std::string_view statusWord(CheckStatus status);      // "pass", "warn", ...
std::string_view severityWord(CheckSeverity severity);  // "critical", ...
// The value a word of a report names, for readers of its JSON; nothing
// for any other word.
std::optional<CheckStatus> statusNamed(std::string_view word);
std::optional<CheckSeverity> severityNamed(std::string_view word);
std::string_view supportWord(WakeSupport support);    // "unknown", "yes"
std::string_view wakeStateWord(WakeState state);      // "unknown", "enabled", "disabled"
std::string_view bootWakeWord(BootWake effect);       // one owner: "none", "on", "off", "unknown"
std::string_view nextBootWord(BootWake verdict);      // all owners: "unmanaged", "on", ...


// Rules build checks with designated initializers: ID, status, severity
// and title have no defaults, so leaving one out does not compile. An
// action's first line is advice; further lines are the lines of a file to
// write, shown as they are so that they can be pasted.
struct Check {
  std::string id;
  CheckStatus status;
  CheckSeverity severity;
  std::string title;
  std::string evidence = {};
  std::string action = {};
};

// A report judged from saved evidence (--replay) says which, and whose.
struct ReplayedFrom {
  std::string file;          // as given to --replay
  std::string savedBy;       // "netrouse 0.2.0"
  std::string savedAt;       // RFC 3339
};

struct HostReport {
  std::string hostname;
  std::string os;
  std::string arch;
  std::string kernel;
  std::string edition;
  std::string build;
  std::optional<bool> elevated;  // Windows: whether the run had administrator rights
  std::optional<ReplayedFrom> replayedFrom = {};  // only in a replay
};

struct AddressReport {
  std::string address;
  std::string cidr;
  std::string network;
  std::string broadcast;
};

struct VLANReport {
  bool detected = false;
  std::optional<std::int64_t> id;
  std::string parent;
  std::string source;
  std::string note;
  bool untagged = false;  // not part of the document: the system says frames leave untagged
};

struct WakeReport {
  WakeSupport support = WakeSupport::Unknown;
  WakeState current = WakeState::Unknown;
  bool magicPacketSupported = false;
  bool magicPacketEnabled = false;
  std::string source;
  std::vector<std::string> details;
  std::string raw;
  WakeReadFailure readFailure = WakeReadFailure::None;  // not part of the document
  // Not part of the document either. Windows arming a device (powercfg)
  // lets it wake the machine; whether a magic packet is one of its wake
  // reasons is the driver's own setting, so armed never stands in for it.
  bool armed = false;
  bool magicPacketUnsupported = false;  // the driver's setting says it cannot

  // Not part of the document either: Windows' evidence for the verdict and
  // its advice.
  struct DriverSetting {
    DriverWakeRole role = DriverWakeRole::ShutdownWake;
    std::string keyword, displayName, displayValue, registryValue;
    std::optional<bool> on;  // ShutdownWake, ModernStandbyWake: its state; nothing when not known
    std::string onValue;     // the registry value that turns it on
    std::string onDisplay;   // and its usual display value
  };
  std::vector<DriverSetting> driverSettings;
  // Why the power-management values cannot be trusted ("Allow the computer
  // to turn off this device" not ticked); empty when they can.
  std::string untrustedBecause;
  std::string adapterDescription;   // the name Device Manager shows
  std::string magicPacketProperty;  // the driver's own name of *WakeOnMagicPacket, when it has one
  std::string wokenThrough;         // a Hyper-V host adapter: the physical adapter whose settings count
  std::string virtualSwitch;        // and its switch
};

struct InterfaceReport {
  std::string name;
  std::string hardwareAddr;
  std::vector<std::string> flags;
  std::int64_t mtu = 0;
  bool up = false;
  bool loopback = false;
  std::optional<std::vector<AddressReport>> addresses;  // absent: query failed
  std::string gateway;
  std::optional<std::string> gatewayUnread;  // not part of the document: why the gateway could not be read
  VLANReport vlan;
  WakeReport wake;

  // Up, not a loopback, and with a hardware address: an interface that
  // can send a magic packet or be woken by one.
  bool isActive() const { return up && !loopback && !hardwareAddr.empty(); }
};

struct BIOSSettingReport {
  std::string name;
  std::string value;
  std::string status;
  std::string source;
  std::string confidence;
  std::string note;
  // Not part of the document: the choices the maker's class lists that
  // turn it on and off, in its own words ("Enable", "LanOnly"), for the
  // advice; empty where it lists none.
  std::string onChoice, offChoice;
};

struct FirmwareReport {
  std::string vendor;
  std::string version;
  std::string releaseDate;
  std::string bootMode;
  std::string source;
  std::string wolSetting;
  std::vector<BIOSSettingReport> settings;
  std::optional<std::vector<std::string>> notes;  // absent: pass ended early
};

struct WindowsAdapterReport {
  std::string name;
  std::string description;
  std::string status;
  std::string physical;
  std::string pnpDeviceID;
  std::string linkSpeed;
  std::string wakeOnMagicPacket;
  std::string wakeOnPattern;
  std::string powerManagement;
  std::string advancedWakeProperty;
};

struct WindowsReport {
  std::string edition;
  std::string version;
  std::string build;
  std::string secureBoot;
  std::string fastStartup;
  std::vector<std::string> sleepStates;
  std::vector<std::string> lastWake;
  std::vector<std::string> wakeProgrammable;
  std::vector<std::string> wakeArmed;
  std::vector<WindowsAdapterReport> adapters;
  std::vector<std::string> notes;
};

// The programs that set Wake-on-LAN on Linux at boot or connection.
enum class WakeOwner {
  SystemdLink,
  Netplan,
  Udev,
  Ifupdown,
  NetworkManager,
  TLP,
  SystemdService,      // a service's Exec lines, or the scripts they run
  RcLocal,             // /etc/rc.local
  Cron,                // an @reboot line
  IfupdownHook,        // a script in /etc/network/if-up.d or if-pre-up.d
  NMDispatcher,        // a NetworkManager dispatcher script
  NetworkdDispatcher,  // a networkd-dispatcher script
};
std::string_view ownerWord(WakeOwner owner);  // "systemd-link", "netplan", "udev", ...

// Why an owner applies, does not apply or cannot be judged. The readers
// record reasons; their words (report/owner_words.cpp) are written only
// where the report is shown.
enum class OwnerReason {
  // Any file
  UnreadableMissing,     // detail: none
  UnreadableDenied,      // needs root
  UnreadableNotRegular,  // a FIFO, socket or device where a file should be
  UnreadableOther,       // detail: the system's words
  // systemd .link files, as udev applies them
  LinkAppliedAtBoot,          // udev's record of this boot names it
  LinkChangedSinceBoot,       // .link files changed after boot: predicted for the next one
  LinkGoneAtReboot,           // detail: the /run file udev applied at this boot, gone at the next
  LinkFirstMatch,             // predicted: the first file that matches
  LinkFirstSureMatch,         // predicted: the first that surely matches, after ones that may
  LinkBeatenBy,               // detail: the file name that matches first
  LinkMatchNotJudged,         // detail: the condition ("[Match] Path=...")
  LinkMatchHarmless,          // may match, and would set the same
  LinkWinnerUncertain,        // an earlier file may match instead
  LinkOriginalNameRenamed,    // the card was renamed: its kernel name is gone
  LinkDropIns,                // detail: the drop-ins applied, joined by ", "
  LinkUnknownWakeWords,       // detail: the words udev ignores
  LinkGeneratedByNetplan,     // detail: the YAML file:line it comes from
  // netplan, predicted from its YAML
  NetplanWritesLink,          // detail: what the .link says ("magic", "off")
  NetplanWritesKeyfile,       // detail: the wake-on-lan value written ("1", "0")
  NetplanRendererMissing,     // the NetworkManager renderer, without NetworkManager
  NetplanRenderer,            // detail: the renderer in force
  NetplanChangedSinceBoot,    // the YAML is newer than what netplan generated at boot
  NetplanGeneratorError,      // detail: the generator's message; it stops on this definition
  // NetworkManager
  NMMatchedBy,                // detail: the restrictions that matched, joined by "; "
  NMUnrestricted,             // may activate on any wired card
  NMMatchNotJudged,           // detail: the condition
  NMAutoconnectOff,
  NMIfupdownUnmanaged,        // the ifupdown plugin leaves the interface alone
  NMValueNotANumber,          // detail: the value, read as unset
  NMIgnore,
  NMGlobalUnset,
  NMGlobalDecides,            // detail: the value; place: file:line
  NMGlobalNotANumber,         // detail: the value, read as unset; place: file:line
  NMGlobalUncertain,          // detail: file:line of a [connection-*] section limited by match-device
  NMInsecure,                 // detail: mode and owner; NetworkManager does not load it
  NMInvalid,                  // default or ignore with other flags: NetworkManager does not load it
  NMActivatedAtBoot,          // the device record of this boot names this profile
  NMShadowedUntilReboot,      // detail: the /run profile that shadows it until reboot
  NMGoneAtReboot,             // a /run profile netplan does not write: it does not survive a reboot
  NMDeviceUnmanaged,          // detail: the setting that leaves the card alone; place: file:line where known
  NMDeviceMaybeUnmanaged,     // detail: the setting, whose devices are not judged here
  NMNotChosen,                // detail: the profile NetworkManager activates instead, and why
  NMAutoDefault,              // NetworkManager makes "Wired connection" itself at every boot
  NMReadByLibnm,
  NMReadByNetrouse,           // libnm could not be used
  // TLP
  TLPDisables,
  TLPLeavesAlone,
  TLPNotEnabled,              // TLP_ENABLE is not 1
  TLPConfigMissing,           // detail: the file TLP stops without
  TLPLineIgnored,             // detail: file:line that TLP does not read
  // udev rules
  UdevRunsOnAdd,
  UdevRelativeEthtool,        // RUN with a relative ethtool: /usr/lib/udev/ethtool does not exist
  UdevNotOnAdd,               // detail: the ACTION test
  UdevKeyNotJudged,           // detail: the condition
  UdevOldName,                // the command names the card by the name it had before it was renamed
  // ifupdown
  IfupdownHook,               // detail: the hook that carries it out
  IfupdownNoHook,             // detail: the hook that would
  IfupdownCommand,
  IfupdownNotAtBoot,          // neither auto nor allow-hotplug
  IfupdownOptionNotRead,      // detail: the option ("ethtool-wol"), which no hook reads
  HookNameSkipped,            // run-parts runs only names of letters, digits, "_" and "-"
  HookNotExecutable,          // run-parts runs only executable files
  // Scripts and commands that run ethtool
  ScriptRunBy,                // detail: what runs it, and when
  ScriptAfterExit,            // the script has ended before this line
  ScriptNoInterpreter,        // the file cannot be started: no #! line, or its interpreter is missing
  EthtoolMissing,             // detail: the program as the command names it, which is not there
  EthtoolRefused,             // detail: the letters, which ethtool refuses: it changes nothing
  ScriptCondition,            // detail: the condition; place: file:line
  ScriptLoop,                 // detail: the loop; place: file:line
  ScriptVariable,             // detail: the word whose value is not known; place: file:line
  ScriptUnread,               // detail: the file that cannot be read
  ScriptOtherLanguage,        // detail: the interpreter, whose language is not read here
  ScriptStopped,              // detail: why the rest cannot be read; place: file:line
  // systemd units
  UnitNotEnabled,             // detail: the unit, which nothing at boot starts
  UnitMasked,                 // detail: the unit
  UnitConditionFails,         // detail: the condition, which does not hold
  UnitConditionNotJudged,     // detail: the condition
  UnitNotRoot,                // detail: the user: ethtool needs root to set
  UnitNotAtBoot,              // detail: the program's unit, which boot does not start
  RcLocalNotExecutable,       // systemd's generator runs /etc/rc.local only when it is executable
  InitScriptSkipped,          // detail: why systemd's sysv generator makes no service of the init script
  // cron
  CronRefused,                // detail: why cron does not read the file or line
  CronSudo,                   // detail: the user, who runs ethtool through sudo
  // Dispatcher scripts
  DispatcherRefused,          // detail: why the dispatcher does not run the script
  DispatcherOtherEvents,      // NetworkManager does not activate the card: it runs only for other devices' events
  NetworkdManagesNotJudged,   // runs only for links systemd-networkd manages, which is not judged here
  // The order of the writers
  OverriddenBy,               // detail: the owner that writes after it
  OrderUnknown,               // detail: the owners whose order cannot be known
};

struct OwnerNote {
  OwnerReason reason;
  std::string detail = {};
  std::string place = {};  // file:line, where the reason names one besides the detail
};

// One configuration that sets (or could set) Wake-on-LAN on Linux.
struct WakeOwnerReport {
  WakeOwner owner = WakeOwner::SystemdLink;
  std::string file;     // as on the machine; empty for a built-in default
  std::int64_t line = 0;
  std::string setting;  // as written; empty when the file leaves it unset
  BootWake effect = BootWake::None;
  std::vector<OwnerNote> notes;  // why it applies, does not apply or cannot be judged
  std::string profile;  // the NetworkManager connection, for the advice
  // Written by netplan: the definition's ID, where it stands in the YAML,
  // and its renderer ("networkd", "NetworkManager"). The fix goes there.
  std::string netplanID;
  std::string netplanFile;
  std::int64_t netplanLine = 0;
  std::string netplanRenderer;
};

struct LinuxInterfaceReport {
  std::string name;
  std::string kind;               // the link's kind: "veth", "vlan", ...; empty for hardware
  std::string wakeSupported;      // ethtool's letters ("pumbg"); empty when unknown
  std::string wakeEnabled;        // the letters enabled now, "d" for none
  std::string wakeError;          // why the driver did not tell: "EOPNOTSUPP", "EPERM", ...
  std::string deviceWakeup;       // device/power/wakeup: "enabled", "disabled"; empty when absent
  std::string acpiWakeup;         // the device's line of /proc/acpi/wakeup
  std::string permanentMAC;
  std::string addressAssignment;  // addr_assign_type: "permanent", "random", "stolen", "set"
  BootWake nextBoot = BootWake::None;
  std::optional<std::size_t> decider;  // the owner in owners that decides nextBoot
  std::vector<WakeOwnerReport> owners;
};

// A place in a file.
struct FileLine {
  std::string file;
  std::int64_t line = 0;
};

struct TLPReport {
  bool installed = false;
  bool enabled = true;     // TLP_ENABLE=1: TLP applies its settings at all
  std::string wolDisable;  // the value in force as TLP reads it ("Y" disables; anything else does not)
  std::string file;        // where it is set; empty for TLP's own default
  std::int64_t line = 0;
  std::vector<FileLine> ignoredLines;  // WOL_DISABLE lines TLP does not read
  std::string missing;  // a file TLP cannot start without, so it changes nothing; empty when it has all
  bool readsFolder = true;  // TLP 1.3 and later: /etc/tlp.d and /etc/tlp.conf; older ones /etc/default/tlp only
};

struct LinuxReport {
  std::string distribution;
  std::vector<std::string> sleepStates;  // /sys/power/state
  std::vector<std::string> memSleep;     // /sys/power/mem_sleep, without brackets
  std::string memSleepDefault;           // the bracketed one
  TLPReport tlp;
  std::vector<LinuxInterfaceReport> interfaces;  // every collected interface but loopbacks
};

struct TargetReport {
  std::string mac;
  std::string macSource;
  std::string ip;
  std::optional<std::int64_t> vlanID;
  std::string selectedInterface;
  std::string neighborMAC;
  std::string neighborState;
  std::string neighborSource;
  std::optional<bool> sameSubnet;
  std::string suggestedBroadcast;
  std::string requestedBroadcast;
  bool macValid = false;
  bool ipValid = false;
  std::vector<Check> checks;
  std::optional<CheckStatus> sendStatus;  // Pass or Fail, once the sender ran
  std::string sendMessage;
};

struct Report {
  // Not part of the document: the name of every interface the system
  // listed, also those that --interface left out; and why the system
  // could not list them, when it could not.
  std::vector<std::string> enumeratedNames;
  std::optional<std::string> interfaceListError;
  std::string interfaceFilter;  // --interface, when given

  TimePoint generatedAt;
  HostReport host;
  std::optional<std::vector<InterfaceReport>> interfaces;  // absent: none collected
  FirmwareReport firmware;
  WindowsReport windows;
  std::optional<LinuxReport> linux;  // Linux evidence only
  std::optional<TargetReport> target;
  std::vector<Check> checks;
};

}  // namespace netrouse
