// The report tree: plain value records filled by the collectors, the rules
// and the target step, written as text or as the JSON document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace netrouse {

// The closed sets of the report. Each is written as one fixed lower-case
// word (report/words.cpp), which the strict test, the tally and every
// reader of the JSON document compare byte for byte.
enum class CheckStatus { Pass, Warn, Fail, Manual, Info };
enum class CheckSeverity { Critical, Warning, Manual, Info };
enum class WakeSupport { Unknown, Yes };
enum class WakeState { Unknown, Enabled, Disabled };
// Why the system could not tell an interface's wake settings, where it
// says why: the driver offers none, or the program may not ask.
enum class WakeReadFailure { None, NotOffered, NeedsPrivilege, Other };
// What a Linux configuration does to magic-packet wake at the next boot
// or connection; the verdict of all of them for one interface.
enum class BootWake { None, On, Off, Unknown };

std::string_view statusWord(CheckStatus status);      // "pass", "warn", ...
std::string_view severityWord(CheckSeverity severity);  // "critical", ...
std::string_view supportWord(WakeSupport support);    // "unknown", "yes"
std::string_view wakeStateWord(WakeState state);      // "unknown", "enabled", "disabled"
std::string_view bootWakeWord(BootWake effect);       // one owner: "none", "on", "off", "unknown"
std::string_view nextBootWord(BootWake verdict);      // all owners: "unmanaged", "on", ...

// A UTC time: seconds since 1970-01-01T00:00:00Z and the nanoseconds
// within that second.
struct TimePoint {
  std::int64_t unixSeconds = 0;
  std::uint32_t nanos = 0;
};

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

struct HostReport {
  std::string hostname;
  std::string os;
  std::string arch;
  std::string kernel;
  std::string edition;
  std::string build;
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

// One configuration that sets (or could set) Wake-on-LAN on Linux.
struct WakeOwnerReport {
  std::string owner;    // "systemd-link", "netplan", "udev", "ifupdown", "networkmanager", "tlp"
  std::string file;     // as on the machine; empty for a built-in default
  std::int64_t line = 0;
  std::string setting;  // as written, or what the default amounts to
  BootWake effect = BootWake::None;
  std::string note;     // why it applies, does not apply or cannot be judged
  std::string profile;  // the NetworkManager connection or netplan ID, for the advice
};

// "owner file:line setting", leaving out what is empty.
std::string ownerText(const WakeOwnerReport& owner);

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

struct TLPReport {
  bool installed = false;
  std::string wolDisable;  // the value in force, "Y" or "N"
  std::string source;      // "file:line", or "default" for TLP's own default
};

struct LinuxReport {
  std::string distribution;
  std::vector<std::string> sleepStates;  // /sys/power/state
  std::vector<std::string> memSleep;     // /sys/power/mem_sleep, without brackets
  std::string memSleepDefault;           // the bracketed one
  TLPReport tlp;
  std::vector<LinuxInterfaceReport> interfaces;  // every collected interface but loopbacks
  std::vector<std::string> notes;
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
