// The report tree: plain value records filled by the collectors, the rules
// and the target step, written as text or as the JSON document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace netrouse {

// A UTC time: seconds since 1970-01-01T00:00:00Z and the nanoseconds
// within that second.
struct TimePoint {
  std::int64_t unixSeconds = 0;
  std::uint32_t nanos = 0;
};

struct Check {
  std::string ID;
  std::string Status;    // "pass", "warn", "fail", "manual", "info"
  std::string Severity;  // "critical", "warning", "manual", "info"
  std::string Title;
  std::string Evidence;
  std::string Action;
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
  std::string Support = "unknown";
  std::string Current = "unknown";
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
  std::string SendStatus;
  std::string SendMessage;
};

struct Report {
  TimePoint GeneratedAt;
  HostReport Host;
  std::optional<std::vector<InterfaceReport>> Interfaces;  // absent: none collected
  FirmwareReport Firmware;
  WindowsReport Windows;
  std::optional<TargetReport> Target;
  std::vector<Check> Checks;
};

}  // namespace netrouse
