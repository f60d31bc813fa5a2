/*
 * Checks how several writers of Wake-on-LAN at boot combine into one verdict. The first test lays
 * out configuration files in a fixture tree and runs the whole judgement; the second hands
 * decideNextBoot a hand-made list, so that the deciding rule is tested without any files. Deciders
 * are zero-based positions: "off@1" means the second owner settled it.
 */
#include "collect/linux/next_boot.h"

#include <gtest/gtest.h>

#include "tests/support/owner_summary.h"

namespace netrouse {
namespace {

using testing::FixtureTree;
using testing::hasReason;
using testing::judge;
using testing::verdict;

const std::string kProfiles = "/etc/NetworkManager/system-connections/";

TEST(NextBoot, OwnersActInOrder) {
  // A .link file turns WoL on; NetworkManager's profile then turns it off.
  FixtureTree t;
  // Mode 0600 matters: NetworkManager ignores a profile that other users can access.
  t.program("/usr/sbin/NetworkManager")
      .put("/etc/systemd/network/50-wired-wol.link", "50-wired-wol.link")
      .put(kProfiles + "Wired connection 1.nmconnection", "Wired connection 1.nmconnection")
      .mode(kProfiles + "Wired connection 1.nmconnection", 0600);
  EXPECT_EQ(verdict(judge(t)), "off@1");
  // TLP comes last of all.
  FixtureTree u;
  // This tlp.conf sets nothing, so the "off" comes from TLP's default, WOL_DISABLE=Y.
  u.program("/usr/sbin/tlp").program("/usr/sbin/ethtool").program("/usr/sbin/NetworkManager").write("/etc/tlp.conf", "\n")
      .put(kProfiles + "office-lan.nmconnection", "office-lan.nmconnection")
      .mode(kProfiles + "office-lan.nmconnection", 0600);
  EXPECT_EQ(verdict(judge(u)), "off@1");
  // An unreadable profile after a sure "on" leaves it open.
  FixtureTree v;
  // A folder in the profile's place fails to read even for root, which a denied mode would not.
  v.program("/usr/sbin/NetworkManager")
      .put("/etc/systemd/network/50-wired-wol.link", "50-wired-wol.link")
      .folder(kProfiles + "locked.nmconnection");
  EXPECT_EQ(verdict(judge(v)), "unknown@1");
}

TEST(NextBoot, AlternativesDisagreeOnlyAmongThemselves) {
  auto writer = [](WakeOwner who, BootWake e, bool alternative = false) {
    BootWriter w;
    w.owner.owner = who;
    w.owner.effect = e;
    w.place.alternative = alternative;
    return w;
  };
  const SystemdUnits none;  // no systemd: the order the readers list
  std::vector<BootWriter> list = {writer(WakeOwner::SystemdLink, BootWake::Off),
                                  writer(WakeOwner::NetworkManager, BootWake::On, true),
                                  writer(WakeOwner::NetworkManager, BootWake::None, true),
                                  writer(WakeOwner::NetworkManager, BootWake::On, true),
                                  writer(WakeOwner::TLP, BootWake::None)};
  // Alternatives 1 and 3 agree on On and the None between them does not count as dissent; TLP's
  // None is passed over too.
  NextBootVerdict v = decideNextBoot(list, none);
  EXPECT_EQ(v.wake, BootWake::On);
  EXPECT_EQ(v.decider, 1u);
  EXPECT_TRUE(hasReason(list[0].owner, OwnerReason::OverriddenBy));
  // Now 1 says On and 3 says Off, and either profile may be the one that activates.
  list[3].owner.effect = BootWake::Off;
  EXPECT_EQ(decideNextBoot(list, none).wake, BootWake::Unknown);
  for (auto& w : list) w.place.alternative = false;  // no alternatives: the last decides
  v = decideNextBoot(list, none);
  EXPECT_EQ(v.decider, 3u);
  std::vector<BootWriter> empty;
  EXPECT_EQ(decideNextBoot(empty, none).wake, BootWake::None);
}

}  // namespace
}  // namespace netrouse
