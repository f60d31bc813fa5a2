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
// and title have no defaults, so leaving one out does not compile.
struct Check {
  std::string ID;
  CheckStatus Status;
  CheckSeverity Severity;
  std::string Title;
  std::string Evidence = {};
  std::string Action = {};
};

struct HostReport {
  std::string Hostname;
  std::string OS;
  std::string Arch;
  std::string Kernel;
  std::string Edition;
  std::string Build;
};

struct AddressReport {
  std::string Address;
  std::string CIDR;
  std::string Network;
  std::string Broadcast;
};

struct VLANReport {
  bool Detected = false;
  std::optional<std::int64_t> ID;
  std::string Parent;
  std::string Source;
  std::string Note;
};

struct WakeReport {
  WakeSupport Support = WakeSupport::Unknown;
  WakeState Current = WakeState::Unknown;
  bool MagicPacketSupported = false;
  bool MagicPacketEnabled = false;
  std::string Source;
  std::vector<std::string> Details;
  std::string Raw;
};

struct InterfaceReport {
  std::string Name;
  std::string HardwareAddr;
  std::vector<std::string> Flags;
  std::int64_t MTU = 0;
  bool Up = false;
  bool Loopback = false;
  std::optional<std::vector<AddressReport>> Addresses;  // absent: query failed
  std::string Gateway;
  VLANReport VLAN;
  WakeReport Wake;

  // Up, not a loopback, and with a hardware address: an interface that
  // can send a magic packet or be woken by one.
  bool isActive() const { return Up && !Loopback && !HardwareAddr.empty(); }
};

struct BIOSSettingReport {
  std::string Name;
  std::string Value;
  std::string Status;
  std::string Source;
  std::string Confidence;
  std::string Note;
};

struct FirmwareReport {
  std::string Vendor;
  std::string Version;
  std::string ReleaseDate;
  std::string BootMode;
  std::string Source;
  std::string WOLSetting;
  std::vector<BIOSSettingReport> Settings;
  std::optional<std::vector<std::string>> Notes;  // absent: pass ended early
};

struct WindowsAdapterReport {
  std::string Name;
  std::string Description;
  std::string Status;
  std::string Physical;
  std::string PNPDeviceID;
  std::string LinkSpeed;
  std::string WakeOnMagicPacket;
  std::string WakeOnPattern;
  std::string PowerManagement;
  std::string AdvancedWakeProperty;
};

struct WindowsReport {
  std::string Edition;
  std::string Version;
  std::string Build;
  std::string SecureBoot;
  std::string FastStartup;
  std::vector<std::string> SleepStates;
  std::vector<std::string> LastWake;
  std::vector<std::string> WakeProgrammable;
  std::vector<std::string> WakeArmed;
  std::vector<WindowsAdapterReport> Adapters;
  std::vector<std::string> Notes;
};

// One configuration that sets (or could set) Wake-on-LAN on Linux.
struct WakeOwnerReport {
  std::string Owner;    // "systemd-link", "netplan", "udev", "ifupdown", "networkmanager", "tlp"
  std::string File;     // as on the machine; empty for a built-in default
  std::int64_t Line = 0;
  std::string Setting;  // as written, or what the default amounts to
  BootWake Effect = BootWake::None;
  std::string Note;     // why it applies, does not apply or cannot be judged
  std::string Profile;  // the NetworkManager connection or netplan ID, for the advice
};

// "owner file:line setting", leaving out what is empty.
std::string ownerText(const WakeOwnerReport& owner);

struct LinuxInterfaceReport {
  std::string Name;
  std::string Kind;               // the link's kind: "veth", "vlan", ...; empty for hardware
  std::string WakeSupported;      // ethtool's letters ("pumbg"); empty when unknown
  std::string WakeEnabled;        // the letters enabled now, "d" for none
  std::string WakeError;          // why the driver did not tell: "EOPNOTSUPP", "EPERM", ...
  std::string DeviceWakeup;       // device/power/wakeup: "enabled", "disabled"; empty when absent
  std::string ACPIWakeup;         // the device's line of /proc/acpi/wakeup
  std::string PermanentMAC;
  std::string AddressAssignment;  // addr_assign_type: "permanent", "random", "stolen", "set"
  BootWake NextBoot = BootWake::None;
  std::optional<std::size_t> Decider;  // the owner in Owners that decides NextBoot
  std::vector<WakeOwnerReport> Owners;
};

struct TLPReport {
  bool Installed = false;
  std::string WOLDisable;  // the value in force, "Y" or "N"
  std::string Source;      // "file:line", or "default" for TLP's own default
};

struct LinuxReport {
  std::string Distribution;
  std::vector<std::string> SleepStates;  // /sys/power/state
  std::vector<std::string> MemSleep;     // /sys/power/mem_sleep, without brackets
  std::string MemSleepDefault;           // the bracketed one
  TLPReport TLP;
  std::vector<LinuxInterfaceReport> Interfaces;  // every collected interface but loopbacks
  std::vector<std::string> Notes;
};

struct TargetReport {
  std::string MAC;
  std::string MACSource;
  std::string IP;
  std::optional<std::int64_t> VLANID;
  std::string SelectedInterface;
  std::string NeighborMAC;
  std::string NeighborState;
  std::string NeighborSource;
  std::optional<bool> SameSubnet;
  std::string SuggestedBroadcast;
  std::string RequestedBroadcast;
  bool MACValid = false;
  bool IPValid = false;
  std::vector<Check> Checks;
  std::optional<CheckStatus> SendStatus;  // Pass or Fail, once the sender ran
  std::string SendMessage;
};

struct Report {
  // Not part of the document: the name of every interface the system
  // listed, also those that --interface left out; and why the system
  // could not list them, when it could not.
  std::vector<std::string> EnumeratedNames;
  std::optional<std::string> InterfaceListError;

  TimePoint GeneratedAt;
  HostReport Host;
  std::optional<std::vector<InterfaceReport>> Interfaces;  // absent: none collected
  FirmwareReport Firmware;
  WindowsReport Windows;
  std::optional<LinuxReport> Linux;  // Linux evidence only
  std::optional<TargetReport> Target;
  std::vector<Check> Checks;
};

}  // namespace netrouse
