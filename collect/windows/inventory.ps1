# The Windows inventory: one PowerShell start for every adapter, the
# powercfg lists, the system and the firmware. The program embeds this file
# at build time and puts the full path of powercfg.exe, as a single-quoted
# literal ('' where the system has none), in place of the placeholder that
# $powercfg is set to below.
#
# Each section is one compressed JSON line, sent down the pipeline as soon
# as it is read (PowerShell writes pipeline output as it goes), so what came
# before a time-out still counts. Only what Constrained Language Mode allows
# is used (AppLocker- and WDAC-managed PCs run scripts in it): no
# New-Object, no [Console], no [Environment]; arrays grow with +=.
# Cmdlet failures are silent; every list may come back as an array, a
# single value or null. Every adapter cmdlet runs once for all adapters,
# joined by name here: a cmdlet per adapter does not fit the time limit on
# a PC with twenty hidden adapters. powercfg is started by the full path
# the program found, never through PATH. The members are handed over as
# read: the program judges them.
$ErrorActionPreference='SilentlyContinue'
$powercfg=%s
function Out-Section($name, $fields) {
  $fields['Section']=$name
  [pscustomobject]$fields | ConvertTo-Json -Depth 6 -Compress
}
$power=@{}
foreach ($p in @(Get-NetAdapterPowerManagement -Name * -IncludeHidden)) {
  if ($p -and -not $power.ContainsKey([string]$p.Name)) { $power[[string]$p.Name]=$p }
}
# -AllProperties also returns the driver's values that have no display
# name (PnPCapabilities among them). Kept: what bears on wake and power,
# by keyword or display name, and the VLAN properties.
$props=@{}
foreach ($a in @(Get-NetAdapterAdvancedProperty -Name * -IncludeHidden -AllProperties)) {
  if (-not $a) { continue }
  $keyword=[string]$a.RegistryKeyword
  $display=[string]$a.DisplayName
  if (-not (($keyword + ' ' + $display) -match '(?i)wake|wol|pme|magic|shutdown|standby|offload|PnPCapabilities|power|VLAN|802\.1Q')) { continue }
  $key=[string]$a.Name
  if (-not $props.ContainsKey($key)) { $props[$key]=@() }
  $props[$key]+=[pscustomobject]@{ DisplayName=$display; DisplayValue=[string]$a.DisplayValue; RegistryKeyword=$keyword; RegistryValue=[string](@($a.RegistryValue) -join ',') }
}
$adapters=@(Get-NetAdapter -IncludeHidden)
$rows=@($adapters | ForEach-Object {
  $n=[string]$_.Name
  $pm=$power[$n]
  $adv=@()
  if ($props.ContainsKey($n)) { $adv=@($props[$n]) }
  $wol=''; $pattern=''; $turnOff=''
  if ($pm) { $wol=[string]$pm.WakeOnMagicPacket; $pattern=[string]$pm.WakeOnPattern; $turnOff=[string]$pm.AllowComputerToTurnOffDevice }
  [pscustomobject]@{
    Name=$n; Description=[string]$_.InterfaceDescription; Status=[string]$_.Status
    Physical=[string]$_.HardwareInterface; PNPDeviceID=[string]$_.PnPDeviceID; LinkSpeed=[string]$_.LinkSpeed
    WakeOnMagicPacket=$wol; WakeOnPattern=$pattern; PowerManagement=$turnOff; Advanced=$adv
    VlanID=[string]$_.VlanID
  }
})
# Hyper-V: which physical adapter each virtual switch is bound to, asked
# only where a host adapter of a switch exists (the module is slow to load).
$switches=@()
if (@($adapters | Where-Object { [string]$_.InterfaceDescription -like 'Hyper-V Virtual Ethernet Adapter*' }).Count -gt 0) {
  try {
    $switches=@(Get-VMSwitch -ErrorAction Stop | ForEach-Object {
      [pscustomobject]@{ Name=[string]$_.Name; SwitchType=[string]$_.SwitchType; NetAdapterInterfaceDescription=[string]$_.NetAdapterInterfaceDescription }
    })
  } catch { }
}
$bound=@(Get-NetAdapterBinding -Name * -IncludeHidden -ComponentID 'vms_pp' | Where-Object { $_.Enabled } | ForEach-Object { [string]$_.Name })
Out-Section 'adapters' ([ordered]@{ Adapters=$rows; VirtualSwitches=$switches; SwitchBound=$bound })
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
  SecureBoot=$secure; FastStartup=$fast
})
# The release date as yyyy-MM-dd, not in the culture's format.
$bios=@(Get-CimInstance Win32_BIOS)[0]
$released=''
if ($bios.ReleaseDate) { try { $released=$bios.ReleaseDate.ToString('yyyy-MM-dd') } catch { $released=[string]$bios.ReleaseDate } }
Out-Section 'firmware' ([ordered]@{ Manufacturer=[string]$bios.Manufacturer; SMBIOSBIOSVersion=[string]$bios.SMBIOSBIOSVersion; ReleaseDate=$released })
# The makers' BIOS classes, each query in its own try so that a missing
# class skips only itself; every instance with the members its maker
# documents, as text (lists as lists of text), and the class it came from.
$settings=@()
function Get-Members($item, $names) {
  $row=[ordered]@{}
  foreach ($m in $names) {
    $v=$item.$m
    if ($v -is [array]) { $row[$m]=@($v | ForEach-Object { [string]$_ }) } else { $row[$m]=[string]$v }
  }
  $row
}
function Read-Class($namespace, $class, $names) {
  $found=@()
  try {
    foreach ($item in @(Get-CimInstance -Namespace $namespace -ClassName $class -ErrorAction Stop)) {
      if (-not $item) { continue }
      $row=Get-Members $item $names
      $row['Class']=$namespace + '\' + $class
      $found+=[pscustomobject]$row
    }
  } catch { }
  $found
}
$settings+=@(Read-Class 'root\wmi' 'Lenovo_BiosSetting' @('CurrentSetting'))
foreach ($ns in @('root\hpq', 'root\hp\instrumentedbios')) {
  $settings+=@(Read-Class $ns 'HP_BIOSSetting' @('Name', 'Value', 'CurrentValue'))
}
foreach ($ns in @('root\dcim\sysman', 'root\dellomci')) {
  $settings+=@(Read-Class $ns 'DCIM_BIOSEnumeration' @('AttributeName', 'CurrentValue', 'PossibleValues', 'PossibleValuesDescription'))
}
$settings+=@(Read-Class 'root\dcim\sysman\biosattributes' 'EnumerationAttribute' @('AttributeName', 'CurrentValue', 'PossibleValue'))
Out-Section 'vendor-settings' ([ordered]@{ Settings=$settings })
