#include "collect/windows/wake.h"

#include "collect/windows/inventory.h"
#include "collect/windows/tool_text.h"
#include "util/text.h"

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
  const WindowsAdapterReport& a = row->shown;
  w.source = "Get-NetAdapterPowerManagement + powercfg";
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
    if (!ifc.loopback && w.current == WakeState::Unknown && !w.magicPacketUnsupported &&
        w.readFailure == WakeReadFailure::None) {
      w.readFailure = WakeReadFailure::NeedsAdministrator;
    }
  }
}

}  // namespace netrouse
