// What a Windows check tells the admin to do, in Windows' own words: where
// to change it as a Chinese Windows 10/11 shows it, and one PowerShell line
// that does it, every name from the machine quoted as a literal.
#pragma once

#include <string>

#include "report/report.h"

namespace netrouse {

// The adapter the advice is about: its interface name (for the NetAdapter
// cmdlets' -Name) and the name Device Manager shows.
struct AdviceAdapter {
  std::string name;
  std::string description;
};

// The adapter whose settings count for an interface: itself, or for a
// Hyper-V host adapter the physical adapter its switch is bound to.
AdviceAdapter adviceAdapter(const InterfaceReport& ifc);

// Device Manager's path to a tab of the adapter's properties:
// 设备管理器 → 网络适配器 → <description> → 属性 → <tab>.
std::string deviceManagerPath(const AdviceAdapter& a, const std::string& tab);

// Wake on Magic Packet off: the power-management boxes (and the driver's
// own property where it has one), then Set-NetAdapterPowerManagement.
std::string magicPacketAdvice(const AdviceAdapter& a, const std::string& driverProperty);

// A driver property to set: 高级 → its own name → the value; then
// Set-NetAdapterAdvancedProperty with its keyword and registry value.
std::string driverPropertyAdvice(const AdviceAdapter& a, const WakeReport::DriverSetting& s);

// The power-management boxes that make the wake settings defined.
std::string untrustedAdvice(const AdviceAdapter& a, const std::string& because);

// Windows has not armed the device: the boxes, then powercfg.
std::string armedAdvice(const std::string& deviceName);

// Fast startup off: Control Panel's path, or powercfg /h off.
std::string fastStartupAdvice();

// A maker's BIOS setting to change, by the name its WMI class gives it and
// the choice to take (from the class's own list where it has one).
std::string biosSettingAdvice(const BIOSSettingReport& s, bool wantEnabled);

}  // namespace netrouse
