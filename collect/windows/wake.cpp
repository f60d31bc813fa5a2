#include "collect/windows/wake.h"

#include <algorithm>

#include "collect/windows/inventory.h"

#include "util/text.h"
#include "util/unicode.h"
#include "collect/windows/powershell.h"
#include "collect/windows/tool_text.h"
#include "report/queries.h"

namespace netrouse {

// Sent verbatim, like every script of the program.
const char* const wakePowerScriptTemplate =
    "$ErrorActionPreference='SilentlyContinue'; $p=Get-NetAdapterPowerManagement -Name %s; "
    "if($p){$p | Format-List Name,WakeOnMagicPacket,WakeOnPattern,AllowComputerToTurnOffDevice}";
// RegistryValue, the standardised 1 or 0 behind a display value that the
// driver may show in the system's language (已启用), decides when present.
const char* const wakeFallbackScriptTemplate =
    "Get-NetAdapterAdvancedProperty -Name %s -RegistryKeyword '*WakeOnMagicPacket*' "
    "-ErrorAction SilentlyContinue | Format-List DisplayName,DisplayValue,RegistryKeyword,"
    "RegistryValue";
const char* const wakeListingScriptTemplate =
    "Get-NetAdapterAdvancedProperty -Name %s -ErrorAction SilentlyContinue | Where-Object { "
    "$_.RegistryKeyword -match '(?i)WakeOn|PMARPOffload|PMNSOffload' } | Format-List "
    "DisplayName,DisplayValue,RegistryKeyword,RegistryValue";

std::string magicPacketRecordValue(std::string_view record) {
  // Format-List shows the registry value as an array: "{1}".
  const std::string shown = firstProperty(record, "RegistryValue");
  std::string_view registry = trimSpace(shown);
  if (registry.size() >= 2 && registry.front() == '{' && registry.back() == '}') {
    registry = trimSpace(registry.substr(1, registry.size() - 2));
  }
  if (registry == "1" || registry == "0") return std::string(registry);
  return firstProperty(record, "DisplayValue");
}

std::string magicPacketValue(std::string_view listing) {
  for (const std::string_view record : listRecords(listing)) {
    if (equalFold(firstProperty(record, "RegistryKeyword"), "*WakeOnMagicPacket")) {
      return magicPacketRecordValue(record);
    }
  }
  return "";
}

namespace {

// What powercfg's device lists say: Windows may program the device to
// wake the machine, or has armed it to. Armed says nothing of the magic
// packet: a driver set to Disabled keeps the card asleep however armed.
void markProgrammable(WakeReport& w) {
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

WakeDeviceLists readWakeDeviceLists(const CommandRunner& run) {
  WakeDeviceLists lists;
  lists.programmable = run("powercfg", {"/devicequery", "wake_programmable"});
  lists.armed = run("powercfg", {"/devicequery", "wake_armed"});
  return lists;
}

WakeReport detectWake(const std::string& name, const CommandRunner& run, const WakeDeviceLists& lists) {
  WakeReport w;
  CommandResult power = runPowerShell(run, fillNameScript(wakePowerScriptTemplate, name));
  if (power.answered()) {
    w.source = "Get-NetAdapterPowerManagement";
    w.raw = power.output;
    std::string v = firstProperty(power.output, "WakeOnMagicPacket");
    if (v.empty()) {
      CommandResult fallback = runPowerShell(run, fillNameScript(wakeFallbackScriptTemplate, name));
      if (!fallback.output.empty()) {
        w.raw += "\n" + fallback.output;
        v = magicPacketRecordValue(fallback.output);
      }
    }
    if (!v.empty()) {
      applyMagicPacketValue(w, v);
      if (isUnsupported(v)) w.details.push_back("WakeOnMagicPacket=" + v);
    }
    CommandResult listing = runPowerShell(run, fillNameScript(wakeListingScriptTemplate, name));
    if (!listing.output.empty()) {
      w.raw += "\n" + listing.output;
      if (w.current == WakeState::Unknown) {
        // Only the magic-packet property itself counts: the listing also
        // holds ARP offload, pattern wake and the like.
        const std::string value = magicPacketValue(listing.output);
        if (!value.empty() && !isUnsupported(value)) applyMagicPacketValue(w, value);
      }
    }
  } else {
    w.source = "PowerShell unavailable";
    w.details.push_back("无法读取 Windows 网卡电源管理属性；请在设备管理器中核对 Wake on Magic Packet。");
  }

  applyWakeDeviceLists(w, name, lists);
  return w;
}

void applyWakeDeviceLists(WakeReport& w, const std::string& name, const WakeDeviceLists& lists) {
  const CommandResult& programmable = lists.programmable;
  const CommandResult& armed = lists.armed;
  if (programmable.answered()) {
    const std::string line = matchingOutputLine(programmable.output, {name});
    if (!line.empty()) {
      markProgrammable(w);
      w.details.push_back("powercfg 可编程唤醒设备: " + line);
    }
  }
  if (armed.answered()) {
    const std::string line = matchingOutputLine(armed.output, {name});
    if (!line.empty()) {
      markArmed(w);
      w.details.push_back("powercfg 当前已 armed: " + line);
    }
  }
}

void explainUnreadWake(Report& report) {
  if (!report.interfaces) return;
  for (auto& ifc : *report.interfaces) {
    WakeReport& w = ifc.wake;
    if (!w.details.empty() || w.current != WakeState::Unknown) continue;
    w.details.push_back(w.raw.find_first_not_of('\n') == std::string::npos
                            ? "PowerShell 没有返回任何内容。"
                            : "PowerShell 的输出中没有 WakeOnMagicPacket 的值。");
  }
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

void applyWindowsAdapterEvidence(Report& report) {
  if (!report.interfaces) return;
  const WindowsReport& windows = report.windows;
  for (auto& ifc : *report.interfaces) {
    const WindowsAdapterReport* row = findAdapterRow(windows, ifc.name);
    if (!row) continue;
    WakeReport& w = ifc.wake;
    w.source = "Get-NetAdapterPowerManagement + powercfg";
    if (!row->wakeOnMagicPacket.empty()) {
      applyMagicPacketValue(w, row->wakeOnMagicPacket);
      const std::string detail = "WakeOnMagicPacket=" + row->wakeOnMagicPacket;
      if (std::find(w.details.begin(), w.details.end(), detail) == w.details.end()) w.details.push_back(detail);
    }
    if (!row->wakeOnPattern.empty()) w.details.push_back("WakeOnPattern=" + row->wakeOnPattern);
    if (!row->advancedWakeProperty.empty()) {
      w.details.push_back("高级属性: " + row->advancedWakeProperty);
    }
    const std::vector<std::string> needles = {ifc.name, row->description};
    if (!matchingLine(windows.wakeProgrammable, needles).empty()) markProgrammable(w);
    if (!matchingLine(windows.wakeArmed, needles).empty()) markArmed(w);
  }
}

}  // namespace netrouse
