#include "collect/windows/driver_wake_settings.h"

#include "collect/windows/tool_text.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

struct KnownSetting {
  const char* keyword;
  const char* displayName;  // the English display name drivers give it
  DriverWakeRole role;
  const char* onValue;      // the registry value that turns it on
  const char* onDisplay;
};

// Sources:
// - S5WakeOnLan: Realtek PCIe GbE Family Controller driver INF
//   (rt640x64.inf, Ndi\params\S5WakeOnLan): "Shutdown Wake-On-Lan",
//   0 = Disabled, 1 = Enabled; Disabled keeps the card from waking the
//   machine from shutdown however Wake on Magic Packet is set.
// - EnablePME: Intel Ethernet Adapters and Devices User Guide, "Enable
//   PME" (keyword EnablePME), 0 = Disabled, 1 = Enabled: set to Enabled to
//   allow the adapter to wake the system from power off by a magic packet.
// - WolShutdownLinkSpeed: the same Realtek INF, "WOL & Shutdown Link
//   Speed": 0 = "10 Mbps First", 1 = "100 Mbps First", 2 = "Not Speed Down";
//   while off the card renegotiates at that speed, and a switch port that
//   does not offer it leaves no link.
// - *ModernStandbyWoLMagicPacket: Microsoft, "Standardized INF Keywords
//   for Power Management": "Modern Standby WoL Magic Packet", 0 = Disabled,
//   1 = Enabled; it governs the magic packet in modern standby only.
const KnownSetting kKnown[] = {
    {"S5WakeOnLan", "Shutdown Wake-On-Lan", DriverWakeRole::ShutdownWake, "1", "Enabled"},
    {"EnablePME", "Enable PME", DriverWakeRole::ShutdownWake, "1", "Enabled"},
    {"WolShutdownLinkSpeed", "WOL & Shutdown Link Speed", DriverWakeRole::ShutdownLinkSpeed, "2", "Not Speed Down"},
    {"*ModernStandbyWoLMagicPacket", "Modern Standby WoL Magic Packet", DriverWakeRole::ModernStandbyWake, "1",
     "Enabled"},
};

// On or off: the registry's value decides where it is 1 or 0 (the display
// value is in the system's language); else the English display value.
std::optional<bool> onOrOff(const AdapterProperty& p) {
  const std::string_view registry = trimSpace(p.registryValue);
  if (registry == "1") return true;
  if (registry == "0") return false;
  if (isUnsupported(p.value)) return std::nullopt;
  if (isEnabled(p.value)) return true;
  if (isDisabled(p.value)) return false;
  return std::nullopt;
}

}  // namespace

std::vector<WakeReport::DriverSetting> driverWakeSettings(const std::vector<AdapterProperty>& properties) {
  std::vector<WakeReport::DriverSetting> out;
  for (const KnownSetting& k : kKnown) {
    for (const AdapterProperty& p : properties) {
      if (!equalFold(p.keyword, k.keyword) && !equalFold(trimSpace(p.name), k.displayName)) continue;
      WakeReport::DriverSetting s;
      s.role = k.role;
      s.keyword = p.keyword;
      s.displayName = p.name.empty() ? k.displayName : p.name;
      s.displayValue = p.value;
      s.registryValue = p.registryValue;
      s.onValue = k.onValue;
      s.onDisplay = k.onDisplay;
      if (k.role == DriverWakeRole::ShutdownLinkSpeed) {
        // "On" here: the link keeps its speed.
        const std::string_view registry = trimSpace(p.registryValue);
        if (registry == "2" || equalFold(trimSpace(p.value), "Not Speed Down")) s.on = true;
        if (registry == "0" || registry == "1") s.on = false;
      } else {
        s.on = onOrOff(p);
      }
      out.push_back(std::move(s));
      break;  // one property per setting
    }
  }
  return out;
}

// Microsoft: MSFT_NetAdapterPowerManagementSettingData,
// AllowComputerToTurnOffDevice: where it is not Enabled the other
// power-management values are undefined. KB 2740020 ("Information about
// power management setting on a network adapter"): the class key's
// PnPCapabilities 0x118 (280) unticks "Allow the computer to turn off this
// device to save power" and greys the wake boxes out; 0x100 (256) leaves
// only the magic packet; 0 is the default.
std::string untrustedPowerManagement(const std::string& allowTurnOff, const std::vector<AdapterProperty>& properties) {
  if (isDisabled(allowTurnOff)) return "AllowComputerToTurnOffDevice=" + allowTurnOff;
  for (const AdapterProperty& p : properties) {
    if (!equalFold(p.keyword, "PnPCapabilities")) continue;
    const std::string_view v = trimSpace(p.registryValue.empty() ? p.value : p.registryValue);
    if (v == "280" || equalFold(v, "0x118")) return "PnPCapabilities=280 (0x118)";
  }
  return "";
}

}  // namespace netrouse
