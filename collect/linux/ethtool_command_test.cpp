#include "collect/linux/ethtool_command.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

// The letters as ethtool reads them (the same table runs through the real
// ethtool in tests/oracles/ethtool_cases.py): only "g" wakes on a magic
// packet, "d" clears what came before it, any other character makes
// ethtool refuse the command.
TEST(EthtoolLetters, OnlyMagicWakes) {
  const struct {
    const char* letters;
    BootWake effect;
  } cases[] = {
      {"g", BootWake::On},      {"p", BootWake::Off},        {"u", BootWake::Off},
      {"m", BootWake::Off},     {"b", BootWake::Off},        {"a", BootWake::Off},
      {"s", BootWake::Off},     {"f", BootWake::Off},        {"d", BootWake::Off},
      {"pumb", BootWake::Off},  {"pumbg", BootWake::On},     {"gs", BootWake::On},
      {"gd", BootWake::Off},    {"dg", BootWake::On},        {"gdg", BootWake::On},
      {"pumbagsf", BootWake::On}, {"", BootWake::Off},
      {"G", BootWake::None},    {"g ", BootWake::None},      {"g,d", BootWake::None},
      {"x", BootWake::None},    {"gx", BootWake::None},
  };
  for (const auto& c : cases) EXPECT_EQ(ethtoolLettersEffect(c.letters), c.effect) << "wol " << c.letters;
}

TEST(EthtoolCommand, TheWriteOfACommand) {
  auto e = ethtoolWol("/usr/sbin/ethtool -s enp3s0 wol g");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->program, "/usr/sbin/ethtool");
  EXPECT_EQ(e->device, "enp3s0");
  EXPECT_EQ(e->letters, "g");
  e = ethtoolWol("ethtool --change $IFACE speed 100 wol d");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->device, "$IFACE");
  EXPECT_EQ(e->letters, "d");
  EXPECT_TRUE(ethtoolWol("post-up /sbin/ethtool -s eth0 wol g"));
  // Not a write of WoL: a query, another setting, a program that only ends
  // in the name, or no value.
  EXPECT_FALSE(ethtoolWol("ethtool enp3s0"));
  EXPECT_FALSE(ethtoolWol("ethtool -s enp3s0 speed 100"));
  EXPECT_FALSE(ethtoolWol("/usr/bin/myethtool -s enp3s0 wol g"));
  EXPECT_FALSE(ethtoolWol("ethtool -s enp3s0 wol"));
  EXPECT_FALSE(ethtoolWol("echo wol ethtool"));
  EXPECT_TRUE(namesEthtool("/sbin/ethtool"));
  EXPECT_FALSE(namesEthtool("ethtool.sh"));
}

}  // namespace
}  // namespace netrouse
