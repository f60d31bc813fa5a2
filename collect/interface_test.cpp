/*
 * Checks the conversion of address entries, flag bits and whole interface records. The address
 * cases go through a table of entries and wanted texts, built with the helpers mask, prefixed and
 * bare. The record tests replace the system with lambdas in Sources and a FakeEvidence, whose
 * preset answers show which lookup supplied a field and whose asked list shows the order of the
 * lookups.
 */
#include "collect/interface.h"

#include <gtest/gtest.h>

#include "tests/support/fake_evidence.h"
#include "util/address.h"

namespace netrouse {
namespace {

// Sets the first `ones` bits, from the top of each byte down: mask(4, 12) fills byte 0 to 0xFF,
// then adds 0x80, 0x40, 0x20 and 0x10 in byte 1, giving FF F0 00 00. `ones` must not exceed bytes
// * 8, or the index runs past the vector.
std::vector<std::uint8_t> mask(std::size_t bytes, int ones) {
  std::vector<std::uint8_t> m(bytes, 0);
  for (int i = 0; i < ones; ++i) {
    m[static_cast<std::size_t>(i / 8)] = static_cast<std::uint8_t>(m[static_cast<std::size_t>(i / 8)] | (0x80 >> (i % 8)));
  }
  return m;
}
// The text must parse, as the result is dereferenced unchecked.
AddressEntry prefixed(const char* ip, std::vector<std::uint8_t> m) {
  return {AddressEntry::Kind::Prefixed, *parseIP(ip), std::move(m)};
}
AddressEntry bare(const char* ip) { return {AddressEntry::Kind::Bare, *parseIP(ip), {}}; }

TEST(Addresses, TextForms) {
  const struct {
    AddressEntry entry;
    AddressReport want;
  } cases[] = {
      {prefixed("192.168.1.20", mask(4, 24)),
       {"192.168.1.20", "192.168.1.20/24", "192.168.1.0/24", "192.168.1.255"}},
      {prefixed("10.1.2.3", mask(4, 32)), {"10.1.2.3", "10.1.2.3/32", "10.1.2.3/32", "10.1.2.3"}},
      {prefixed("10.1.2.3", mask(4, 0)),
       {"10.1.2.3", "10.1.2.3/0", "0.0.0.0/0", "255.255.255.255"}},
      {prefixed("172.16.5.4", mask(4, 12)),
       {"172.16.5.4", "172.16.5.4/12", "172.16.0.0/12", "172.31.255.255"}},
      {prefixed("10.1.2.3", {0xFF, 0x00, 0xFF, 0x00}), {"10.1.2.3", "10.1.2.3/ff00ff00", "", ""}},
      {prefixed("FE80:0:0:0:0:0:1:2", mask(16, 64)), {"fe80::1:2", "fe80::1:2/64", "", ""}},
      {prefixed("::ffff:192.168.1.20", mask(4, 24)),
       {"192.168.1.20", "192.168.1.20/24", "192.168.1.0/24", "192.168.1.255"}},
      // A 16-byte mask on a mapped address is not a 32-bit mask.
      {prefixed("::ffff:192.168.1.20", mask(16, 120)),
       {"192.168.1.20", "192.168.1.20/120", "", ""}},
      {bare("10.9.8.7"), {"10.9.8.7", "10.9.8.7", "", ""}},
      {bare("2001:db8::5"), {"2001:db8::5", "2001:db8::5", "", ""}},
  };
  for (const auto& c : cases) {
    auto got = addressReports({c.entry});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].address, c.want.address);
    EXPECT_EQ(got[0].cidr, c.want.cidr);
    // The cidr text names the failing row, since several rows share the same address.
    EXPECT_EQ(got[0].network, c.want.network) << c.want.cidr;
    EXPECT_EQ(got[0].broadcast, c.want.broadcast) << c.want.cidr;
  }
  // Entries of other kinds are skipped; order is kept.
  auto list = addressReports({bare("10.0.0.2"), {AddressEntry::Kind::Other, {}, {}},
                              prefixed("10.0.0.1", mask(4, 8))});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].address, "10.0.0.2");
  EXPECT_EQ(list[1].address, "10.0.0.1");
}

TEST(Interfaces, FlagNamesInTableOrder) {
  EXPECT_EQ(flagNames(0), std::vector<std::string>{});
  EXPECT_EQ(flagNames(64), std::vector<std::string>{});  // e.g. a running bit
  EXPECT_EQ(flagNames(kFlagMulticast | kFlagUp | kFlagBroadcast),
            (std::vector<std::string>{"up", "broadcast", "multicast"}));
  // 31 sets the low five bits, so the five names are expected together, in table order.
  EXPECT_EQ(flagNames(31), (std::vector<std::string>{"up", "broadcast", "loopback",
                                                     "point-to-point", "multicast"}));
}

TEST(Interfaces, CollectInterfaceRecord) {
  testing::FakeEvidence evidence;
  evidence.wake.source = "the system's";
  Sources s;
  // Interface 2 plays the system that cannot list addresses; others get one loopback address with
  // an 8-bit mask.
  s.interfaceAddresses = [](const NetInterface& i) -> std::optional<std::vector<AddressEntry>> {
    if (i.index == 2) return std::nullopt;
    return std::vector<AddressEntry>{prefixed("127.0.0.1", mask(4, 8))};
  };
  // The MTU of -1 must reach the record unchanged, and the empty hardware address must become
  // empty text.
  NetInterface lo{1, -1, "Loopback Pseudo-Interface 1", {}, kFlagUp | kFlagLoopback | kFlagMulticast};
  InterfaceReport r = collectInterface(lo, s, evidence);
  EXPECT_EQ(r.name, lo.name);
  EXPECT_EQ(r.mtu, -1);
  EXPECT_TRUE(r.up);
  EXPECT_TRUE(r.loopback);
  EXPECT_EQ(r.hardwareAddr, "");
  ASSERT_TRUE(r.addresses);
  EXPECT_EQ((*r.addresses)[0].broadcast, "127.255.255.255");
  EXPECT_EQ(r.wake.source, "loopback");
  EXPECT_EQ(r.wake.details, std::vector<std::string>{"回环接口不具备物理网卡 WoL 能力。"});

  NetInterface eth{2, 1500, "Ethernet", {0, 0x11, 0x22, 0x33, 0x44, 0x55}, 0};
  r = collectInterface(eth, s, evidence);
  EXPECT_FALSE(r.addresses);  // the address query failed
  EXPECT_TRUE(r.flags.empty());
  EXPECT_FALSE(r.up);
  EXPECT_EQ(r.hardwareAddr, "00:11:22:33:44:55");
  EXPECT_EQ(r.wake.source, "the system's");  // the system was asked
}

TEST(Interfaces, QueriesInFixedOrder) {
  testing::FakeEvidence evidence;
  evidence.gateway = "127.0.0.254";
  Sources s;
  s.interfaceAddresses = [](const NetInterface&) {
    return std::optional<std::vector<AddressEntry>>(std::vector<AddressEntry>{});
  };
  // A loopback interface still gets its VLAN and gateway lookups.
  InterfaceReport r = collectInterface({1, 65536, "lo", {}, kFlagUp | kFlagLoopback}, s, evidence);
  collectInterface({2, 1500, "eth0", {}, kFlagUp}, s, evidence);
  // `asked` gathers both calls, so the missing "wake lo" proves that the loopback record was
  // filled without asking the system about wake.
  EXPECT_EQ(evidence.asked, (std::vector<std::string>{"vlan lo", "gateway lo", "vlan eth0", "wake eth0",
                                                      "gateway eth0"}));
  EXPECT_EQ(r.gateway, "127.0.0.254");
  EXPECT_FALSE(r.vlan.detected);
  EXPECT_EQ(r.wake.source, "loopback");
}

}  // namespace
}  // namespace netrouse
