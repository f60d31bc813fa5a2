/*
 * Tests the Linux checks by building small reports in memory, running addLinuxChecks on them and
 * comparing the checks it appends. The helpers at the top make cards, wake owners and TLP settings
 * with unremarkable defaults, so each test states just what departs from them. Exact comparisons
 * pin the check lists and the commands or file text a user would paste; substring comparisons
 * leave the remaining wording free to change. No test reads the host's own configuration, so the
 * paths in the reports need not exist.
 */
#include "checks/linux_checks.h"

#include <gtest/gtest.h>

#include "tests/support/checks.h"

namespace netrouse {
namespace {

// The default address equals the permanent MAC that record() sets, so the permanent-mac check
// passes unless a test gives the card another address.
InterfaceReport active(const std::string& name, const std::string& mac = "3c:7c:3f:1a:2b:3c") {
  InterfaceReport i;
  i.name = name;
  i.up = true;
  i.hardwareAddr = mac;
  return i;
}

// The profile is the NetworkManager connection name that goes into the nmcli advice; the other
// owners leave it empty.
WakeOwnerReport owner(WakeOwner who, const std::string& file, int line, const std::string& setting, BootWake effect,
                      const std::string& profile = "") {
  WakeOwnerReport o;
  o.owner = who;
  o.file = file;
  o.line = line;
  o.setting = setting;
  o.effect = effect;
  o.profile = profile;
  return o;
}

// The default card supports the magic packet (the g in pumbg) and has it enabled now, so the
// persistence verdict turns on the next boot. The decider is an index into owners: 0 names the
// first owner, and no value means that nothing decides.
LinuxInterfaceReport record(const std::string& name, BootWake next, std::vector<WakeOwnerReport> owners = {},
                            std::optional<std::size_t> decider = std::nullopt) {
  LinuxInterfaceReport li;
  li.name = name;
  li.wakeSupported = "pumbg";
  li.wakeEnabled = "g";
  li.permanentMAC = "3c:7c:3f:1a:2b:3c";
  li.nextBoot = next;
  li.owners = std::move(owners);
  li.decider = decider;
  return li;
}

// Both lists get the cards in the same order and under the same names. The two emplace calls
// matter because these parts are optional: a report without its linux part gets no checks at all.
Report machine(std::vector<std::pair<InterfaceReport, LinuxInterfaceReport>> cards) {
  Report r;
  r.interfaces.emplace();
  r.linux.emplace();
  for (auto& [ifc, li] : cards) {
    r.interfaces->push_back(ifc);
    r.linux->interfaces.push_back(li);
  }
  return r;
}

using testing::checkByID;

// TLP as installed, with what it reads.
TLPReport tlp(std::string wolDisable, std::string file = "", int line = 0) {
  // With no file given, the evidence names TLP's default as the source of the value; otherwise it
  // names the file and line.
  TLPReport t;
  t.installed = true;
  t.wolDisable = std::move(wolDisable);
  t.file = std::move(file);
  t.line = line;
  return t;
}

// Each entry joins a check's ID, status and severity, as in wol-persist-on0/pass/info, so one
// comparison covers all three and the order as well.
std::vector<std::string> ids(const Report& r) { return testing::checkIDs(r.checks); }

// One card for each state of the next boot: On passes, Off fails, None warns and Unknown is left
// for a manual look.
TEST(LinuxChecks, PersistenceVerdicts) {
  // The path contains spaces, and the evidence is expected to show it as it stands, without
  // quotes.
  const std::string nm = "/etc/NetworkManager/system-connections/Wired connection 1.nmconnection";
  Report r = machine({
      {active("on0"), record("on0", BootWake::On, {owner(WakeOwner::SystemdLink, "/etc/systemd/network/50-wired-wol.link", 8,
                                                          "WakeOnLan=magic", BootWake::On)}, 0)},
      {active("off0"), record("off0", BootWake::Off,
                              {owner(WakeOwner::NetworkManager, nm, 10, "wake-on-lan=0", BootWake::Off, "it's mine")}, 0)},
      {active("none0"), record("none0", BootWake::None)},
      {active("what0"), record("what0", BootWake::Unknown,
                               {owner(WakeOwner::NetworkManager, "/etc/NetworkManager/system-connections", 0, "", BootWake::Unknown)},
                               0)},
  });
  addLinuxChecks(r);
  // The checks come card by card, persistence before permanent MAC. Reordering them in
  // addLinuxChecks breaks this comparison even when the verdicts stay the same.
  EXPECT_EQ(ids(r), (std::vector<std::string>{
                        "wol-persist-on0/pass/info", "permanent-mac-on0/pass/info",
                        "wol-persist-off0/fail/critical", "permanent-mac-off0/pass/info",
                        "wol-persist-none0/warn/warning", "permanent-mac-none0/pass/info",
                        "wol-persist-what0/manual/manual", "permanent-mac-what0/pass/info"}));
  EXPECT_EQ(checkByID(r.checks, "wol-persist-on0").evidence,
            "systemd-link /etc/systemd/network/50-wired-wol.link:8 WakeOnLan=magic");
  EXPECT_EQ(checkByID(r.checks, "wol-persist-off0").evidence, "networkmanager " + nm + ":10 wake-on-lan=0");
  // The action can be pasted: the profile name is one shell word.
  EXPECT_EQ(checkByID(r.checks, "wol-persist-off0").action,
            "立即开启：sudo ethtool -s off0 wol g；持久开启：sudo nmcli connection modify 'it'\\''s mine' "
            "802-3-ethernet.wake-on-lan magic && sudo nmcli connection up 'it'\\''s mine'。");
  // Nothing sets it: a .link file of its own, keyed to the permanent MAC.
  // The file's lines follow the advice, ready to paste.
  EXPECT_EQ(checkByID(r.checks, "wol-persist-none0").action,
            "持久开启：新建文件 /etc/systemd/network/50-wol-none0.link，写入下面几行，然后重启（第一个匹配的 .link "
            "文件取代 99-default.link，所以命名策略要一并写上）：\n"
            "[Match]\n"
            "PermanentMACAddress=3c:7c:3f:1a:2b:3c\n"
            "\n"
            "[Link]\n"
            "NamePolicy=keep kernel database onboard slot path\n"
            "MACAddressPolicy=persistent\n"
            "WakeOnLan=magic");
  // With the state unknown, the advice must still contain a command that needs root; its exact
  // words are not pinned.
  EXPECT_NE(checkByID(r.checks, "wol-persist-what0").action.find("sudo"), std::string::npos);
  // Writers whose order cannot be known: the advice makes them agree.
  WakeOwnerReport a = owner(WakeOwner::SystemdService, "/etc/systemd/system/wol.service", 3, "ExecStart=...", BootWake::On);
  // The owner alone would turn wake on, yet the next boot is Unknown, because a cron entry also
  // writes the setting and may run before or after it. This note is what sets the case apart from
  // what0 above, and both the action and the evidence must mention the uncertain order.
  a.notes.push_back({OwnerReason::OrderUnknown, "cron /var/spool/cron/crontabs/root:1"});
  Report race = machine({{active("race0"), record("race0", BootWake::Unknown, {a}, 0)}});
  addLinuxChecks(race);
  EXPECT_NE(checkByID(race.checks, "wol-persist-race0").action.find("先后不确定"), std::string::npos);
  EXPECT_NE(checkByID(race.checks, "wol-persist-race0").evidence.find("先后顺序无法确定"), std::string::npos);
}

// An owner whose setting was generated by netplan. The ID, file, line and renderer say where the
// definition lives, and the advice is built from them, whichever program applies the result.
WakeOwnerReport fromNetplan(WakeOwner who, const std::string& id, const std::string& renderer) {
  WakeOwnerReport o = owner(who, "/etc/netplan/00.yaml", 6, "", BootWake::Off);
  o.netplanID = id;
  o.netplanFile = "/etc/netplan/00.yaml";
  o.netplanLine = 6;
  o.netplanRenderer = renderer;
  return o;
}

// Each owner here turns wake off, and the advice must name the place where that owner takes its
// setting from, since a change made elsewhere could be overridden at the next boot.
TEST(LinuxChecks, FixesForEachOwner) {
  // The netplan ID appears twice in this text, in the new file's name and as the YAML key. An ID
  // such as a/b: "c" cannot serve in a file name, so that case below expects plain 90-wol.yaml and
  // a quoted, escaped key.
  const std::string netplanFile =
      "新建文件 /etc/netplan/90-wol-enp3s0.yaml（权限 600），写入下面几行，然后 sudo netplan apply（定义在 "
      "/etc/netplan/00.yaml:6）：\nnetwork:\n  version: 2\n  ethernets:\n    enp3s0:\n      wakeonlan: true";
  // The fix is a part of the expected action, not the whole of it.
  const struct {
    WakeOwnerReport owner;
    std::string fix;
  } cases[] = {
      {owner(WakeOwner::SystemdLink, "/etc/systemd/network/10-lan.link", 6, "WakeOnLan=off", BootWake::Off),
       "把 /etc/systemd/network/10-lan.link:6 改为 WakeOnLan=magic"},
      // What netplan wrote is fixed in its YAML, whoever reads it.
      {fromNetplan(WakeOwner::SystemdLink, "enp3s0", "networkd"), netplanFile},
      {fromNetplan(WakeOwner::Netplan, "enp3s0", "networkd"), netplanFile},
      {fromNetplan(WakeOwner::NetworkManager, "lan", "NetworkManager"),
       "renderer 为 NetworkManager 时连接中写入 wake-on-lan=1（default）"},
      // An ID that is no file name, or no plain YAML key, is quoted.
      {fromNetplan(WakeOwner::Netplan, "a/b: \"c\"", "networkd"),
       "新建文件 /etc/netplan/90-wol.yaml（权限 600），写入下面几行，然后 sudo netplan apply（定义在 "
       "/etc/netplan/00.yaml:6）：\nnetwork:\n  version: 2\n  ethernets:\n    \"a/b: \\\"c\\\"\":\n      wakeonlan: true"},
      {owner(WakeOwner::TLP, "", 0, "", BootWake::Off),
       "新建文件 /etc/tlp.d/90-wol.conf，写入下面一行，然后 sudo tlp start：\nWOL_DISABLE=N"},
      {owner(WakeOwner::TLP, "/etc/tlp.conf", 3, "WOL_DISABLE=Y", BootWake::Off),
       "新建文件 /etc/tlp.d/90-wol.conf"},  // the machine's TLP has no file set: see LinuxChecks.WhatTLPDoes
      {owner(WakeOwner::Udev, "/etc/udev/rules.d/70-wol.rules", 1, "ethtool wol d", BootWake::Off), "改为 wol g"},
      {owner(WakeOwner::Ifupdown, "/etc/network/interfaces", 12, "ethernet-wol d", BootWake::Off), "ethernet-wol g"},
  };
  // The card is always enp3s0 and its single owner is the decider, so the owner is all that varies
  // between the cases.
  for (const auto& c : cases) {
    Report r = machine({{active("enp3s0"), record("enp3s0", BootWake::Off, {c.owner}, 0)}});
    addLinuxChecks(r);
    // An assertion that ends the test, so that the lookup below does not search an empty list.
    ASSERT_FALSE(r.checks.empty());
    const std::string& action = checkByID(r.checks, "wol-persist-enp3s0").action;
    EXPECT_NE(action.find(c.fix), std::string::npos) << action;
  }
}

// First a card and system with everything set against waking, then the same card with most of it
// put right.
TEST(LinuxChecks, DeviceMACTLPAndSuspend) {
  LinuxInterfaceReport li = record("enp3s0", BootWake::On);
  li.deviceWakeup = "disabled";
  // A line in the form of /proc/acpi/wakeup. Its first word, GLAN, is the device name that the
  // advice below echoes back into that file.
  li.acpiWakeup = "GLAN S4 *disabled pci:0000:03:00.0";
  li.addressAssignment = "permanent";
  // The current address differs from the permanent 3c:7c:3f:1a:2b:3c, which gives the warning
  // although the address assignment says permanent.
  Report r = machine({{active("enp3s0", "02:11:22:33:44:55"), li}});
  r.linux->tlp = tlp("Y");
  // The evidence lists the modes in this order and puts the default in brackets, giving [s2idle]
  // deep.
  r.linux->memSleep = {"s2idle", "deep"};
  r.linux->memSleepDefault = "s2idle";
  addLinuxChecks(r);
  EXPECT_EQ(ids(r), (std::vector<std::string>{"wol-persist-enp3s0/pass/info", "device-wakeup-enp3s0/warn/warning",
                                              "permanent-mac-enp3s0/warn/warning", "tlp-wol/fail/critical",
                                              "s2idle-suspend/manual/manual"}));
  // Searching backwards from position 0 can match only at the start, so this pins the beginning of
  // the action and leaves the rest open.
  EXPECT_EQ(checkByID(r.checks, "device-wakeup-enp3s0").action.rfind("echo enabled | sudo tee /sys/class/net/enp3s0/device/power/wakeup；echo GLAN "
                                     "| sudo tee /proc/acpi/wakeup",
                                     0),
            0u);
  EXPECT_EQ(checkByID(r.checks, "permanent-mac-enp3s0").evidence,
            "当前=02:11:22:33:44:55，出厂=3c:7c:3f:1a:2b:3c，addr_assign_type=permanent。关机后的网卡只认出厂 MAC。");
  // The advice must give the factory address, because the current one no longer answers once the
  // machine is off.
  EXPECT_NE(checkByID(r.checks, "permanent-mac-enp3s0").action.find("--target-mac 3c:7c:3f:1a:2b:3c"),
            std::string::npos);
  EXPECT_EQ(checkByID(r.checks, "tlp-wol").evidence,
            "WOL_DISABLE=Y（来源 TLP 默认值）。TLP 对 PCI 类别 0x020000 的网卡（不含无线和 USB 网卡）执行 ethtool -s "
            "<网卡> wol d。");
  EXPECT_EQ(checkByID(r.checks, "tlp-wol").action,
            "新建文件 /etc/tlp.d/90-wol.conf，写入下面一行，然后 sudo tlp start：\nWOL_DISABLE=N");
  EXPECT_EQ(checkByID(r.checks, "s2idle-suspend").evidence.rfind("/sys/power/mem_sleep: [s2idle] deep。", 0), 0u);

  // Enabled device wake; TLP that keeps WoL; deep suspend; random MAC
  // without a permanent one.
  li.deviceWakeup = "enabled";
  // The first report holds its own copy of li, so these changes affect the second report alone.
  li.acpiWakeup = "";
  // With no permanent MAC there is nothing to compare with, and the random assignment alone must
  // produce the warning.
  li.permanentMAC = "";
  li.addressAssignment = "random";
  Report s = machine({{active("enp3s0", "02:11:22:33:44:55"), li}});
  s.linux->tlp = tlp("N", "/etc/tlp.d/10-wol.conf", 2);
  s.linux->memSleepDefault = "deep";
  addLinuxChecks(s);
  // With deep as the default the s2idle check is absent, not passed, so the list is one entry
  // shorter than before.
  EXPECT_EQ(ids(s), (std::vector<std::string>{"wol-persist-enp3s0/pass/info", "device-wakeup-enp3s0/pass/info",
                                              "permanent-mac-enp3s0/warn/warning", "tlp-wol/pass/info"}));
  EXPECT_EQ(checkByID(s.checks, "tlp-wol").evidence, "WOL_DISABLE=N（来源 /etc/tlp.d/10-wol.conf:2）");
}

// Separates what the TLP configuration says from what TLP does with it: WOL_DISABLE=Y fails only
// where TLP is enabled and can read its configuration.
TEST(LinuxChecks, WhatTLPDoes) {
  TLPReport off = tlp("Y");
  off.enabled = false;
  TLPReport stops = tlp("Y");
  // A configuration file that TLP needs and cannot read keeps it from acting, so the Y never takes
  // effect and the check passes.
  stops.missing = "/etc/tlp.conf";
  TLPReport skipped = tlp("Y");
  // A line TLP skips does not change the verdict: Y still holds and the check fails, but the
  // evidence must point to the file and line, here /etc/tlp.conf:4.
  skipped.ignoredLines = {{"/etc/tlp.conf", 4}};
  const struct {
    TLPReport tlp;
    const char* status;
    const char* evidence;
  } cases[] = {
      {tlp("y"), "pass", "WOL_DISABLE=y（来源 TLP 默认值）"},  // only exactly Y disables
      {off, "pass", "TLP_ENABLE 不是 1"},
      {stops, "pass", "TLP 读不到 /etc/tlp.conf"},
      {skipped, "fail", "/etc/tlp.conf:4 的格式 TLP 不读取"},
  };
  // The fix goes where the value in force is set; an old TLP reads only
  // /etc/default/tlp.
  TLPReport set = tlp("Y", "/etc/tlp.conf", 3);
  TLPReport old = tlp("Y");
  // Such a TLP does not read /etc/tlp.d, so the usual advice to add a file there would have no
  // effect.
  old.readsFolder = false;
  for (const auto& [t, fix] : {std::pair{set, "把 /etc/tlp.conf:3 改为 WOL_DISABLE=N，然后 sudo tlp start。"},
                               std::pair{old, "在 /etc/default/tlp 写入一行 WOL_DISABLE=N，然后 sudo tlp start。"}}) {
    // No interfaces are set in this report, which shows that the TLP check does not depend on any
    // card.
    Report r;
    r.linux.emplace();
    r.linux->tlp = t;
    addLinuxChecks(r);
    EXPECT_EQ(checkByID(r.checks, "tlp-wol").action, fix);
  }
  for (const auto& c : cases) {
    Report r;
    r.linux.emplace();
    r.linux->tlp = c.tlp;
    addLinuxChecks(r);
    const Check& check = checkByID(r.checks, "tlp-wol");
    EXPECT_EQ(statusWord(check.status), c.status) << c.evidence;
    EXPECT_NE(check.evidence.find(c.evidence), std::string::npos) << check.evidence;
  }
}

// Three cards that must get no persistence check, each for its own reason: no wake support, no
// magic packet support, and not being up.
TEST(LinuxChecks, OnlyActiveCardsWithMagicWake) {
  LinuxInterfaceReport veth = record("veth0", BootWake::None);
  veth.wakeSupported = "";
  veth.wakeError = "EOPNOTSUPP";
  // With no permanent address either, this virtual card gets no check of any kind.
  veth.permanentMAC = "";
  LinuxInterfaceReport link = record("phy0", BootWake::None);
  // Without g the card cannot wake on a magic packet, so a persistence verdict would mean nothing;
  // its permanent MAC is still checked.
  link.wakeSupported = "p";  // wake on link only
  InterfaceReport down = active("down0");
  down.up = false;
  // The card that is down has the state Off, which gave a critical failure for off0 above, so its
  // absence from the result comes from being down.
  Report r = machine({{active("veth0"), veth}, {active("phy0"), link}, {down, record("down0", BootWake::Off)}});
  addLinuxChecks(r);
  EXPECT_EQ(ids(r), (std::vector<std::string>{"permanent-mac-phy0/pass/info"}));
  // Not a Linux report: nothing.
  Report w;
  addLinuxChecks(w);
  EXPECT_TRUE(w.checks.empty());
}

TEST(LinuxChecks, ShellQuote) {
  EXPECT_EQ(shellQuote("Wired connection 1"), "'Wired connection 1'");
  // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped quote
  // is added and the word is opened again.
  EXPECT_EQ(shellQuote("a'b"), "'a'\\''b'");
  // Inside single quotes the shell expands nothing, so the substitution stays plain text.
  EXPECT_EQ(shellQuote("$(reboot)"), "'$(reboot)'");
  // An empty text still gives a pair of quotes; without them the argument would vanish from the
  // command and the following ones would move up.
  EXPECT_EQ(shellQuote(""), "''");
}

}  // namespace
}  // namespace netrouse
