#include "collect/windows/inventory.h"

#include "collect/windows/ps_json.h"
#include "util/unicode.h"
#include "collect/windows/powershell.h"

namespace netrouse {

// Everything but the per-interface queries, in one PowerShell start (the
// start costs more than the queries). Cmdlet failures are silent; every
// list may come back as an array, a single value or null. Power management
// and advanced properties are read once for all adapters and joined by
// name here: a cmdlet per adapter would not fit the time limit on a PC
// with twenty hidden adapters. Progress panes stay off: Windows PowerShell
// draws them into the shared console even when its output is redirected.
// Sent verbatim, like every script of the program.
const char* const windowsInventoryScript = R"PS([Console]::OutputEncoding=[Text.Encoding]::UTF8
$ProgressPreference='SilentlyContinue'
$ErrorActionPreference='SilentlyContinue'
$os=Get-CimInstance Win32_OperatingSystem
$secure='unknown'
try { $secure=[string](Confirm-SecureBootUEFI -ErrorAction Stop) } catch { $secure='unknown' }
$fast='unknown'
try {
  $hib=(Get-ItemProperty -Path 'HKLM:\SYSTEM\CurrentControlSet\Control\Session Manager\Power' -Name HiberbootEnabled -ErrorAction Stop).HiberbootEnabled
  if ($hib -eq 1) { $fast='enabled' } elseif ($hib -eq 0) { $fast='disabled' }
} catch { $fast='unknown' }
$power=@{}
foreach ($p in @(Get-NetAdapterPowerManagement -Name * -IncludeHidden -ErrorAction SilentlyContinue)) {
  if ($p -and -not $power.ContainsKey([string]$p.Name)) { $power[[string]$p.Name]=$p }
}
$advanced=@{}
foreach ($a in @(Get-NetAdapterAdvancedProperty -Name * -IncludeHidden -ErrorAction SilentlyContinue | Where-Object { $_.RegistryKeyword -match '(?i)WakeOn|PMARPOffload|PMNSOffload' })) {
  $key=[string]$a.Name
  if (-not $advanced.ContainsKey($key)) { $advanced[$key]=New-Object System.Collections.ArrayList }
  [void]$advanced[$key].Add(($a | Select-Object DisplayName,DisplayValue,RegistryKeyword,RegistryValue))
}
$adapters=@(Get-NetAdapter -IncludeHidden | ForEach-Object {
  $pm=$power[[string]$_.Name]
  $adv=@()
  if ($advanced.ContainsKey([string]$_.Name)) { $adv=@($advanced[[string]$_.Name]) }
  $wol=''; $pattern=''; $turnOff=''
  if ($pm) { $wol=[string]$pm.WakeOnMagicPacket; $pattern=[string]$pm.WakeOnPattern; $turnOff=[string]$pm.AllowComputerToTurnOffDevice }
  [pscustomobject]@{
    Name=[string]$_.Name; Description=[string]$_.InterfaceDescription; Status=[string]$_.Status
    Physical=[string]$_.HardwareInterface; PNPDeviceID=[string]$_.PnPDeviceID; LinkSpeed=[string]$_.LinkSpeed
    WakeOnMagicPacket=$wol; WakeOnPattern=$pattern; PowerManagement=$turnOff; Advanced=$adv
  }
})
$sleep=@(powercfg /a)
$last=@(powercfg /lastwake)
$programmable=@(powercfg /devicequery wake_programmable)
$armed=@(powercfg /devicequery wake_armed)
[pscustomobject]@{
  Edition=[string]$os.Caption; Version=[string]$os.Version; Build=[string]$os.BuildNumber
  SecureBoot=$secure; FastStartup=$fast; SleepStates=$sleep; LastWake=$last; Adapters=$adapters
  WakeProgrammable=$programmable; WakeArmed=$armed
} | ConvertTo-Json -Depth 8 -Compress)PS";

namespace {

// "DisplayName=DisplayValue" of each advanced property of an adapter
// object, joined by "; ".
std::string advancedOf(const Json& adapter) {
  if (!adapter.is_object()) return "";
  const Json* advanced = nullptr;
  for (const auto& [key, value] : adapter.items()) {
    if (key == "Advanced") advanced = &value;  // exact name only; the last one
  }
  std::string joined;
  if (!advanced) return joined;
  forEachElement(*advanced, [&](const Json& item) {
    std::string name, value, keyword;
    if (!decodeValue(item, {{"DisplayName", &name},
                            {"DisplayValue", &value},
                            {"RegistryKeyword", &keyword}})) {
      return;
    }
    if (name.empty() && value.empty()) return;
    if (!joined.empty()) joined += "; ";
    joined += name + "=" + value;
  });
  return joined;
}

}  // namespace

std::string parseWindowsAdvanced(std::string_view element) {
  auto adapter = parseJSON(element);
  return adapter ? advancedOf(*adapter) : "";
}

std::vector<WindowsAdapterReport> parseWindowsAdapters(std::string_view raw) {
  std::vector<WindowsAdapterReport> rows;
  forEachListElement(raw, [&](const Json& element) {
    WindowsAdapterReport a;
    // Advanced is not a field here: unknown keys are ignored, whatever
    // their type, and advancedOf reads it below.
    if (!decodeValue(element, {{"Name", &a.name},
                               {"Description", &a.description},
                               {"Status", &a.status},
                               {"Physical", &a.physical},
                               {"PNPDeviceID", &a.pnpDeviceID},
                               {"LinkSpeed", &a.linkSpeed},
                               {"WakeOnMagicPacket", &a.wakeOnMagicPacket},
                               {"WakeOnPattern", &a.wakeOnPattern},
                               {"PowerManagement", &a.powerManagement}})) {
      return;
    }
    a.advancedWakeProperty = advancedOf(element);
    rows.push_back(std::move(a));
  });
  return rows;
}

WindowsReport collectWindowsReport(const CommandRunner& run) {
  WindowsReport w;
  CommandResult r = runPowerShell(run, windowsInventoryScript);
  if (r.output.empty()) {
    // An empty answer is said as it is: "not valid JSON at byte 1" would
    // send the admin looking for a broken document.
    w.notes.push_back(r.failed() ? "Windows PowerShell 采集失败: " + *r.error : "Windows PowerShell 没有返回任何内容。");
    return w;
  }
  std::string sleep, lastWake, adapters, programmable, armed;
  auto decoded = decodeRecord(r.output, {{"Edition", &w.edition},
                                         {"Version", &w.version},
                                         {"Build", &w.build},
                                         {"SecureBoot", &w.secureBoot},
                                         {"FastStartup", &w.fastStartup},
                                         {"SleepStates", nullptr, &sleep},
                                         {"LastWake", nullptr, &lastWake},
                                         {"Adapters", nullptr, &adapters},
                                         {"WakeProgrammable", nullptr, &programmable},
                                         {"WakeArmed", nullptr, &armed}});
  if (!decoded) {
    WindowsReport failed;
    failed.notes.push_back("Windows 采集 JSON 解析失败: " + decoded.error());
    return failed;
  }
  w.sleepStates = rawStringList(sleep);
  w.lastWake = rawStringList(lastWake);
  w.wakeProgrammable = rawStringList(programmable);
  w.wakeArmed = rawStringList(armed);
  w.adapters = parseWindowsAdapters(adapters);
  if (w.edition.empty()) {
    w.notes.push_back("未读到 Win32_OperatingSystem；请确认以管理员 PowerShell 运行。");
  }
  return w;
}

}  // namespace netrouse
