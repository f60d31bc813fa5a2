#include "checks/linux_checks.h"

#include <gtest/gtest.h>

#include "tests/support/checks.h"

namespace netrouse {
namespace {

InterfaceReport active(const std::string& name, const std::string& mac = "3c:7c:3f:1a:2b:3c") {
  InterfaceReport i;
  i.name = name;
  i.up = true;
  i.hardwareAddr = mac;
  return i;
}

WakeOwnerReport owner(const std::string& who, const std::string& file, int line, const std::string& setting,
                      BootWake effect, const std::string& profile = "") {
  WakeOwnerReport o;
  o.owner = who;
  o.file = file;
  o.line = line;
  o.setting = setting;
  o.effect = effect;
  o.profile = profile;
  return o;
}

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

std::vector<std::string> ids(const Report& r) { return testing::checkIDs(r.checks); }

TEST(LinuxChecks, PersistenceVerdicts) {
  const std::string nm = "/etc/NetworkManager/system-connections/Wired connection 1.nmconnection";
  Report r = machine({
      {active("on0"), record("on0", BootWake::On, {owner("systemd-link", "/etc/systemd/network/50-wired-wol.link", 8,
                                                          "WakeOnLan=magic", BootWake::On)}, 0)},
      {active("off0"), record("off0", BootWake::Off,
                              {owner("networkmanager", nm, 10, "wake-on-lan=0", BootWake::Off, "it's mine")}, 0)},
      {active("none0"), record("none0", BootWake::None)},
      {active("what0"), record("what0", BootWake::Unknown,
                               {owner("networkmanager", "/etc/NetworkManager/system-connections", 0, "", BootWake::Unknown)},
                               0)},
  });
  addLinuxChecks(r);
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
  EXPECT_NE(checkByID(r.checks, "wol-persist-what0").action.find("sudo"), std::string::npos);
}

TEST(LinuxChecks, FixesForEachOwner) {
  const struct {
    WakeOwnerReport owner;
    const char* fix;
  } cases[] = {
      {owner("systemd-link", "/run/systemd/network/10-netplan-lan.link", 6, "WakeOnLan=off", BootWake::Off),
       "把 /run/systemd/network/10-netplan-lan.link:6 改为 WakeOnLan=magic"},
      {owner("netplan", "/etc/netplan/01-network-manager-all.yaml", 5,
             "ethernets.lan.wakeonlan: 未设置（renderer NetworkManager）", BootWake::Off, "lan"),
       "ethernet.wake-on-lan=magic"},
      {owner("netplan", "/etc/netplan/00.yaml", 6, "ethernets.enp3s0.wakeonlan: false（renderer networkd）",
             BootWake::Off, "enp3s0"),
       "新建文件 /etc/netplan/90-wol-enp3s0.yaml（权限 600），写入下面几行，然后 sudo netplan apply：\nnetwork:\n  version: 2\n  ethernets:\n    enp3s0:\n      wakeonlan: true"},
      {owner("tlp", "", 0, "WOL_DISABLE 未设置（TLP 默认 Y）", BootWake::Off), "WOL_DISABLE=N"},
      {owner("udev", "/etc/udev/rules.d/70-wol.rules", 1, "ethtool wol d", BootWake::Off), "改为 wol g"},
      {owner("ifupdown", "/etc/network/interfaces", 12, "ethernet-wol d", BootWake::Off), "ethernet-wol g"},
  };
  for (const auto& c : cases) {
    Report r = machine({{active("enp3s0"), record("enp3s0", BootWake::Off, {c.owner}, 0)}});
    addLinuxChecks(r);
    ASSERT_FALSE(r.checks.empty());
    const std::string& action = checkByID(r.checks, "wol-persist-enp3s0").action;
    EXPECT_NE(action.find(c.fix), std::string::npos) << action;
  }
}

TEST(LinuxChecks, DeviceMACTLPAndSuspend) {
  LinuxInterfaceReport li = record("enp3s0", BootWake::On);
  li.deviceWakeup = "disabled";
  li.acpiWakeup = "GLAN S4 *disabled pci:0000:03:00.0";
  li.addressAssignment = "permanent";
  Report r = machine({{active("enp3s0", "02:11:22:33:44:55"), li}});
  r.linux->tlp = {true, "Y", "default"};
  r.linux->memSleep = {"s2idle", "deep"};
  r.linux->memSleepDefault = "s2idle";
  addLinuxChecks(r);
  EXPECT_EQ(ids(r), (std::vector<std::string>{"wol-persist-enp3s0/pass/info", "device-wakeup-enp3s0/warn/warning",
                                              "permanent-mac-enp3s0/warn/warning", "tlp-wol/fail/critical",
                                              "s2idle-suspend/manual/manual"}));
  EXPECT_EQ(checkByID(r.checks, "device-wakeup-enp3s0").action.rfind("echo enabled | sudo tee /sys/class/net/enp3s0/device/power/wakeup；echo GLAN "
                                     "| sudo tee /proc/acpi/wakeup",
                                     0),
            0u);
  EXPECT_EQ(checkByID(r.checks, "permanent-mac-enp3s0").evidence,
            "当前=02:11:22:33:44:55，出厂=3c:7c:3f:1a:2b:3c，addr_assign_type=permanent。关机后的网卡只认出厂 MAC。");
  EXPECT_NE(checkByID(r.checks, "permanent-mac-enp3s0").action.find("--target-mac 3c:7c:3f:1a:2b:3c"),
            std::string::npos);
  EXPECT_EQ(checkByID(r.checks, "tlp-wol").evidence, "WOL_DISABLE=Y（来源 TLP 默认值）");
  EXPECT_EQ(checkByID(r.checks, "s2idle-suspend").evidence.rfind("/sys/power/mem_sleep: [s2idle] deep。", 0), 0u);

  // Enabled device wake; TLP that keeps WoL; deep suspend; random MAC
  // without a permanent one.
  li.deviceWakeup = "enabled";
  li.acpiWakeup = "";
  li.permanentMAC = "";
  li.addressAssignment = "random";
  Report s = machine({{active("enp3s0", "02:11:22:33:44:55"), li}});
  s.linux->tlp = {true, "N", "/etc/tlp.d/10-wol.conf:2"};
  s.linux->memSleepDefault = "deep";
  addLinuxChecks(s);
  EXPECT_EQ(ids(s), (std::vector<std::string>{"wol-persist-enp3s0/pass/info", "device-wakeup-enp3s0/pass/info",
                                              "permanent-mac-enp3s0/warn/warning", "tlp-wol/pass/info"}));
}

TEST(LinuxChecks, OnlyActiveCardsWithMagicWake) {
  LinuxInterfaceReport veth = record("veth0", BootWake::None);
  veth.wakeSupported = "";
  veth.wakeError = "EOPNOTSUPP";
  veth.permanentMAC = "";
  LinuxInterfaceReport link = record("phy0", BootWake::None);
  link.wakeSupported = "p";  // wake on link only
  InterfaceReport down = active("down0");
  down.up = false;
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
  EXPECT_EQ(shellQuote("a'b"), "'a'\\''b'");
  EXPECT_EQ(shellQuote("$(reboot)"), "'$(reboot)'");
  EXPECT_EQ(shellQuote(""), "''");
}

}  // namespace
}  // namespace netrouse
