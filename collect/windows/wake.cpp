#include "collect/windows/wake.h"

#include "collect/windows/driver_wake_settings.h"
#include "collect/windows/inventory.h"
#include "collect/windows/tool_text.h"
#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {

namespace {

// What powercfg's device lists say: Windows may program the device to
// wake the machine, or has armed it to. Armed says nothing of the magic
// packet: a driver set to Disabled keeps the card asleep however armed.
void markProgrammable(WakeReport& w) {
  if (w.magicPacketUnsupported) return;  // the driver's own word stands
  w.magicPacketSupported = true;
  w.support = WakeSupport::Yes;
}
void markArmed(WakeReport& w) { w.armed = true; }

}  // namespace

void applyMagicPacketValue(WakeReport& w, std::string_view v) {
  const bool unsupported = isUnsupported(v);
  w.magicPacketSupported = !unsupported;
  w.magicPacketUnsupported = unsupported;
  if (!unsupported) w.support = WakeSupport::Yes;
  const bool enabled = isEnabled(v);
  w.magicPacketEnabled = enabled;
  if (enabled) {
    w.current = WakeState::Enabled;
  } else if (!unsupported) {
    w.current = WakeState::Disabled;
  }
}

namespace {

// Microsoft's description of a Hyper-V virtual switch's host adapter.
bool isVirtualSwitchHost(const WindowsAdapterReport& a) {
  return a.description.rfind("Hyper-V Virtual Ethernet Adapter", 0) == 0;
}

// The physical adapter a Hyper-V host adapter's switch is bound to: its
// switch by the host adapter's name ("vEthernet (<switch>)", Get-VMSwitch's
// NetAdapterInterfaceDescription), else the one physical adapter bound to
// any switch (vms_pp).
const InventoryAdapter* boundPhysical(const WindowsAdapterReport& host, const WindowsInventory& inventory,
                                      std::string& switchName) {
  const std::string prefix = "vEthernet (";
  if (host.name.rfind(prefix, 0) == 0 && host.name.back() == ')') {
    const std::string name = host.name.substr(prefix.size(), host.name.size() - prefix.size() - 1);
    for (const auto& v : inventory.virtualSwitches) {
      if (!equalFold(v.name, name) || v.boundDescription.empty()) continue;
      for (const auto& a : inventory.adapters) {
        if (equalFold(a.shown.description, v.boundDescription)) {
          switchName = v.name;
          return &a;
        }
      }
    }
  }
  const InventoryAdapter* only = nullptr;
  for (const auto& bound : inventory.switchBound) {
    const InventoryAdapter* a = inventory.row(bound);
    if (!a || !equalFold(a->shown.physical, "true")) continue;
    if (only && only != a) return nullptr;  // more than one: which is not known
    only = a;
  }
  return only;
}

std::string magicPacketPropertyName(const InventoryAdapter& row) {
  for (const auto& p : row.properties) {
    if (equalFold(p.keyword, "*WakeOnMagicPacket")) return p.name;
  }
  return "";
}

}  // namespace

WakeReport wakeFromInventory(const std::string& name, const WindowsInventory& inventory) {
  WakeReport w;
  if (!inventory.has(InventorySection::Adapters)) {
    w.source = "PowerShell unavailable";
    w.details.push_back("无法读取 Windows 网卡电源管理属性；请在设备管理器中核对 Wake on Magic Packet。");
    return w;
  }
  const InventoryAdapter* row = inventory.row(name);
  if (!row) {
    // The per-name cmdlets read the same adapter list: asking them about
    // this interface would only cost a PowerShell start.
    w.source = "Get-NetAdapter";
    w.details.push_back("Get-NetAdapter -IncludeHidden 没有列出该接口，读不到它的唤醒设置；请在设备管理器中核对 "
                        "Wake on Magic Packet。");
    return w;
  }
  if (isVirtualSwitchHost(row->shown)) {
    // Its own settings say Unsupported: the magic packet is the physical
    // adapter's to receive.
    std::string switchName;
    const InventoryAdapter* physical = boundPhysical(row->shown, inventory, switchName);
    if (!physical) {
      w.source = "Get-NetAdapter";
      w.readFailure = WakeReadFailure::VirtualSwitchHost;
      w.details.push_back("这是 Hyper-V 虚拟交换机的主机网卡（" + row->shown.description +
                          "），魔术包由交换机绑定的物理网卡接收；未能确定是哪一块物理网卡。");
      return w;
    }
    WakeReport p = wakeFromInventory(physical->shown.name, inventory);
    p.wokenThrough = physical->shown.name;
    p.virtualSwitch = switchName;
    p.details.insert(p.details.begin(), "这是 Hyper-V 虚拟交换机" + (switchName.empty() ? "" : " " + switchName + " ") +
                                            "的主机网卡；魔术包由绑定的物理网卡 " + physical->shown.name + "（" +
                                            physical->shown.description + "）接收，以下是它的设置:");
    return p;
  }
  const WindowsAdapterReport& a = row->shown;
  w.source = "Get-NetAdapterPowerManagement + powercfg";
  w.adapterDescription = a.description;
  w.magicPacketProperty = magicPacketPropertyName(*row);
  w.driverSettings = driverWakeSettings(row->properties);
  w.untrustedBecause = untrustedPowerManagement(a.powerManagement, row->properties);
  // Unsupported in power management still looks at the driver's own
  // property, which may hold the magic-packet setting that it lacks.
  std::string value = a.wakeOnMagicPacket;
  const std::string& property = row->magicPacketProperty;
  if (value.empty() || (isUnsupported(value) && !property.empty() && !isUnsupported(property))) value = property;
  if (!a.wakeOnMagicPacket.empty()) w.details.push_back("WakeOnMagicPacket=" + a.wakeOnMagicPacket);
  if (!value.empty()) {
    applyMagicPacketValue(w, value);
  } else {
    w.details.push_back("Get-NetAdapterPowerManagement 和驱动的高级属性都没有给出 WakeOnMagicPacket 的值。");
  }
  if (!a.wakeOnPattern.empty()) w.details.push_back("WakeOnPattern=" + a.wakeOnPattern);
  if (!a.advancedWakeProperty.empty()) w.details.push_back("高级属性: " + a.advancedWakeProperty);
  if (!a.powerManagement.empty()) w.details.push_back("AllowComputerToTurnOffDevice=" + a.powerManagement);
  for (const auto& d : w.driverSettings) {
    if (d.keyword.find("WakeOn") == std::string::npos) {  // the wake keywords are listed above already
      w.details.push_back(d.displayName + "=" + d.displayValue + "（" + d.keyword + "）");
    }
  }
  // powercfg names devices, so the adapter's description is what matches.
  const std::vector<std::string> needles = {name, a.description};
  if (!matchingLine(inventory.report.wakeProgrammable, needles).empty()) markProgrammable(w);
  if (!matchingLine(inventory.report.wakeArmed, needles).empty()) markArmed(w);
  return w;
}

void markUnreadForAdministrator(Report& report) {
  if (!report.interfaces) return;
  for (auto& ifc : *report.interfaces) {
    WakeReport& w = ifc.wake;
    if (ifc.loopback || w.readFailure != WakeReadFailure::None) continue;
    // Get-NetAdapterPowerManagement needs elevation: without it, an
    // Unsupported is what a standard user is shown, not what the driver can.
    if (w.magicPacketUnsupported) {
      w.magicPacketUnsupported = false;
      w.magicPacketSupported = false;
      w.support = WakeSupport::Unknown;
      w.current = WakeState::Unknown;
      w.details.push_back("未以管理员身份运行时读到的 Unsupported 不能说明驱动不支持。");
    }
    if (w.current == WakeState::Unknown) w.readFailure = WakeReadFailure::NeedsAdministrator;
  }
}

}  // namespace netrouse
