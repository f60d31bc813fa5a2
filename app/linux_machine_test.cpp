/*
 * Runs the whole Linux diagnosis on a made-up machine and checks the JSON document and the text
 * report. The LinuxMachine fixture supplies the answers: files come from a fixture tree, kernel
 * queries and interfaces from lambdas, and datagrams are noted in a list instead of being sent.
 * Its run method builds a Machine from these and hands it to runDiagnosis, so collection, checks
 * and output are exercised together. Each test makes its own fixture and varies only the Config.
 */
#include "app/linux_machine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "app/run.h"
#include "util/text.h"
#include "util/unicode.h"
#include "tests/support/fixture_tree.h"
#include "util/address.h"

namespace netrouse {
namespace {

using testing::FixtureTree;

// Used both as the current address of the card and its VLAN and as the card's permanent address,
// so for enp3s0 the two agree.
const std::vector<std::uint8_t> kPermanent{0x3c, 0x7c, 0x3f, 0x1a, 0x2b, 0x3c};

// A Debian machine with one wired card, a VLAN on it, a loopback and an
// idle virtual interface; NetworkManager's profile turns WoL off, TLP keeps
// its default.
struct LinuxMachine {
  // Declared before system and so destroyed after it: the files exist for as long as the queries
  // that read them.
  FixtureTree tree;
  LinuxSystem system;
  // Destinations as "address:port", in the order of sending.
  std::vector<std::string> sent;

  LinuxMachine() {
    tree.put("/etc/os-release", "os-release")
        .put("/sys/power/state", "sys-power-state.txt")
        .put("/sys/power/mem_sleep", "sys-power-mem_sleep.txt")
        .put("/sys/class/net/enp3s0/device/power/wakeup", "sys-class-net-enp3s0-device-power-wakeup.txt")
        .put("/sys/class/net/enp3s0/addr_assign_type", "sys-class-net-enp3s0-addr_assign_type.txt")
        .write("/sys/class/net/enp3s0/type", "1\n")
        .write("/sys/class/dmi/id/bios_vendor", "Micro-Star International Co., Ltd.\n")
        .write("/sys/class/dmi/id/bios_version", "1.A0\n")
        .write("/proc/net/route",
               "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
               "enp3s0\t00000000\t0132A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n")
        .program("/usr/sbin/NetworkManager")
        .put("/etc/NetworkManager/system-connections/Wired connection 1.nmconnection",
             "Wired connection 1.nmconnection")
        .mode("/etc/NetworkManager/system-connections/Wired connection 1.nmconnection", 0600)
        .write("/sys/class/net/enp3s0/device/class", "0x020000\n")
        .program("/usr/sbin/tlp")
        .program("/usr/sbin/ethtool")
        .program("/usr/share/tlp/tlp-readconfs")
        .write("/usr/share/tlp/defaults.conf", "TLP_ENABLE=1\nWOL_DISABLE=Y\n")
        .put("/etc/tlp.conf", "tlp.conf");
    LinuxSystem& sys = system;
    // Absolute paths such as /proc/net/route are looked up under the fixture's root, not on the
    // host.
    sys.files = RootedFiles(tree.root());
    // Supported modes come first, enabled ones second; the document shows them as "pumbg" and "g".
    // Every other interface gets EOPNOTSUPP, the kernel's answer for a driver without Wake-on-LAN,
    // which must reach the document by name.
    sys.wakeOnLan = [](const std::string& name) -> tl::expected<WakeModes, int> {
      if (name == "enp3s0") return WakeModes{kWakePhy | kWakeUnicast | kWakeMulticast | kWakeBroadcast | kWakeMagic, kWakeMagic};
      return tl::unexpected(EOPNOTSUPP);
    };
    // The empty vector stands for an interface that has no permanent address.
    sys.permanentAddress = [](const std::string& name) {
      return name == "enp3s0" ? kPermanent : std::vector<std::uint8_t>{};
    };
    // The details are kind, VLAN ID and parent: enp3s0.20 is VLAN 20 on enp3s0. The "ifb" kind is
    // what the text report gives in brackets for the idle virtual interface.
    sys.links = [] {
      return tl::expected<std::map<std::string, LinkDetails>, std::string>(std::map<std::string, LinkDetails>{
          {"lo", {}}, {"enp3s0", {}}, {"enp3s0.20", {"vlan", 20, "enp3s0"}}, {"ifb0", {"ifb", std::nullopt, ""}}});
    };
    // The 2 is the index that listInterfaces gives enp3s0. The address is the one the JSON test
    // asks for as its target, so that test can get a MAC without being given one.
    sys.neighbors = [] {
      return tl::expected<std::vector<NeighborEntry>, std::string>(std::vector<NeighborEntry>{
          {2, {192, 168, 50, 20}, {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}, kNudPermanent}});
    };
    sys.kernel = [] { return std::string("Linux 6.1.0-18-amd64"); };
  }

  // The machine gets a copy of system, but its sender refers back to this fixture, so the fixture
  // must outlive the machine.
  Machine machine() {
    Sources s;
    s.hostName = [] { return std::optional<std::string>("nas"); };
    // A fixed clock keeps the output the same from run to run.
    s.now = [] { return UtcTime(std::chrono::seconds(1740816930)); };
    // lo stands first here, yet the tests expect enp3s0, enp3s0.20, ifb0, lo, because collection
    // sorts by name. ifb0 lacks the up flag, which is what makes it idle.
    s.listInterfaces = [] {
      return tl::expected<std::vector<NetInterface>, std::string>(std::vector<NetInterface>{
          {1, 65536, "lo", {}, kFlagUp | kFlagLoopback},
          {2, 1500, "enp3s0", kPermanent, kFlagUp | kFlagBroadcast | kFlagMulticast},
          {3, 1500, "enp3s0.20", kPermanent, kFlagUp | kFlagBroadcast | kFlagMulticast},
          {4, 1500, "ifb0", {0x36, 0xcc, 0x89, 0x5f, 0x8d, 0x0e}, kFlagBroadcast}});
    };
    // Only the card has an address. The others return an empty list, not an empty optional: the
    // query worked and found nothing.
    s.interfaceAddresses = [](const NetInterface& ifc) {
      std::vector<AddressEntry> list;
      if (ifc.name == "enp3s0") {
        list.push_back({AddressEntry::Kind::Prefixed, {192, 168, 50, 5}, {255, 255, 255, 0}});
      }
      return std::optional<std::vector<AddressEntry>>(list);
    };
    // Notes the destination and reports success; the source address and the payload are ignored.
    DatagramSender send = [this](const std::array<std::uint8_t, 4>&, const std::array<std::uint8_t, 4>& to, std::uint16_t port,
                    const std::vector<std::uint8_t>&) -> tl::expected<void, DatagramError> {
      sent.push_back(ipv4Text(to) + ":" + std::to_string(port));
      return {};
    };
    return linuxMachine(std::move(s), system, std::move(send));
  }

  // Returns the exit status and everything written to standard output.
  std::pair<int, std::string> run(Config config) {
    std::string out, err;
    const int status =
        runDiagnosis(config, machine(), {[&](std::string_view t) {
                                           out += t;
                                           return std::string();
                                         },
                                         [&](std::string_view t) { err += t; }});
    // Holds for every run, also those with failed checks: findings belong in the report, not on
    // the error stream.
    EXPECT_EQ(err, "");
    return {status, out};
  }
};

TEST(LinuxDiagnosis, WholeRunFromKernelAndFiles) {
  LinuxMachine m;
  Config config;
  config.json = true;
  config.targetIP = "192.168.50.20";
  const auto [status, out] = m.run(config);
  EXPECT_EQ(status, 0);
  const auto doc = nlohmann::json::parse(out);
  EXPECT_EQ(doc["host"]["kernel"], "Linux 6.1.0-18-amd64");
  EXPECT_FALSE(doc["host"].contains("edition"));
  // The section for the other system is present but empty, unlike the edition above, which is left
  // out altogether.
  EXPECT_EQ(doc["windows"], nlohmann::json::object());

  const auto& ifs = doc["interfaces"];
  ASSERT_EQ(ifs.size(), 4u);
  EXPECT_EQ(ifs[0]["name"], "enp3s0");
  EXPECT_EQ(ifs[0]["gateway"], "192.168.50.1");
  EXPECT_EQ(ifs[0]["wake"]["support"], "yes");
  EXPECT_EQ(ifs[0]["wake"]["current"], "enabled");
  EXPECT_EQ(ifs[0]["wake"]["source"], "ethtool");
  EXPECT_EQ(ifs[1]["vlan"]["id"], 20);
  EXPECT_EQ(ifs[1]["vlan"]["parent"], "enp3s0");
  EXPECT_EQ(ifs[1]["vlan"]["source"], "rtnetlink");
  EXPECT_EQ(ifs[2]["name"], "ifb0");  // the document keeps what the text folds
  EXPECT_EQ(ifs[2]["wake"]["source"], "ethtool");
  EXPECT_EQ(ifs[3]["wake"]["source"], "loopback");

  const auto& linux = doc["linux"];
  EXPECT_EQ(linux["distribution"], "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(linux["mem_sleep_default"], "s2idle");
  EXPECT_EQ(linux["tlp"], (nlohmann::json{{"installed", true}, {"wol_disable", "Y"}, {"source", "default"}}));
  ASSERT_EQ(linux["interfaces"].size(), 3u);  // not the loopback
  // The VLAN's driver offers no WoL; it has nothing to persist.
  EXPECT_EQ(linux["interfaces"][1]["wol_error"], "EOPNOTSUPP");
  const auto& card = linux["interfaces"][0];
  EXPECT_EQ(card["wol_supported"], "pumbg");
  EXPECT_EQ(card["wol_enabled"], "g");
  EXPECT_EQ(card["device_wakeup"], "enabled");
  EXPECT_EQ(card["permanent_mac"], "3c:7c:3f:1a:2b:3c");
  EXPECT_EQ(card["addr_assign_type"], "permanent");
  // Wake-on-LAN is on now but will be off after a restart. The owner number below is a zero-based
  // index into owners: 0 is NetworkManager's profile, 1 is TLP, whose setting is applied last.
  EXPECT_EQ(card["next_boot"], "off");
  EXPECT_EQ(card["next_boot_owner"], 1);  // TLP, after NetworkManager
  ASSERT_EQ(card["owners"].size(), 2u);
  EXPECT_EQ(card["owners"][0]["file"], "/etc/NetworkManager/system-connections/Wired connection 1.nmconnection");
  EXPECT_EQ(card["owners"][0]["line"], 10);
  EXPECT_EQ(card["owners"][1]["owner"], "tlp");

  EXPECT_EQ(doc["firmware"]["vendor"], "Micro-Star International Co., Ltd.");
  EXPECT_EQ(doc["firmware"]["source"], "dmi");

  const auto& target = doc["target"];
  EXPECT_EQ(target["neighbor_mac"], "00:1a:2b:3c:4d:5e");
  EXPECT_EQ(target["neighbor_state"], "PERMANENT");
  EXPECT_EQ(target["neighbor_source"], "rtnetlink");
  // The config names only an IP address, so the MAC has to come from the neighbor entry.
  EXPECT_EQ(target["mac_source"], "neighbor table");

  std::vector<std::string> ids;
  for (const auto& c : doc["checks"]) ids.push_back(c["id"]);
  // The order counts, not just the set. enp3s0.20 gets ipv4 and gateway findings because the
  // fixture gives it neither an address nor a route, while enp3s0 has both. ifb0 and lo add no
  // findings of their own.
  const std::vector<std::string> want = {
      "active-interface", "wake-enp3s0-support", "wake-enp3s0-vlan", "wake-enp3s0.20-support",
      "wake-enp3s0.20-ipv4", "wake-enp3s0.20-gateway", "wol-persist-enp3s0", "device-wakeup-enp3s0",
      "permanent-mac-enp3s0", "tlp-wol",
      "s2idle-suspend", "bios-wol", "standby-power", "switch-broadcast", "target-mac-valid",
      "target-subnet"};
  EXPECT_EQ(ids, want);
  // The Windows rules are built into the Linux program too, so this makes sure that none of them
  // judged this machine.
  for (const auto& c : doc["checks"]) {
    EXPECT_EQ(std::string(c["id"]).rfind("windows", 0), std::string::npos) << c["id"];
  }
}

TEST(LinuxDiagnosis, TextReportAndSend) {
  LinuxMachine m;
  Config config;
  config.interfaceName = "enp3s0";
  config.targetMAC = "00:1a:2b:3c:4d:5e";
  config.sendWOL = true;
  const auto [status, out] = m.run(config);
  // The report below contains a FAIL, but strict is off, so the status stays 0.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(m.sent, (std::vector<std::string>{"192.168.50.255:9"}));
  // The Linux section, wrapped at 100 columns; a path stays whole.
  EXPECT_NE(out.find("\n"
                     "Linux: 发行版=Debian GNU/Linux 12 (bookworm) 睡眠状\n"
                     "    态=freeze mem disk mem_sleep=[s2idle] deep TLP=WOL_DISABLE=Y（默认值）\n"
                     "  enp3s0: 当前 Wake-on=g 支持=pumbg 重启后=关闭（tlp WOL_DISABLE 未设置（TLP 默认 Y）） 设备唤\n"
                     "      醒=enabled 出厂 MAC=3c:7c:3f:1a:2b:3c\n"
                     "      配置: networkmanager /etc/NetworkManager/system-connections/Wired connection "
                     "1.nmconnection:10 wake-on-lan=0 ->\n"
                     "            关闭（interface-name=enp3s0；libnm 不可用，由 netrouse 解析；之后被 tlp WOL_DISABLE 未设\n"
                     "            置（TLP 默认 Y） 覆盖）\n"
                     "      配置: tlp WOL_DISABLE 未设置（TLP 默认 Y） -> 关闭（TLP 对 PCI 有线网卡关闭 WoL）\n"),
            std::string::npos)
      << out;
  // A file to write: the advice says where, the file's lines follow as
  // they are.
  EXPECT_NE(out.find("\n"
                     "  [FAIL] TLP 会关闭 PCI 有线网卡的 WoL: WOL_DISABLE=Y（来源 TLP 默认值）。TLP 对 PCI 类别 0x020000\n"
                     "       的网卡（不含无线和 USB 网卡）执行 ethtool -s <网卡> wol d。\n"
                     "       建议: 新建文件 /etc/tlp.d/90-wol.conf，写入下面一行，然后 sudo tlp start：\n"
                     "WOL_DISABLE=N\n"
                     "  [MANUAL] 默认挂起方式为 s2idle"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Windows"), std::string::npos);
}

TEST(LinuxDiagnosis, TextSaysEachThingOnceAndFitsTheWidth) {
  LinuxMachine m;
  const auto [status, out] = m.run(Config{});
  EXPECT_EQ(status, 0);
  // A down virtual interface without addresses is one line, here and in
  // the Linux section.
  EXPECT_NE(out.find("\n  - ifb0 [broadcast] MAC=36:cc:89:5f:8d:0e：未启用的虚拟接口（ifb），没有地址\n  - lo "),
            std::string::npos)
      << out;
  // The Linux section starts an interface's entry with two spaces, its name and a colon; the idle
  // interface must not have one.
  EXPECT_EQ(out.find("\n  ifb0: "), std::string::npos) << out;
  // The sentence on untagged frames once, after the list.
  const std::string untagged = "发送不带 VLAN 标记的帧";
  const std::size_t interfacesEnd = out.find("\n固件:");
  // The first and the last match are the same position when the sentence does not repeat. The
  // search stops at the firmware heading, so later sections may use the sentence again.
  EXPECT_EQ(out.substr(0, interfacesEnd).find(untagged), out.substr(0, interfacesEnd).rfind(untagged)) << out;
  EXPECT_NE(out.find("\n      VLAN=无标记\n"), std::string::npos) << out;
  // No line is wider than 100 columns but for a path or a command, and
  // nothing is left empty or said as a doubled unknown.
  std::string check;  // "  [STATUS] title: evidence" and the lines that continue it
  // Runs when a check's text is complete, and demands something after the first ": ". An empty
  // text passes, so it may also be called when no check is open.
  auto checkHasEvidence = [&] {
    const std::size_t colon = check.find(": ");
    EXPECT_TRUE(check.empty() || (colon != std::string::npos && colon + 2 < check.size())) << check;
    check.clear();
  };
  for (std::string_view line : splitLines(out)) {
    // Width is counted in terminal columns, where a Chinese character takes two, so the length in
    // bytes would not do.
    if (displayWidth(line) > 100) {
      EXPECT_TRUE(line.find('/') != std::string_view::npos || line.find("sudo ") != std::string_view::npos) << line;
    }
    // A new heading closes the check before it. Lines indented by seven spaces continue the
    // evidence until the advice begins; the advice, like any other line, closes the check, so it
    // cannot pass for evidence.
    if (line.starts_with("  [")) {
      checkHasEvidence();
      check = line;
    } else if (!check.empty() && line.starts_with("       ") && !trimSpace(line).starts_with("建议")) {
      check += trimSpace(line);
    } else {
      checkHasEvidence();
    }
    EXPECT_EQ(line.find("未知（未知）"), std::string_view::npos) << line;
    EXPECT_EQ(line.find("（）"), std::string_view::npos) << line;
  }
}

// collectReport notes every interface name before it applies the filter, so the report can list
// them although none matches. It notes them in system order, with lo first; the text shows them
// sorted.
TEST(LinuxDiagnosis, InterfaceThatDoesNotExistNamesThoseThatDo) {
  LinuxMachine m;
  Config config;
  config.interfaceName = "eth0";
  const auto [status, out] = m.run(config);
  // An unknown interface name is a finding in the report, not a command-line error, so the status
  // is still 0.
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("\n网卡: 没有名为 \"eth0\" 的接口（名称区分大小写）；本机接口：enp3s0、enp3s0.20、ifb0、lo\n"),
            std::string::npos)
      << out;
  // The same sentence again as a check's evidence, now wrapped with the seven-space indent of
  // continued lines.
  EXPECT_NE(out.find("[FAIL] 没有找到已启用的物理网卡: 没有名为 \"eth0\" 的接口（名称区分大小写）；本机接口：enp3s0、\n"
                     "       enp3s0.20、ifb0、lo。\n"
                     "       建议: 改用上面列出的接口名，或去掉 --interface。\n"),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace netrouse
