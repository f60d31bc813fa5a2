#include "collect/windows/inventory.h"

#include <algorithm>

#include "collect/windows/powershell.h"
#include "collect/windows/ps_json.h"
#include "report/queries.h"
#include "util/unicode.h"

namespace netrouse {

std::string_view sectionWord(InventorySection section) {
  switch (section) {
    case InventorySection::Adapters: return "adapters";
    case InventorySection::Power: return "power";
    case InventorySection::System: return "system";
    case InventorySection::Firmware: return "firmware";
    case InventorySection::VendorSettings: return "vendor-settings";
  }
  return "";
}

std::string_view sectionLabel(InventorySection section) {
  switch (section) {
    case InventorySection::Adapters: return "网卡";
    case InventorySection::Power: return "电源与唤醒设备";
    case InventorySection::System: return "系统";
    case InventorySection::Firmware: return "固件";
    case InventorySection::VendorSettings: return "厂商 BIOS 设置";
  }
  return "";
}

// Each section is one compressed JSON line, written and flushed as soon as
// it is read, so that what came before a time-out still counts (where the
// language mode forbids [Console], the line goes down the pipeline, which
// PowerShell also writes as it goes). Cmdlet failures are silent; every
// list may come back as an array, a single value or null. Every adapter
// cmdlet runs once for all adapters, joined by name here: a cmdlet per
// adapter does not fit the time limit on a PC with twenty hidden adapters.
// powercfg is started by the full path the program found, never through
// PATH. The release date is written as yyyy-MM-dd, not in the culture's
// format. The makers' BIOS classes are read where they exist (Lenovo, HP,
// Dell), each query in its own try so a missing class skips only itself,
// and only wake and power-related settings are kept; their status is
// judged by the program, not here.
const char* const windowsInventoryScript = R"PS($ErrorActionPreference='SilentlyContinue'
$powercfg=%s
function Out-Section($name, $fields) {
  $fields['Section']=$name
  $line=[pscustomobject]$fields | ConvertTo-Json -Depth 6 -Compress
  try { [Console]::Out.WriteLine($line); [Console]::Out.Flush() } catch { $line }
}
$power=@{}
foreach ($p in @(Get-NetAdapterPowerManagement -Name * -IncludeHidden)) {
  if ($p -and -not $power.ContainsKey([string]$p.Name)) { $power[[string]$p.Name]=$p }
}
$vlan=@{}
foreach ($v in @(Get-NetAdapterVlan -Name * -IncludeHidden)) {
  if ($v -and -not $vlan.ContainsKey([string]$v.Name)) { $vlan[[string]$v.Name]=[string]$v.VlanID }
}
$wake=@{}
$tags=@{}
foreach ($a in @(Get-NetAdapterAdvancedProperty -Name * -IncludeHidden)) {
  if (-not $a) { continue }
  $key=[string]$a.Name
  if ([string]$a.RegistryKeyword -match '(?i)WakeOn|PMARPOffload|PMNSOffload') {
    if (-not $wake.ContainsKey($key)) { $wake[$key]=New-Object System.Collections.ArrayList }
    [void]$wake[$key].Add([pscustomobject]@{ DisplayName=[string]$a.DisplayName; DisplayValue=[string]$a.DisplayValue; RegistryKeyword=[string]$a.RegistryKeyword; RegistryValue=[string](@($a.RegistryValue) -join ',') })
  }
  if ([string]$a.DisplayName -match '(?i)VLAN|802\.1Q' -or [string]$a.RegistryKeyword -match '(?i)VLAN') {
    if (-not $tags.ContainsKey($key)) { $tags[$key]=New-Object System.Collections.ArrayList }
    [void]$tags[$key].Add([string]$a.DisplayName + '|' + [string]$a.DisplayValue + '|' + [string]$a.RegistryKeyword)
  }
}
$rows=@(Get-NetAdapter -IncludeHidden | ForEach-Object {
  $n=[string]$_.Name
  $pm=$power[$n]
  $adv=@()
  if ($wake.ContainsKey($n)) { $adv=@($wake[$n]) }
  $vp=@()
  if ($tags.ContainsKey($n)) { $vp=@($tags[$n]) }
  $wol=''; $pattern=''; $turnOff=''
  if ($pm) { $wol=[string]$pm.WakeOnMagicPacket; $pattern=[string]$pm.WakeOnPattern; $turnOff=[string]$pm.AllowComputerToTurnOffDevice }
  [pscustomobject]@{
    Name=$n; Description=[string]$_.InterfaceDescription; Status=[string]$_.Status
    Physical=[string]$_.HardwareInterface; PNPDeviceID=[string]$_.PnPDeviceID; LinkSpeed=[string]$_.LinkSpeed
    WakeOnMagicPacket=$wol; WakeOnPattern=$pattern; PowerManagement=$turnOff; Advanced=$adv
    VlanID=[string]$vlan[$n]; VlanProperties=$vp
  }
})
Out-Section 'adapters' ([ordered]@{ Adapters=$rows })
function Read-Powercfg($arguments) {
  if (-not $powercfg) { return [pscustomobject]@{ Lines=@(); Exit=-1 } }
  $lines=@(& $powercfg @arguments 2>$null)
  [pscustomobject]@{ Lines=$lines; Exit=$LASTEXITCODE }
}
Out-Section 'power' ([ordered]@{
  WakeProgrammable=(Read-Powercfg @('/devicequery', 'wake_programmable'))
  WakeArmed=(Read-Powercfg @('/devicequery', 'wake_armed'))
  SleepStates=(Read-Powercfg @('/a'))
  LastWake=(Read-Powercfg @('/lastwake'))
})
$os=Get-CimInstance Win32_OperatingSystem
$secure='unknown'
try { $secure=[string](Confirm-SecureBootUEFI -ErrorAction Stop) } catch { $secure='unknown' }
$fast='unknown'
try {
  $hib=(Get-ItemProperty -Path 'HKLM:\SYSTEM\CurrentControlSet\Control\Session Manager\Power' -Name HiberbootEnabled -ErrorAction Stop).HiberbootEnabled
  if ($hib -eq 1) { $fast='enabled' } elseif ($hib -eq 0) { $fast='disabled' }
} catch { $fast='unknown' }
Out-Section 'system' ([ordered]@{
  Edition=[string]$os.Caption; Version=[string]$os.Version; Build=[string]$os.BuildNumber
  Kernel=[string][System.Environment]::OSVersion.VersionString; SecureBoot=$secure; FastStartup=$fast
})
$bios=@(Get-CimInstance Win32_BIOS)[0]
$released=''
if ($bios.ReleaseDate) { try { $released=$bios.ReleaseDate.ToString('yyyy-MM-dd') } catch { $released=[string]$bios.ReleaseDate } }
Out-Section 'firmware' ([ordered]@{ Manufacturer=[string]$bios.Manufacturer; SMBIOSBIOSVersion=[string]$bios.SMBIOSBIOSVersion; ReleaseDate=$released })
$settings=New-Object System.Collections.ArrayList
function Add-Setting($name, $value, $source, $confidence, $note) {
  $n=[string]$name
  $v=[string]$value
  if ([string]::IsNullOrWhiteSpace($n)) { return }
  if (-not (($n + ' ' + $v) -match '(?i)wake|wol|lan|magic|pme|power.?on|deep.?sleep|erp|energy.?efficient|resume')) { return }
  [void]$settings.Add([pscustomobject]@{ Name=$n; Value=$v; Source=$source; Confidence=$confidence; Note=$note })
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
Out-Section 'vendor-settings' ([ordered]@{ Settings=@($settings) }))PS";

bool WindowsInventory::has(InventorySection section) const {
  return std::find(received.begin(), received.end(), section) != received.end();
}

const InventoryAdapter* WindowsInventory::row(std::string_view name) const {
  // The report's rows and these stand in the same order.
  const WindowsAdapterReport* shown = findAdapterRow(report, name);
  return shown ? &adapters[static_cast<std::size_t>(shown - report.adapters.data())] : nullptr;
}

namespace {

std::optional<InventorySection> sectionNamed(std::string_view word) {
  for (InventorySection s : kInventorySections) {
    if (sectionWord(s) == word) return s;
  }
  return std::nullopt;
}

// One advanced property of an adapter row.
struct AdvancedProperty {
  std::string name, value, keyword, registryValue;
};

std::vector<AdvancedProperty> advancedProperties(std::string_view raw) {
  std::vector<AdvancedProperty> out;
  forEachListElement(raw, [&](const Json& item) {
    AdvancedProperty p;
    if (!decodeValue(item, {{"DisplayName", &p.name},
                            {"DisplayValue", &p.value},
                            {"RegistryKeyword", &p.keyword},
                            {"RegistryValue", &p.registryValue}})) {
      return;
    }
    out.push_back(std::move(p));
  });
  return out;
}

// "DisplayName=DisplayValue" of each property with either, joined by "; ".
std::string joinedProperties(const std::vector<AdvancedProperty>& properties) {
  std::string joined;
  for (const auto& p : properties) {
    if (p.name.empty() && p.value.empty()) continue;
    if (!joined.empty()) joined += "; ";
    joined += p.name + "=" + p.value;
  }
  return joined;
}

// The registry value, the standardised 1 or 0 behind a display value that
// the driver may show in the system's language (已启用), decides when set.
std::string magicPacketProperty(const std::vector<AdvancedProperty>& properties) {
  for (const auto& p : properties) {
    if (!equalFold(p.keyword, "*WakeOnMagicPacket")) continue;
    const std::string_view registry = trimSpace(p.registryValue);
    if (registry == "1" || registry == "0") return std::string(registry);
    return p.value;
  }
  return "";
}

void readAdapters(const Json& section, WindowsInventory& inv) {
  std::string rows;
  if (!decodeValue(section, {{"Adapters", nullptr, &rows}})) return;
  forEachListElement(rows, [&](const Json& element) {
    InventoryAdapter a;
    std::string advanced, vlanProperties;
    WindowsAdapterReport& s = a.shown;
    if (!decodeValue(element, {{"Name", &s.name},
                               {"Description", &s.description},
                               {"Status", &s.status},
                               {"Physical", &s.physical},
                               {"PNPDeviceID", &s.pnpDeviceID},
                               {"LinkSpeed", &s.linkSpeed},
                               {"WakeOnMagicPacket", &s.wakeOnMagicPacket},
                               {"WakeOnPattern", &s.wakeOnPattern},
                               {"PowerManagement", &s.powerManagement},
                               {"Advanced", nullptr, &advanced},
                               {"VlanID", &a.vlanID},
                               {"VlanProperties", nullptr, &vlanProperties}})) {
      return;
    }
    const auto properties = advancedProperties(advanced);
    s.advancedWakeProperty = joinedProperties(properties);
    a.magicPacketProperty = magicPacketProperty(properties);
    for (const std::string& line : rawStringList(vlanProperties)) {
      if (!a.vlanProperties.empty()) a.vlanProperties += '\n';
      a.vlanProperties += line;
    }
    inv.report.adapters.push_back(s);
    inv.adapters.push_back(std::move(a));
  });
}

// One powercfg run as the script reports it: its exit code ("-1" where
// the script had no powercfg to start) and its lines.
struct PowercfgRun {
  std::string exit;
  std::vector<std::string> lines;
};

PowercfgRun powercfgRun(const Json& section, const char* key) {
  PowercfgRun out;
  std::string run, lines;
  if (!decodeValue(section, {{key, nullptr, &run}}) || run.empty() || run == "null") return out;
  auto parsed = parseJSON(run);
  if (!parsed || !decodeValue(*parsed, {{"Lines", nullptr, &lines}, {"Exit", nullptr, &out.exit}})) return out;
  out.lines = rawStringList(lines);
  return out;
}

// The lines of each run count only when it exited 0; a run that failed is
// named in a note, and a missing powercfg is said once.
void readPower(const Json& section, WindowsInventory& inv) {
  WindowsReport& w = inv.report;
  const struct {
    const char* key;
    const char* command;
    std::vector<std::string>* lines;
  } runs[] = {{"WakeProgrammable", "powercfg /devicequery wake_programmable", &w.wakeProgrammable},
              {"WakeArmed", "powercfg /devicequery wake_armed", &w.wakeArmed},
              {"SleepStates", "powercfg /a", &w.sleepStates},
              {"LastWake", "powercfg /lastwake", &w.lastWake}};
  bool missingSaid = false;
  for (const auto& r : runs) {
    PowercfgRun run = powercfgRun(section, r.key);
    if (run.exit == "0") {
      *r.lines = std::move(run.lines);
    } else if (run.exit == "-1") {
      if (!missingSaid) w.notes.push_back("找不到 powercfg.exe：睡眠状态、上次唤醒和唤醒设备列表未读到。");
      missingSaid = true;
    } else {
      w.notes.push_back(std::string(r.command) + (run.exit.empty() ? " 没有结果" : " 退出码 " + run.exit) +
                        "，其输出未采用。");
    }
  }
}

void readSystem(const Json& section, WindowsInventory& inv) {
  WindowsReport& w = inv.report;
  decodeValue(section, {{"Edition", &w.edition},
                        {"Version", &w.version},
                        {"Build", &w.build},
                        {"Kernel", &inv.kernel},
                        {"SecureBoot", &w.secureBoot},
                        {"FastStartup", &w.fastStartup}});
  if (w.edition.empty()) w.notes.push_back("未读到 Win32_OperatingSystem；请确认以管理员 PowerShell 运行。");
}

void readFirmware(const Json& section, WindowsInventory& inv) {
  BIOSIdentity b;
  decodeValue(section, {{"Manufacturer", &b.vendor}, {"SMBIOSBIOSVersion", &b.version}, {"ReleaseDate", &b.releaseDate}});
  if (!b.vendor.empty() || !b.version.empty() || !b.releaseDate.empty()) inv.bios = std::move(b);
}

void readVendorSettings(const Json& section, WindowsInventory& inv) {
  std::string settings;
  if (!decodeValue(section, {{"Settings", nullptr, &settings}})) return;
  forEachListElement(settings, [&](const Json& element) {
    BIOSSettingReport s;
    if (!decodeValue(element, {{"Name", &s.name},
                               {"Value", &s.value},
                               {"Source", &s.source},
                               {"Confidence", &s.confidence},
                               {"Note", &s.note}})) {
      return;
    }
    if (!s.name.empty()) inv.biosSettings.push_back(std::move(s));
  });
}

void readSection(InventorySection section, const Json& doc, WindowsInventory& inv) {
  switch (section) {
    case InventorySection::Adapters: readAdapters(doc, inv); break;
    case InventorySection::Power: readPower(doc, inv); break;
    case InventorySection::System: readSystem(doc, inv); break;
    case InventorySection::Firmware: readFirmware(doc, inv); break;
    case InventorySection::VendorSettings: readVendorSettings(doc, inv); break;
  }
}

// The lines of the output, without their line ends and surrounding blanks.
template <typename Visit>
void forEachLine(std::string_view text, Visit visit) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    const std::string_view line = trimSpace(text.substr(pos, end - pos));
    pos = end + 1;
    if (!line.empty()) visit(line);
  }
}

std::string labels(const std::vector<InventorySection>& sections) {
  std::string out;
  for (InventorySection s : sections) {
    if (!out.empty()) out += "、";
    out += sectionLabel(s);
  }
  return out;
}

// The section a line of the script's output belongs to, by its "Section".
std::optional<InventorySection> sectionOf(const Json& doc) {
  std::string word;
  if (!doc.is_object() || !decodeValue(doc, {{"Section", &word}})) return std::nullopt;
  return sectionNamed(word);
}

std::optional<InventorySection> sectionOfLine(std::string_view line) {
  auto doc = parseJSON(line);
  return doc ? sectionOf(*doc) : std::nullopt;
}

// Names each section as its line ends, for the progress line. Only the
// ends of a line are kept (the section key is the script's last member),
// so a tool that prints without end costs no memory here; the real
// reading comes after the run.
class SectionWatch {
 public:
  explicit SectionWatch(std::function<void(InventorySection)> seen) : seen_(std::move(seen)) {}
  void feed(std::string_view piece) {
    for (char c : piece) {
      if (c == '\n') {
        endLine();
        continue;
      }
      if (head_.size() < kKept) head_ += c;
      tail_ += c;
      if (tail_.size() > 2 * kKept) tail_.erase(0, tail_.size() - kKept);
    }
  }

 private:
  static constexpr std::size_t kKept = 64;
  void endLine() {
    for (const std::string& part : {head_, tail_}) {
      const auto key = part.find("\"Section\":\"");
      if (key == std::string::npos) continue;
      const auto begin = key + 11;
      const auto end = part.find('"', begin);
      if (end == std::string::npos) continue;
      if (auto s = sectionNamed(std::string_view(part).substr(begin, end - begin))) {
        seen_(*s);
        break;
      }
    }
    head_.clear();
    tail_.clear();
  }
  std::function<void(InventorySection)> seen_;
  std::string head_, tail_;
};

}  // namespace

WindowsInventory parseInventory(std::string_view output) {
  WindowsInventory inv;
  forEachLine(output, [&](std::string_view line) {
    auto doc = parseJSON(line);
    if (!doc) {
      inv.report.notes.push_back("Windows 清单有一行无法解析，已跳过: " + doc.error());
      return;
    }
    const std::optional<InventorySection> section = sectionOf(*doc);
    if (!section) {
      inv.report.notes.push_back("Windows 清单有一行不是清单的一部分，已跳过。");
      return;
    }
    if (inv.has(*section)) return;  // said twice: the first counts
    inv.received.push_back(*section);
    readSection(*section, *doc, inv);
  });
  return inv;
}

WindowsInventory collectWindowsInventory(const CommandRunner& run, const std::optional<std::string>& powercfgPath,
                                         const ProgressSink& progress) {
  const auto say = [&](std::string_view text) {
    if (progress) progress(text);
  };
  say("正在读取 Windows 信息（最多 " + std::to_string(kInventoryTimeLimit.count()) + " 秒）:");
  CommandOptions options;
  options.limit = kInventoryTimeLimit;
  SectionWatch watch([&](InventorySection s) {
    std::string piece = " ";  // appended: GCC 12 warns, wrongly, on " " + std::string(...)
    piece += sectionLabel(s);
    say(piece);
  });
  options.onOutput = [&](std::string_view piece) { watch.feed(piece); };
  const std::string script = fillScript(windowsInventoryScript, powercfgPath.value_or(""));
  CommandResult r = runPowerShell(run, script, options);
  if (r.output.empty()) {
    say(r.timedOut ? " 超时\n" : " 失败\n");
    WindowsInventory inv;
    // An empty answer is said as it is: "not valid JSON at byte 1" would
    // send the admin looking for a broken document.
    inv.report.notes.push_back(r.failed() ? "Windows PowerShell 采集失败: " + *r.error
                                          : "Windows PowerShell 没有返回任何内容。");
    return inv;
  }
  // The line the time limit cut off is no fault of the script: the note
  // that names what is missing says it all.
  std::string_view output = r.output;
  if (r.timedOut && !output.empty()) {
    const auto lastLine = output.rfind('\n');
    const std::string_view tail = output.substr(lastLine == std::string_view::npos ? 0 : lastLine + 1);
    if (!sectionOfLine(trimSpace(tail))) output = output.substr(0, output.size() - tail.size());
  }
  WindowsInventory inv = parseInventory(output);
  std::vector<InventorySection> missing;
  for (InventorySection s : kInventorySections) {
    if (!inv.has(s)) missing.push_back(s);
  }
  say(r.timedOut ? " 超时\n" : " 完成\n");
  if (missing.empty()) return inv;
  if (r.timedOut) {
    inv.report.notes.push_back("Windows 清单在 " + std::to_string(kInventoryTimeLimit.count()) +
                               " 秒内未完成，已终止；未读到: " + labels(missing) + "。");
  } else if (r.failed()) {
    inv.report.notes.push_back("Windows 清单未读到: " + labels(missing) + "（" + *r.error + "）。");
  } else {
    inv.report.notes.push_back("Windows 清单未读到: " + labels(missing) + "。");
  }
  return inv;
}

}  // namespace netrouse
