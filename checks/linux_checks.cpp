/*
 * Turns the collected Linux facts into checks on whether wake-on-LAN survives a reboot, what may
 * switch it off and which MAC to wake. addLinuxChecks pairs the active interfaces with their Linux
 * records by name, adds the checks for each pair, then the machine-wide ones for TLP and suspend.
 * Where an owner of the setting was singled out (decider), that owner selects the advice, so the
 * fix names the place that decides. Nothing is run or written here: commands and file contents
 * exist only as text in the checks, which are appended to the report.
 */
#include "checks/linux_checks.h"

#include <algorithm>

#include "report/owner_words.h"
#include "util/text.h"

namespace netrouse {
namespace {

// TLP's fix goes where the value in force is set: a file of its own in
// /etc/tlp.d only where nothing sets it (a new /etc/tlp.conf would put
// /etc/default/tlp out of use). Advice that is a file: the first line says
// where to write it, the lines after it are the file's (see Check).
std::string tlpFix(const TLPReport& tlp) {
  if (!tlp.file.empty()) {
    return "把 " + tlp.file + ":" + std::to_string(tlp.line) + " 改为 WOL_DISABLE=N，然后 sudo tlp start。";
  }
  if (!tlp.readsFolder) return "在 /etc/default/tlp 写入一行 WOL_DISABLE=N，然后 sudo tlp start。";
  return "新建文件 /etc/tlp.d/90-wol.conf，写入下面一行，然后 sudo tlp start：\n"
         "WOL_DISABLE=N";
}

// The driver said it has no magic-packet wake: nothing to persist.
bool lacksMagicWake(const LinuxInterfaceReport& li) {
  // 'g' is ethtool's letter for the magic packet: "pumbg" has it, "pumb" lacks it. An empty text
  // means the modes are not known and does not count as lacking, so the other checks still run.
  return li.wakeError == "EOPNOTSUPP" ||
         (!li.wakeSupported.empty() && li.wakeSupported.find('g') == std::string::npos);
}

// Returns the first match in the order of the list, or null. The pointer leads into li.owners and
// is good only while that list stays unchanged.
const WakeOwnerReport* findOwner(const LinuxInterfaceReport& li, WakeOwner owner) {
  for (const auto& o : li.owners) {
    if (o.owner == owner) return &o;
  }
  return nullptr;
}

// An unknown profile gives a placeholder for the reader to fill in. A known one is quoted, since
// names such as "Wired connection 1" contain blanks. The second command activates the profile
// again so that the change takes effect, and runs only if the first succeeded.
std::string nmcliCommand(const std::string& profile) {
  const std::string p = profile.empty() ? "<连接名>" : shellQuote(profile);
  return "sudo nmcli connection modify " + p + " 802-3-ethernet.wake-on-lan magic && sudo nmcli connection up " + p;
}

// The prefix 50 sorts before 99-default.link, which makes this the file that is applied. The
// interface name appears only in the file name; the match itself goes by the MAC.
std::string newLinkFile(const std::string& name, const std::string& mac) {
  return "新建文件 /etc/systemd/network/50-wol-" + name + ".link，写入下面几行，然后重启（第一个匹配的 .link "
         "文件取代 99-default.link，所以命名策略要一并写上）：\n"
         "[Match]\n"
         "PermanentMACAddress=" + mac + "\n"
         "\n"
         "[Link]\n"
         "NamePolicy=keep kernel database onboard slot path\n"
         "MACAddressPolicy=persistent\n"
         "WakeOnLan=magic";
}

// An ID that is safe as a file name and as a plain YAML key.
bool isPlainID(std::string_view id) {
  // A leading '-' could be read as an option or as YAML syntax, and a leading '.' would hide the
  // file. Blanks, slashes and non-ASCII bytes fail in the loop, so "eth0" passes and "my nic" does
  // not.
  if (id.empty() || id[0] == '-' || id[0] == '.') return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// The ID as a YAML key: plain where it can be, else double-quoted.
std::string yamlKey(std::string_view id) {
  if (isPlainID(id)) return std::string(id);
  std::string out = "\"";
  static const char kHex[] = "0123456789abcdef";
  // The char must be unsigned: as signed values, UTF-8 bytes from 0x80 up would be negative, count
  // as control characters and index kHex below its start. They are copied unchanged instead.
  for (unsigned char c : id) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      // Control characters are written as two hex digits, high half first: 0x1B becomes \x1b.
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A netplan file of its own: netplan merges it into the definition of the
// same ID, and it sorts after the file that defines it.
std::string newNetplanFile(const WakeOwnerReport& o) {
  // The ID goes into the name only when it is plain: eth0 gives 90-wol-eth0.yaml, while an ID with
  // a slash or blank gives 90-wol.yaml, because it could not stand in a path as it is.
  const std::string file = "/etc/netplan/90-wol" + (isPlainID(o.netplanID) ? "-" + o.netplanID : "") + ".yaml";
  std::string fix = "新建文件 " + file + "（权限 600），写入下面几行，然后 sudo netplan apply（定义在 " +
                    o.netplanFile + ":" + std::to_string(o.netplanLine) + "）";
  if (o.netplanRenderer == "NetworkManager") {
    // netplan then writes wake-on-lan=1 into the profile, which defers to
    // the global setting, and WakeOnLan=magic into a .link file.
    fix += "；renderer 为 NetworkManager 时连接中写入 wake-on-lan=1（default），由全局 ethernet.wake-on-lan "
           "决定：它须未设置或含 magic（64）";
  }
  // The first line feed ends the instruction and starts the file. The indentation is part of the
  // YAML: it places the ID below ethernets and the setting below the ID.
  return fix + "：\n"
               "network:\n"
               "  version: 2\n"
               "  ethernets:\n"
               "    " + yamlKey(o.netplanID) + ":\n"
               "      wakeonlan: true";
}

// The persistent form of "WoL on" for the owner that turns it off.
std::string persistentFix(const WakeOwnerReport& o, const TLPReport& tlp) {
  // What netplan wrote is changed in its YAML: the generator rewrites its
  // output at every boot.
  if (!o.netplanID.empty()) return newNetplanFile(o);
  // "file:line" where the line is known, the file alone where it is 0.
  const std::string where = o.file + (o.line > 0 ? ":" + std::to_string(o.line) : "");
  // There is no default, so a compiler can warn when a new WakeOwner has no case here.
  switch (o.owner) {
    case WakeOwner::NetworkManager: return nmcliCommand(o.profile) + "。";
    case WakeOwner::SystemdLink:
      return "把 " + where + " 改为 WakeOnLan=magic（/usr/lib 或 /run 下的文件请先复制到 /etc/systemd/network/ "
             "同名文件再改），然后重启。";
    case WakeOwner::Netplan: return newNetplanFile(o);
    case WakeOwner::TLP: return tlpFix(tlp);
    // These seven owners share one answer because their advice is the same: change the arguments
    // of the ethtool command found at that place.
    case WakeOwner::Udev:
    case WakeOwner::SystemdService:
    case WakeOwner::RcLocal:
    case WakeOwner::Cron:
    case WakeOwner::IfupdownHook:
    case WakeOwner::NMDispatcher:
    case WakeOwner::NetworkdDispatcher: return "把 " + where + " 的 ethtool 参数改为 wol g。";
    case WakeOwner::Ifupdown: return "把 " + where + " 改为 ethernet-wol g（需要 ethtool 软件包）。";
  }
  // Reached only by a value that none of the cases above names.
  return "";
}

// Where to make WoL persistent when nothing sets it.
std::string persistentSetup(const InterfaceReport& ifc, const LinuxInterfaceReport& li, const TLPReport& tlp) {
  // The .link file matches on PermanentMACAddress, so the factory address is preferred; the
  // current one is used only when the factory one is not known.
  const std::string mac = li.permanentMAC.empty() ? ifc.hardwareAddr : li.permanentMAC;
  // Netplan is asked before NetworkManager because it can generate NetworkManager's profiles, and
  // a change made only in a generated profile would not last. With neither present, a .link file
  // is proposed.
  if (const WakeOwnerReport* np = findOwner(li, WakeOwner::Netplan)) return persistentFix(*np, tlp);
  if (const WakeOwnerReport* nm = findOwner(li, WakeOwner::NetworkManager)) return persistentFix(*nm, tlp);
  return newLinkFile(ifc.name, mac);
}

void addPersistence(Report& r, const InterfaceReport& ifc, const LinuxInterfaceReport& li, const TLPReport& tlp) {
  const std::string& n = ifc.name;
  const std::string id = "wol-persist-" + n;
  // decider is an index into owners. If it is absent or beyond the end (2 with two owners), the
  // pointer is null and the evidence stays empty.
  const WakeOwnerReport* decider = li.decider && *li.decider < li.owners.size() ? &li.owners[*li.decider] : nullptr;
  const std::string notes = decider ? ownerNotes(*decider) : "";
  const std::string evidence = decider ? ownerText(*decider) + (notes.empty() ? "" : "（" + notes + "）") : "";
  // Each case adds one check under the same id, so an interface gets a single verdict on the next
  // boot.
  switch (li.nextBoot) {
    case BootWake::On:
      r.checks.push_back({.id = id,
                          .status = CheckStatus::Pass,
                          .severity = CheckSeverity::Info,
                          .title = n + " 的 WoL 在重启后仍会开启",
                          .evidence = evidence});
      break;
    case BootWake::Off:
      // Two commands are needed: ethtool -s works at once but is lost at reboot, and the owner's
      // own setting would switch WoL off again.
      r.checks.push_back({.id = id,
                          .status = CheckStatus::Fail,
                          .severity = CheckSeverity::Critical,
                          .title = n + " 的 WoL 会在重启或重新连接后被关闭",
                          .evidence = evidence,
                          .action = "立即开启：sudo ethtool -s " + n + " wol g；持久开启：" +
                                    (decider ? persistentFix(*decider, tlp) : "")});
      break;
    case BootWake::None:
      // Nobody sets WoL here, so the evidence is a fixed text and the advice comes from
      // persistentSetup, which looks for a place to put the setting.
      r.checks.push_back({.id = id,
                          .status = CheckStatus::Warn,
                          .severity = CheckSeverity::Warning,
                          .title = n + " 的 WoL 没有持久配置",
                          .evidence = "没有配置在开机或连接时设置 WoL：重启后取决于驱动默认值（多数为关闭），"
                                      "手工执行的 ethtool -s 不会保留。",
                          .action = "持久开启：" + persistentSetup(ifc, li, tlp)});
      break;
    case BootWake::Unknown: {
      // Writers nothing orders that disagree: the fix is to make them
      // agree, not to read more.
      const bool race = decider && std::any_of(decider->notes.begin(), decider->notes.end(), [](const OwnerNote& o) {
        return o.reason == OwnerReason::OrderUnknown;
      });
      r.checks.push_back({.id = id,
                          .status = CheckStatus::Manual,
                          .severity = CheckSeverity::Manual,
                          .title = n + " 的 WoL 重启后是否保持无法判断",
                          .evidence = evidence,
                          .action = race ? "开机时有多处设置 " + n +
                                               " 的 WoL，彼此先后不确定而设置不同：把它们都改为开启（wol g / magic），"
                                               "或只保留一处；重启后执行 sudo ethtool " + n + " 查看 Wake-on 一行。"
                                         : "用 sudo 运行 netrouse 以读取全部配置；仍无法判断时，重启后执行 sudo ethtool " + n +
                                               " 查看 Wake-on 一行。"});
      break;
    }
  }
}

void addDeviceWakeup(Report& r, const InterfaceReport& ifc, const LinuxInterfaceReport& li) {
  // Without a value for the device's own switch nothing is judged, even if an ACPI line was found.
  if (li.deviceWakeup.empty()) return;
  const std::string& n = ifc.name;
  const std::string path = "/sys/class/net/" + n + "/device/power/wakeup";
  std::string evidence = path + "=" + li.deviceWakeup;
  if (!li.acpiWakeup.empty()) evidence += "；/proc/acpi/wakeup：" + li.acpiWakeup;
  // Two separate switches: the device's own and the ACPI one. Either of them being off is enough
  // for the warning, and the action lists a command for each that is off.
  const bool deviceOff = li.deviceWakeup == "disabled";
  // The asterisk belongs to the kernel's notation in /proc/acpi/wakeup, so it is part of the
  // search.
  const bool acpiOff = li.acpiWakeup.find("*disabled") != std::string::npos;
  if (!deviceOff && !acpiOff) {
    r.checks.push_back({.id = "device-wakeup-" + n,
                        .status = CheckStatus::Pass,
                        .severity = CheckSeverity::Info,
                        .title = n + " 的设备唤醒权限已开启",
                        .evidence = evidence});
    return;
  }
  std::string action;
  if (deviceOff) action = "echo enabled | sudo tee " + path;
  if (acpiOff) {
    // The device name is the text before the first blank: "GLAN S4 *disabled" gives "GLAN".
    // Without a blank the whole text is taken.
    const std::string device = li.acpiWakeup.substr(0, li.acpiWakeup.find(' '));
    if (!action.empty()) action += "；";
    // Writing a name there flips the state instead of setting it, so this command is offered only
    // when the line says disabled.
    action += "echo " + device + " | sudo tee /proc/acpi/wakeup（写入会切换状态，先确认当前为 disabled）";
  }
  action += "；两者重启后都会复原，可写成 udev 规则或 systemd 服务在开机时执行。";
  r.checks.push_back({.id = "device-wakeup-" + n,
                      .status = CheckStatus::Warn,
                      .severity = CheckSeverity::Warning,
                      .title = n + " 的设备唤醒权限被关闭",
                      .evidence = evidence,
                      .action = action});
}

void addPermanentMAC(Report& r, const InterfaceReport& ifc, const LinuxInterfaceReport& li) {
  const std::string& n = ifc.name;
  const std::string assignment = li.addressAssignment.empty() ? "" : "，addr_assign_type=" + li.addressAssignment;
  if (li.permanentMAC.empty()) {
    // With no factory MAC to compare, only a random address is worth a warning: the current MAC is
    // then surely not the one to wake. In the other cases no check is added.
    if (li.addressAssignment == "random") {
      r.checks.push_back({.id = "permanent-mac-" + n,
                          .status = CheckStatus::Warn,
                          .severity = CheckSeverity::Warning,
                          .title = n + " 使用随机 MAC，读不到出厂 MAC",
                          .evidence = "当前=" + ifc.hardwareAddr + assignment + "。",
                          .action = "从网卡标签或 BIOS 读取出厂 MAC 作为 --target-mac；关机后的网卡只认出厂 MAC。"});
    }
    return;
  }
  // A plain text comparison: both addresses must be written in the same form, since a difference
  // in letter case alone would count as another MAC.
  if (li.permanentMAC == ifc.hardwareAddr) {
    r.checks.push_back({.id = "permanent-mac-" + n,
                        .status = CheckStatus::Pass,
                        .severity = CheckSeverity::Info,
                        .title = n + " 的当前 MAC 就是出厂 MAC",
                        .evidence = "MAC=" + li.permanentMAC + assignment + "。"});
    return;
  }
  r.checks.push_back({.id = "permanent-mac-" + n,
                      .status = CheckStatus::Warn,
                      .severity = CheckSeverity::Warning,
                      .title = n + " 的当前 MAC 不是出厂 MAC",
                      .evidence = "当前=" + ifc.hardwareAddr + "，出厂=" + li.permanentMAC + assignment +
                                  "。关机后的网卡只认出厂 MAC。",
                      .action = "唤醒这台机器时使用出厂 MAC：netrouse --target-mac " + li.permanentMAC +
                                " --send-wol；随机、克隆或 bond 的 MAC 在关机后不再生效。"});
}

void addTLP(Report& r, const TLPReport& tlp) {
  // The tests below run from the strongest reason to the weakest: not installed, configuration
  // missing, not enabled, value other than "Y". Only a TLP that passes all of them fails the
  // check.
  if (!tlp.installed) return;
  std::string evidence = "WOL_DISABLE=" + tlp.wolDisable + "（来源 " +
                         (tlp.file.empty() ? "TLP 默认值" : tlp.file + ":" + std::to_string(tlp.line)) + "）";
  // Lines that TLP ignores are listed as evidence, so a reader who finds WOL_DISABLE in one of
  // them sees why it has no effect.
  for (const auto& ignored : tlp.ignoredLines) {
    evidence += "；" + noteText({OwnerReason::TLPLineIgnored, ignored.file + ":" + std::to_string(ignored.line)});
  }
  // This evidence replaces the text built above, so neither the value nor the ignored lines are
  // shown.
  if (!tlp.missing.empty()) {
    r.checks.push_back({.id = "tlp-wol",
                        .status = CheckStatus::Pass,
                        .severity = CheckSeverity::Info,
                        .title = "TLP 不会关闭 WoL",
                        .evidence = noteText({OwnerReason::TLPConfigMissing, tlp.missing})});
    return;
  }
  // Passes even with WOL_DISABLE=Y; the value stays in the evidence next to the note that TLP is
  // not enabled.
  if (!tlp.enabled) {
    r.checks.push_back({.id = "tlp-wol",
                        .status = CheckStatus::Pass,
                        .severity = CheckSeverity::Info,
                        .title = "TLP 不会关闭 WoL",
                        .evidence = evidence + "；" + noteText({OwnerReason::TLPNotEnabled})});
    return;
  }
  // TLP disables only on exactly "Y"; any other value leaves WoL alone.
  if (tlp.wolDisable != "Y") {
    r.checks.push_back({.id = "tlp-wol",
                        .status = CheckStatus::Pass,
                        .severity = CheckSeverity::Info,
                        .title = "TLP 不会关闭 WoL",
                        .evidence = evidence});
    return;
  }
  r.checks.push_back({.id = "tlp-wol",
                      .status = CheckStatus::Fail,
                      .severity = CheckSeverity::Critical,
                      .title = "TLP 会关闭 PCI 有线网卡的 WoL",
                      .evidence = evidence + "。TLP 对 PCI 类别 0x020000 的网卡（不含无线和 USB 网卡）执行 ethtool -s <网卡> wol d。",
                      .action = tlpFix(tlp)});
}

void addSuspend(Report& r, const LinuxReport& record) {
  // Another default, such as deep, or an unknown one adds no check.
  if (record.memSleepDefault != "s2idle") return;
  std::vector<std::string> shown;
  // Puts the brackets back as the kernel prints them: s2idle and deep with s2idle as default give
  // "[s2idle] deep".
  for (const auto& m : record.memSleep) shown.push_back(m == record.memSleepDefault ? "[" + m + "]" : m);
  r.checks.push_back({.id = "s2idle-suspend",
                      .status = CheckStatus::Manual,
                      .severity = CheckSeverity::Manual,
                      .title = "默认挂起方式为 s2idle",
                      .evidence = "/sys/power/mem_sleep: " + joinTexts(shown, " ") +
                                  "。WoL 能否从 s2idle 唤醒取决于平台；关机（S5）唤醒不受影响。",
                      .action = "若挂起后无法唤醒，可试 deep：echo deep | sudo tee /sys/power/mem_sleep；"
                                "持久化用内核参数 mem_sleep_default=deep。"});
}

}  // namespace

// Inside single quotes the shell leaves everything as it is except the quote itself. That one is
// written by closing the quotes, adding an escaped quote and opening them again: it's becomes
// 'it'\''s'. An empty text gives '', which is still one argument.
std::string shellQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

void addLinuxChecks(Report& r) {
  if (!r.linux) return;
  // The reference into the report stays valid while the functions below add to r.checks, because
  // they do not touch r.linux.
  const LinuxReport& record = *r.linux;
  if (r.interfaces) {
    for (const auto& ifc : *r.interfaces) {
      if (!ifc.isActive()) continue;
      // An active interface without a record of the same name gets no check here.
      for (const auto& li : record.interfaces) {
        if (li.name != ifc.name) continue;
        // Without magic-packet support, advice on keeping WoL on would lead nowhere, so both
        // checks are left out. The MAC comparison does not depend on that support and is made for
        // each matched interface.
        if (!lacksMagicWake(li)) {
          addPersistence(r, ifc, li, record.tlp);
          addDeviceWakeup(r, ifc, li);
        }
        addPermanentMAC(r, ifc, li);
      }
    }
  }
  // These two concern the whole machine, so they run even when no interface list could be read.
  addTLP(r, record.tlp);
  addSuspend(r, record);
}

}  // namespace netrouse
