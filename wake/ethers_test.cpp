#include "wake/ethers.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

// The C library's answers for these lines, as tests/wake/ethers_oracle.py
// has them from ether_hostton (which exists only on Linux): kept here so
// that the Windows build, which reads an --ethers file the same way, is
// held to them too.
TEST(Ethers, LinesAsTheCLibraryReadsThem) {
  const struct {
    const char* line;
    const char* name;
    const char* mac;  // nullptr: no entry
  } cases[] = {
      {"8:0:20:1:2:3 short", "short", "08:00:20:01:02:03"},
      {"00:11:22:33:44:55\ttab # comment", "tab", "00:11:22:33:44:55"},
      {" 0a:0b:0c:0d:0e:0f  lead", "lead", "0a:0b:0c:0d:0e:0f"},
      {"0x11:22:33:44:55:66 hex", "hex", "11:22:33:44:55:66"},
      {"+1:2:3:4:5:6 plus", "plus", "01:02:03:04:05:06"},
      {"-1:2:3:4:5:6 minus", "minus", nullptr},
      {"1: 2:3:4:5:6 blank-after", "blank-after", "01:02:03:04:05:06"},
      {"1 :2:3:4:5:6 blank-before", "blank-before", nullptr},
      {"1ff:2:3:4:5:6 big", "big", nullptr},
      {"0x:2:3:4:5:6 bare", "bare", nullptr},
      {"1:2:3:4:5:6x garbage", "garbage", nullptr},
      {"aa:bb:cc:dd:ee:ff with,comma", "with,comma", "aa:bb:cc:dd:ee:ff"},
      {"aa:bb:cc:dd:ee:ff hash#inside", "hash", "aa:bb:cc:dd:ee:ff"},
      {"aa-bb-cc-dd-ee-ff hyphens", "hyphens", nullptr},
      {"1:2:3:4:5:6\tcarriage\r", "carriage", "01:02:03:04:05:06"},
      {"1:2:3:4:5:6", "", nullptr},
  };
  for (const auto& c : cases) {
    const auto e = parseEthersLine(c.line);
    if (!c.mac) {
      EXPECT_FALSE(e && e->name == c.name) << c.line;
      continue;
    }
    ASSERT_TRUE(e) << c.line;
    EXPECT_EQ(e->name, c.name) << c.line;
    EXPECT_EQ(hardwareAddrText(std::vector<std::uint8_t>(e->mac.begin(), e->mac.end())), c.mac) << c.line;
  }
}

TEST(Ethers, TheFirstEntryOfANameWins) {
  const auto entries = parseEthers("# hosts\n1:2:3:4:5:6 nas\n\n6:5:4:3:2:1 nas\nbad line\n9:9:9:9:9:9 web\n");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(ethersLookup(entries, "nas"), (MACBytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(ethersLookup(entries, "web"), (MACBytes{9, 9, 9, 9, 9, 9}));
  EXPECT_EQ(ethersLookup(entries, "NAS"), std::nullopt);  // compared as written
}

}  // namespace
}  // namespace netrouse
