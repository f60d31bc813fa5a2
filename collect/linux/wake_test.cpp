/*
 * Checks how a wake record is built from a driver's answer or from an errno, with plain WakeModes
 * values in place of a network card. One record is reassigned through successive cases, and the
 * letter and errno-name helpers are checked at the end.
 */
#include "collect/linux/wake.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace netrouse {
namespace {

TEST(LinuxWake, DriverAnswers) {
  WakeReport w = linuxWake(WakeModes{kWakePhy | kWakeUnicast | kWakeMulticast | kWakeBroadcast | kWakeMagic,
                                     kWakeMagic});
  EXPECT_EQ(w.support, WakeSupport::Yes);
  EXPECT_EQ(w.current, WakeState::Enabled);
  EXPECT_TRUE(w.magicPacketSupported && w.magicPacketEnabled);
  EXPECT_EQ(w.source, "ethtool");
  EXPECT_EQ(w.raw, "Supports Wake-on: pumbg\nWake-on: g");

  w = linuxWake(WakeModes{kWakePhy | kWakeMagic, 0});
  EXPECT_EQ(w.current, WakeState::Disabled);
  EXPECT_EQ(w.raw, "Supports Wake-on: pg\nWake-on: d");

  w = linuxWake(WakeModes{kWakePhy, kWakePhy});  // no magic packet at all
  EXPECT_EQ(w.support, WakeSupport::Unknown);
  EXPECT_EQ(w.current, WakeState::Unknown);
  EXPECT_FALSE(w.magicPacketSupported);

  // Each row pairs an errno with a fragment of the sentence expected for it; the check looks for
  // that fragment, not the whole text.
  const struct {
    int error;
    const char* detail;
  } refusals[] = {{EOPNOTSUPP, "驱动不提供 Wake-on-LAN"}, {EPERM, "需要 root 权限"}, {ENODEV, "ETHTOOL_GWOL 查询失败"}};
  for (const auto& r : refusals) {
    w = linuxWake(tl::unexpected(r.error));
    EXPECT_EQ(w.support, WakeSupport::Unknown);
    EXPECT_EQ(w.source, "ethtool");
    // ASSERT ends the test here if the list is empty, because details[0] is read next.
    ASSERT_EQ(w.details.size(), 1u);
    EXPECT_NE(w.details[0].find(r.detail), std::string::npos) << w.details[0];
  }
  EXPECT_EQ(wakeLetters(0), "d");
  EXPECT_EQ(wakeLetters(0xFF), "pumbagsf");
  EXPECT_EQ(wakeErrorName(EOPNOTSUPP), "EOPNOTSUPP");
}

}  // namespace
}  // namespace netrouse
