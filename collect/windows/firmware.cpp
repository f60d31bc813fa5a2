#include "collect/windows/firmware.h"

#include "collect/firmware_menus.h"
#include "report/queries.h"

#include "collect/windows/ps_json.h"
#include "util/text.h"
#include "util/unicode.h"
#include "collect/windows/powershell.h"
#include "collect/windows/tool_text.h"

namespace netrouse {
// Sent verbatim, like every script of the program.
const char* const biosScript =
    "$ErrorActionPreference='SilentlyContinue'; Get-CimInstance Win32_BIOS | Format-List "
    "Manufacturer,SMBIOSBIOSVersion,ReleaseDate";

// Reads the makers' BIOS setting classes where they exist (Lenovo, HP,
// Dell); each query in its own try so a missing class skips only itself.
// Only wake and power-related settings are kept.
const char* const vendorBIOSScript = R"PS([Console]::OutputEncoding=[Text.Encoding]::UTF8
$ProgressPreference='SilentlyContinue'
$ErrorActionPreference='SilentlyContinue'
$settings=New-Object System.Collections.ArrayList
function Add-Setting($name, $value, $source, $confidence, $note) {
  $n=[string]$name
  $v=[string]$value
  if ([string]::IsNullOrWhiteSpace($n)) { return }
  if (-not (($n + ' ' + $v) -match '(?i)wake|wol|lan|magic|pme|power.?on|deep.?sleep|erp|energy.?efficient|resume')) { return }
  [void]$settings.Add([pscustomobject]@{ Name=$n; Value=$v; Status='unknown'; Source=$source; Confidence=$confidence; Note=$note })
}
function Set-Status {
  $off=@('disable','disabled','off','false','no')
  $on=@('enable','enabled','on','true','yes')
  $choices=@('aconly','acandbattery','lanonly','lanwithpxeboot','wlanonly','lanwlan','boot to network','boot to hard drive','follow boot order')
  foreach ($s in $settings) {
    $v=[string]$s.Value
    $t=$v.Trim()
    $words=@([regex]::Matches($v.ToLowerInvariant(), '[a-z0-9]+') | ForEach-Object { $_.Value })
    if (@($words | Where-Object { $off -contains $_ }).Count -gt 0 -or $t -eq '0') { $s.Status='disabled' }
    elseif (@($words | Where-Object { $on -contains $_ }).Count -gt 0 -or $t -eq '1' -or $choices -contains $t.ToLowerInvariant()) { $s.Status='enabled' }
  }
}
try {
  foreach ($item in @(Get-CimInstance -Namespace 'root\wmi' -ClassName 'Lenovo_BiosSetting' -ErrorAction Stop)) {
    $current=[string]$item.CurrentSetting
    $comma=$current.IndexOf(',')
    if ($comma -ge 0) {
      Add-Setting $current.Substring(0, $comma) $current.Substring($comma + 1) 'Lenovo_BiosSetting' 'vendor-wmi' 'Lenovo current BIOS setting'
    }
  }
} catch { }
foreach ($ns in @('root\hpq', 'root\hp\instrumentedbios')) {
  try {
    foreach ($item in @(Get-CimInstance -Namespace $ns -ClassName 'HP_BIOSSetting' -ErrorAction Stop)) {
      $name=$item.Caption
      if ($item.Name) { $name=$item.Name } elseif ($item.SettingName) { $name=$item.SettingName }
      $value=$item.Setting
      if ($item.Value) { $value=$item.Value } elseif ($item.CurrentValue) { $value=$item.CurrentValue }
      Add-Setting $name $value ($ns + '\HP_BIOSSetting') 'vendor-wmi' 'HP current BIOS setting'
    }
  } catch { }
}
foreach ($ns in @('root\dellomci', 'root\dcim\sysman')) {
  foreach ($class in @('DCIM_BIOSEnumeration', 'DCIM_BIOSAttribute', 'DCIM_BIOSService')) {
    try {
      foreach ($item in @(Get-CimInstance -Namespace $ns -ClassName $class -ErrorAction Stop)) {
        $name=$item.Caption
        if ($item.AttributeName) { $name=$item.AttributeName } elseif ($item.Name) { $name=$item.Name } elseif ($item.ElementName) { $name=$item.ElementName }
        $value=$item.Setting
        if ($item.CurrentValue) { $value=$item.CurrentValue } elseif ($item.Value) { $value=$item.Value } elseif ($item.AttributeDisplayName) { $value=$item.AttributeDisplayName }
        Add-Setting $name $value ($ns + '\' + $class) 'vendor-wmi' 'Dell BIOS provider present; verify exact menu semantics'
      }
    } catch { }
  }
}
Set-Status
$settings | ConvertTo-Json -Depth 5 -Compress)PS";

std::string biosSettingStatus(std::string_view value) {
  // Whole words, so that "Unknown", "Normal", "None" and Dell's "LanOnly"
  // no longer read as "no" or "on".
  bool off = false, on = false;
  std::string word;
  auto endWord = [&] {
    for (const char* w : {"disable", "disabled", "off", "false", "no"}) off = off || word == w;
    for (const char* w : {"enable", "enabled", "on", "true", "yes"}) on = on || word == w;
    word.clear();
  };
  for (char c : value) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      if (word.size() < 9) word += c;  // longer than any word looked for
      else word = "#";
    } else if (c >= 'A' && c <= 'Z') {
      if (word.size() < 9) word += static_cast<char>(c | 0x20);
      else word = "#";
    } else if (!word.empty()) {
      endWord();
    }
  }
  endWord();
  const std::string_view trimmed = trimSpace(value);
  if (off || trimmed == "0") return "disabled";
  if (on || trimmed == "1") return "enabled";
  // The makers' own names for "wake on" choices.
  for (const char* choice : {"ACOnly", "ACandBattery", "LanOnly", "LanWithPxeBoot", "WlanOnly",
                             "LanWlan", "Boot to Network", "Boot to Hard Drive",
                             "Follow Boot Order"}) {
    if (equalFold(trimmed, choice)) return "enabled";
  }
  return "unknown";
}

std::string summarizeBIOSWOL(const std::vector<BIOSSettingReport>& settings) {
  int relevant = 0, disabled = 0, enabled = 0;
  for (const auto& s : settings) {
    if (!isWOLSpecificSetting(s.name)) continue;
    ++relevant;
    disabled += s.status == "disabled";
    enabled += s.status == "enabled";
  }
  if (disabled > 0) {
    return "vendor-wmi: " + std::to_string(relevant) + " 项相关设置中 " + std::to_string(disabled) +
           " 项 disabled、" + std::to_string(enabled) + " 项 enabled";
  }
  if (enabled > 0) return "vendor-wmi: " + std::to_string(enabled) + " 项相关设置报告 enabled";
  if (relevant > 0) return "vendor-wmi: 找到相关设置但值无法标准化";
  return "not-readable";
}

std::string detectWindowsBootMode(const CommandRunner& run) {
  const std::string out = toLower(run("bcdedit", {"/enum", "{current}"}).output);
  if (out.find("winload.efi") != std::string::npos) return "UEFI";
  if (out.find("winload.exe") != std::string::npos) return "Legacy BIOS/CSM";
  return "unknown (run msinfo32 and check BIOS Mode)";
}

std::vector<BIOSSettingReport> detectWindowsBIOSSettings(const CommandRunner& run) {
  std::vector<BIOSSettingReport> settings;
  CommandResult r = runPowerShell(run, vendorBIOSScript);
  if (r.failed() && r.output.empty()) return settings;
  forEachListElement(r.output, [&](const Json& element) {
    BIOSSettingReport s;
    if (!decodeValue(element, {{"name", &s.name},
                               {"value", &s.value},
                               {"status", &s.status},
                               {"source", &s.source},
                               {"confidence", &s.confidence},
                               {"note", &s.note}})) {
      return;
    }
    if (s.name.empty()) return;
    s.status = biosSettingStatus(s.value);  // the script's own word is not trusted
    settings.push_back(std::move(s));
  });
  return settings;
}

FirmwareReport detectFirmware(const CommandRunner& run, std::optional<FirmwareType> firmwareType) {
  FirmwareReport f = firmwareMenusUnread();
  CommandResult bios = runPowerShell(run, biosScript);
  if (bios.answered()) {
    f.source = "Win32_BIOS";
    f.vendor = firstKeyValue(bios.output, "Manufacturer");
    f.version = firstKeyValue(bios.output, "SMBIOSBIOSVersion");
    f.releaseDate = firstKeyValue(bios.output, "ReleaseDate");
  }
  if (firmwareType == FirmwareType::UEFI) {
    f.bootMode = "UEFI";
  } else if (firmwareType == FirmwareType::BIOS) {
    f.bootMode = "Legacy BIOS/CSM";
  } else {
    f.bootMode = detectWindowsBootMode(run);  // bcdedit needs an elevated run
  }
  f.settings = detectWindowsBIOSSettings(run);
  if (!f.settings.empty()) {
    f.wolSetting = summarizeBIOSWOL(f.settings);
    f.source = f.source.empty() ? "vendor-WMI" : f.source + "+vendor-WMI";
  }
  return f;
}

}  // namespace netrouse
