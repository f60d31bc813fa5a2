#include "collect/linux/next_boot.h"

#include <gtest/gtest.h>

#include "tests/support/owner_summary.h"

namespace netrouse {
namespace {

using testing::FixtureTree;
using testing::judge;
using testing::verdict;

const std::string kProfiles = "/etc/NetworkManager/system-connections/";

TEST(NextBoot, OwnersActInOrder) {
  // A .link file turns WoL on; NetworkManager's profile then turns it off.
  FixtureTree t;
  t.program("/usr/sbin/NetworkManager")
      .put("/etc/systemd/network/50-wired-wol.link", "50-wired-wol.link")
      .put(kProfiles + "Wired connection 1.nmconnection", "Wired connection 1.nmconnection")
      .mode(kProfiles + "Wired connection 1.nmconnection", 0600);
  EXPECT_EQ(verdict(judge(t)), "off@1");
  // TLP comes last of all.
  FixtureTree u;
  u.program("/usr/sbin/tlp").program("/usr/sbin/NetworkManager").write("/etc/tlp.conf", "\n")
      .put(kProfiles + "office-lan.nmconnection", "office-lan.nmconnection")
      .mode(kProfiles + "office-lan.nmconnection", 0600);
  EXPECT_EQ(verdict(judge(u)), "off@1");
  // An unreadable profile after a sure "on" leaves it open.
  FixtureTree v;
  v.program("/usr/sbin/NetworkManager")
      .put("/etc/systemd/network/50-wired-wol.link", "50-wired-wol.link")
      .folder(kProfiles + "locked.nmconnection");
  EXPECT_EQ(verdict(judge(v)), "unknown@1");
}

TEST(NextBoot, AlternativesDisagreeOnlyAmongThemselves) {
  auto owner = [](WakeOwner who, BootWake e) {
    WakeOwnerReport o;
    o.owner = who;
    o.effect = e;
    return o;
  };
  const std::vector<WakeOwnerReport> list = {owner(WakeOwner::SystemdLink, BootWake::Off),
                                             owner(WakeOwner::NetworkManager, BootWake::On),
                                             owner(WakeOwner::NetworkManager, BootWake::None),
                                             owner(WakeOwner::NetworkManager, BootWake::On),
                                             owner(WakeOwner::TLP, BootWake::None)};
  NextBootVerdict v = decideNextBoot(list, 1, 4);
  EXPECT_EQ(v.wake, BootWake::On);
  EXPECT_EQ(v.decider, 1u);
  v = decideNextBoot(list, 0, 0);  // no alternatives: the last decides
  EXPECT_EQ(v.decider, 3u);
  EXPECT_EQ(decideNextBoot({}, 0, 0).wake, BootWake::None);
}

}  // namespace
}  // namespace netrouse
