#include "collect/windows/tool_text.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

TEST(FirstProperty, Cases) {
  const struct {
    std::string text, key, want;
  } cases[] = {
      {"Name : Ethernet\r\nWakeOnMagicPacket : Enabled\r\n", "WakeOnMagicPacket", "Enabled"},
      {"wakeonmagicpacket: Yes", "WakeOnMagicPacket", "Yes"},
      {"   DisplayValue    :    Wake on Magic Packet   ", "DisplayValue", "Wake on Magic Packet"},
      {"Key : a : b c \r\n", "Key", "a : b c"},
      {"Key : first\nKey : second", "Key", "first"},
      {"MyDisplayValue : x", "DisplayValue", ""},
      {"MyDisplayValue : x\nDisplayValue : y", "DisplayValue", "y"},
      // An empty value stays empty: it never borrows the next line.
      {"WakeOnMagicPacket :\r\nWakeOnPattern : Enabled", "WakeOnMagicPacket", ""},
      {"WakeOnMagicPacket : \t\r\n\r\n  \r\nNext : v\r\n", "WakeOnMagicPacket", ""},
      {"WakeOnMagicPacket :\r\nWakeOnMagicPacket : Enabled", "WakeOnMagicPacket", ""},
      {"\r\n  \r\n  Key : after blank lines", "Key", "after blank lines"},
      {"Key\r\n : colon on the next line", "Key", "colon on the next line"},
      {"Key x : y\nKey : z", "Key", "z"},
      {"A : 1\r\nWakeOnMagicPacket :\r\n", "WakeOnMagicPacket", ""},
      {"nothing here", "Key", ""},
      {"", "Key", ""},
      {"a.b : dotted\naxb : wrong", "a.b", "dotted"},
      {"axb : wrong", "a.b", ""},
      {"K(1) : paren", "K(1)", "paren"},
      {"Key : a\rb\n", "Key", "a\rb"},
      {"Key\t:\tv\fw\n", "Key", "v\fw"},
      {"KEY X.1 : spaced", "key x.1", "spaced"},
      {"Key\tX : tab", "Key\tX", "tab"},
      {"[ab] : literal\na : no", "[ab]", "literal"},
      {"Ke : short", "Key", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(firstProperty(c.text, c.key), c.want) << c.text;
    EXPECT_EQ(firstKeyValue(c.text, c.key), c.want) << c.text;
  }
}

TEST(FirstProperty, OneMegabyteLine) {
  const std::string line(1 << 20, 'x');
  EXPECT_EQ(firstProperty(line, "Key"), "");
  EXPECT_EQ(firstProperty("Key : " + line + "\r\n", "Key"), line);
  EXPECT_EQ(firstProperty(line + "\nKey :" + std::string(1 << 20, ' ') + "\nv", "Key"), "");
}

TEST(ValueTests, UnsupportedAndEnabled) {
  for (const char* v : {"Unsupported", "Not Supported by driver", " NotPresent "}) {
    EXPECT_TRUE(isUnsupported(v)) << v;
  }
  EXPECT_TRUE(isUnsupported("不支持"));
  for (const char* v : {"not present", "Disabled", "", "已禁用"}) EXPECT_FALSE(isUnsupported(v)) << v;
  for (const char* v : {" ENABLED ", "Enable", "True", "yes", "1", "Enabled\r", "Wake enabled",
                        "enabled in S5", "已启用", "启用", " 开启 "}) {
    EXPECT_TRUE(isEnabled(v)) << v;
  }
  for (const char* v : {"Disabled", "on", "0", "", "Not enabled", "NOT ENABLED", "not-enabled",
                        "NotEnabled", "not_enabled", "已禁用", "禁用", "关闭", "未启用"}) {
    EXPECT_FALSE(isEnabled(v)) << v;
  }
}

}  // namespace
}  // namespace netrouse
