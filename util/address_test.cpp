/*
 * Tables of literal texts and a few direct calls pin down which address forms are accepted and the
 * exact text that comes out. IP rows go through the parser and back to text, so they check both
 * directions at once. MAC rows compare the complete error message, so a change of wording in
 * normalizeMAC has to be made here as well.
 */
#include "util/address.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

TEST(IP, ParseAndTextForm) {
  const struct {
    const char* in;
    // The canonical form, which often differs from the input: case, leading zeros, "::" and
    // IPv4-mapped addresses are all normalised.
    const char* text;  // nullptr: rejected
  } cases[] = {
      {"10.0.0.1", "10.0.0.1"},
      {"0.0.0.0", "0.0.0.0"},
      {"255.255.255.255", "255.255.255.255"},
      {"192.168.001.1", nullptr},
      {"256.1.1.1", nullptr},
      {"1.2.3", nullptr},
      {"1.2.3.4.5", nullptr},
      {"1.2.3.4 ", nullptr},
      {" 1.2.3.4", nullptr},
      {"", nullptr},
      {"abc", nullptr},
      {"::", "::"},
      {"::1", "::1"},
      {"FE80:0:0:0:0:0:0:1", "fe80::1"},
      {"fe80::1%12", nullptr},
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
      {"2001:0db8:0000:0000:0000:ff00:0042:8329", "2001:db8::ff00:42:8329"},
      {"1:0:0:2:0:0:0:3", "1:0:0:2::3"},
      {"1:2:3:4:5:6:7:0", "1:2:3:4:5:6:7:0"},
      {"1:0:2:3:4:5:6:7", "1:0:2:3:4:5:6:7"},
      {"::ffff:192.168.1.20", "192.168.1.20"},
      {"::ffff:c0a8:0114", "192.168.1.20"},
      {"::1.2.3.4", "::102:304"},
      {"1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5:6:102:304"},
      {"1:2:3:4:5:1.2.3.4", nullptr},
      {"1:2:3:4:5:6:7:8:9", nullptr},
      {"1:2:3:4::5:6:7:8", nullptr},
      {"1::2::3", nullptr},
      {"12345::", nullptr},
      {":1::", nullptr},
      {"1:", nullptr},
      {"::ffff:1.2.3.04", nullptr},
  };
  for (const auto& c : cases) {
    auto ip = parseIP(c.in);
    if (!c.text) {
      EXPECT_FALSE(ip) << c.in;
    } else {
      // ASSERT rather than EXPECT, because the next line dereferences ip; a failure here ends the
      // test and skips the remaining rows.
      ASSERT_TRUE(ip) << c.in;
      EXPECT_EQ(ipText(*ip), c.text) << c.in;
    }
  }
}

TEST(IP, IPv4Form) {
  EXPECT_TRUE(ipv4Form(*parseIP("::ffff:10.1.2.3")));
  // Same tail as the line above but without the ffff group, so it stays an IPv6 address.
  EXPECT_FALSE(ipv4Form(*parseIP("::10.1.2.3")));
  EXPECT_FALSE(ipv4Form(*parseIP("fe80::1")));
  EXPECT_EQ(ipv4Text(*ipv4Form(*parseIP("10.1.2.3"))), "10.1.2.3");
}

TEST(IP, HardwareAddressText) {
  EXPECT_EQ(hardwareAddrText({}), "");
  EXPECT_EQ(hardwareAddrText({0x00, 0x1A, 0x2b, 0x3c, 0x4d, 0xFF}), "00:1a:2b:3c:4d:ff");
  // Eight bytes give 16 digits and 7 colons.
  EXPECT_EQ(hardwareAddrText({1, 2, 3, 4, 5, 6, 7, 8}).size(), 23u);
}

// Builds a contiguous mask by setting bits from the top of the first byte: mask(4, 20) is FF FF F0
// 00. ones must not exceed 8 * bytes, or the index runs past the vector.
std::vector<std::uint8_t> mask(std::size_t bytes, int ones) {
  std::vector<std::uint8_t> m(bytes, 0);
  for (int i = 0; i < ones; ++i) m[static_cast<std::size_t>(i / 8)] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  return m;
}

TEST(Prefix, TextAndBroadcast) {
  EXPECT_EQ(prefixText(*parseIP("10.1.2.3"), mask(4, 24)), "10.1.2.3/24");
  // A mask with a hole has no prefix length, so it is shown in hex.
  EXPECT_EQ(prefixText(*parseIP("10.1.2.3"), std::vector<std::uint8_t>{0xFF, 0, 0xFF, 0}),
            "10.1.2.3/ff00ff00");
  EXPECT_EQ(prefixText(*parseIP("10.1.2.3"), std::nullopt), "10.1.2.3");
  EXPECT_EQ(prefixText(*parseIP("fe80::1"), mask(16, 64)), "fe80::1/64");
  // An all-zero mask is valid and has length 0, which differs from the empty result for a mask
  // with a hole.
  EXPECT_EQ(prefixLength(mask(4, 0)), 0);
  EXPECT_FALSE(prefixLength({0xFF, 0x01}));
  EXPECT_EQ(ipv4Text(*ipv4Broadcast(*parseIP("10.1.2.3"), mask(4, 16))), "10.1.255.255");
  EXPECT_FALSE(ipv4Broadcast(*parseIP("fe80::1"), mask(4, 16)));
  // The address is IPv4, but a 16-byte mask is refused even so.
  EXPECT_FALSE(ipv4Broadcast(*parseIP("10.1.2.3"), mask(16, 16)));
}

TEST(Prefix, Contains) {
  const IPv4 a{192, 168, 1, 20};
  EXPECT_TRUE(prefixContains("192.168.1.5/24", a));
  // Leading zeros are accepted in the prefix length, though not in the address fields.
  EXPECT_TRUE(prefixContains("192.168.1.5/024", a));
  EXPECT_TRUE(prefixContains("0.0.0.0/0", a));
  EXPECT_TRUE(prefixContains("192.168.1.20/32", a));  // a host prefix holds its own address
  EXPECT_FALSE(prefixContains("192.168.1.5/32", a));
  EXPECT_FALSE(prefixContains("192.168.1.5/33", a));
  EXPECT_FALSE(prefixContains("192.168.1.5", a));
  // A mask in hex, as prefixText writes one with a hole, is not a prefix length: the first 'f'
  // already fails.
  EXPECT_FALSE(prefixContains("192.168.1.5/ffffff00", a));
  EXPECT_FALSE(prefixContains("fe80::1/64", a));
  // 120 bits less the 96 of the mapped part leave 24, so 192.168.1 is compared.
  EXPECT_TRUE(prefixContains("::ffff:192.168.1.0/120", a));
}

TEST(NormalizeMAC, Forms) {
  const struct {
    const char* in;
    // Empty for a row that must fail, just as error is empty for one that must succeed.
    const char* mac;
    const char* error;
  } cases[] = {
      {" 00-1A-2B-3C-4D-5E ", "00:1a:2b:3c:4d:5e", ""},
      {"00:11:22:33:44:55", "00:11:22:33:44:55", ""},
      {"0011.2233.4455", "00:11:22:33:44:55", ""},
      {"AABB.CCDD.EEFF", "aa:bb:cc:dd:ee:ff", ""},
      {"001A2B3C4D5E", "", "无法解析 MAC \"001A2B3C4D5E\": address 001A2B3C4D5E: invalid MAC address"},
      {"00:11-22:33-44:55", "",
       "无法解析 MAC \"00:11-22:33-44:55\": address 00:11-22:33-44:55: invalid MAC address"},
      {" 0011 ", "", "无法解析 MAC \" 0011 \": address 0011: invalid MAC address"},
      {"00:11:22:33:44:5g", "",
       "无法解析 MAC \"00:11:22:33:44:5g\": address 00:11:22:33:44:5g: invalid MAC address"},
      {"00:11:22:33:44:55:", "",
       "无法解析 MAC \"00:11:22:33:44:55:\": address 00:11:22:33:44:55:: invalid MAC address"},
      {"0011.2233.4455.", "", "无法解析 MAC \"0011.2233.4455.\": address 0011.2233.4455.: invalid MAC address"},
      {"00:11:22:33:44:55:66:77", "", "MAC \"00:11:22:33:44:55:66:77\" 解析为 8 字节，WoL 目标必须是 6 字节"},
      {"0011.2233.4455.6677", "", "MAC \"0011.2233.4455.6677\" 解析为 8 字节，WoL 目标必须是 6 字节"},
      {"00:00:00:00:fe:80:00:00:00:00:00:00:02:00:5e:10:00:00:00:01", "",
       "MAC \"00:00:00:00:fe:80:00:00:00:00:00:00:02:00:5e:10:00:00:00:01\" 解析为 20 字节，WoL 目标必须是 6 字节"},
      {"", "", "无法解析 MAC \"\": address : invalid MAC address"},
  };
  for (const auto& c : cases) {
    auto r = normalizeMAC(c.in);
    // Both halves are checked in each row: value_or turns a failure into "", and error() is read
    // only when there is no value.
    EXPECT_EQ(r.value_or(""), c.mac) << c.in;
    EXPECT_EQ(r ? "" : r.error(), c.error) << c.in;
  }
  EXPECT_EQ(macBytes("00:1a:2b:3c:4d:5e"), (MACBytes{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}));
  // Eight bytes parse as a MAC but do not fit MACBytes.
  EXPECT_FALSE(macBytes("00:11:22:33:44:55:66:77"));
}

TEST(Address, LoopbackHosts) {
  // Where plain HTTP is allowed: the relay's listen line, the client's URL.
  for (const char* yes : {"127.0.0.1", "127.8.9.10", "::1", "localhost", "::ffff:127.0.0.1"}) EXPECT_TRUE(isLoopbackHost(yes)) << yes;
  for (const char* no : {"192.0.2.5", "0.0.0.0", "::", "localhost.example", "128.0.0.1", ""}) EXPECT_FALSE(isLoopbackHost(no)) << no;
}

}  // namespace
}  // namespace netrouse
