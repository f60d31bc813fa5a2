/*
 * Runs the parser and the text functions against each other: accepted inputs are parsed and
 * printed back, so one table covers both directions, and rejected ones carry a null text. Small
 * separate tests cover the IPv4 form and hardware addresses.
 */
#include "collect/ip_address.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

TEST(IPAddress, ParseAndTextForm) {
  const struct {
    const char* in;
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
      // A failed ASSERT leaves the test at once, so an absent result is not dereferenced and later
      // rows do not run.
      ASSERT_TRUE(ip) << c.in;
      EXPECT_EQ(ipText(*ip), c.text) << c.in;
    }
  }
}

TEST(IPAddress, IPv4Form) {
  EXPECT_TRUE(ipv4Form(*parseIP("::ffff:10.1.2.3")));
  // Ten leading zero bytes are not enough: bytes 10 and 11 are zero here, not 0xFF, so the address
  // stays IPv6.
  EXPECT_FALSE(ipv4Form(*parseIP("::10.1.2.3")));
  EXPECT_FALSE(ipv4Form(*parseIP("fe80::1")));
  EXPECT_EQ(ipv4Text(*ipv4Form(*parseIP("10.1.2.3"))), "10.1.2.3");
}

TEST(IPAddress, HardwareAddressText) {
  EXPECT_EQ(hardwareAddrText({}), "");
  EXPECT_EQ(hardwareAddrText({0x00, 0x1A, 0x2b, 0x3c, 0x4d, 0xFF}), "00:1a:2b:3c:4d:ff");
  // Eight bytes give 16 hex digits and seven colons, 23 characters.
  EXPECT_EQ(hardwareAddrText({1, 2, 3, 4, 5, 6, 7, 8}).size(), 23u);
}

}  // namespace
}  // namespace netrouse
