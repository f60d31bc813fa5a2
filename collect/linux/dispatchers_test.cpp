/*
 * Checks which dispatcher scripts count as writers of the card's Wake-on-LAN at boot. Each test
 * lays out a fixture tree, hands it to judge and compares the verdict text, then looks at an
 * owner's reasons where the verdict alone would not say why. The two NetworkManager tests start
 * from the tree that networkManager builds, whose profile covers enp3s0 with WoL off, so there an
 * "on" verdict has to come from somewhere other than that profile.
 */
#include "collect/linux/dispatchers.h"

#include <gtest/gtest.h>

#include "tests/support/owner_summary.h"
#include "tests/support/systemd_boot.h"

namespace netrouse {
namespace {

using testing::FixtureTree;
using testing::hasReason;
using testing::judge;
using testing::owners;
using testing::verdict;

const std::string kDispatcher = "/etc/NetworkManager/dispatcher.d/";
// NetworkManager ignores a keyfile that group or others can access, hence the mode 0600 wherever
// this file is written.
const std::string kProfile = "/etc/NetworkManager/system-connections/lan.nmconnection";

// The default "0" makes the profile itself turn WoL off, so a script that is wrongly skipped or
// wrongly counted changes the verdict.
FixtureTree& networkManager(FixtureTree& t, const char* wake = "0") {
  return t.program("/usr/sbin/NetworkManager").program("/usr/sbin/ethtool").program("/bin/sh")
      .write(kProfile, std::string("[connection]\nid=lan\ntype=ethernet\ninterface-name=enp3s0\n[ethernet]\nwake-on-lan=") +
                           wake + "\n")
      .mode(kProfile, 0600);
}

// NetworkManager-dispatcher(8): scripts get the interface and the action;
// pre-up.d scripts run before the activation is done, the others after
// it; each must be an executable regular file owned by root, not writable
// by group or other, not setuid.
TEST(Dispatchers, NetworkManagersScripts) {
  // In these rows "off@0" means the profile's own setting stands and "on@1" that the script's
  // later write wins.
  const struct {
    const char* label;
    // Relative to kDispatcher, so a row can also place its script in the pre-up.d subfolder.
    const char* path;
    const char* script;
    // 0755 passes; 0644 has no execute bit, and 0775 has the group write bit 020.
    unsigned mode;
    const char* verdict;
  } cases[] = {
      {"an up script for the card", "90-wol",
       "#!/bin/sh\n[ \"$2\" = up ] && [ \"$1\" = enp3s0 ] && ethtool -s \"$1\" wol g\n", 0755, "on@1"},
      {"a script for another card", "90-wol", "#!/bin/sh\n[ \"$1\" = eth9 ] && ethtool -s \"$1\" wol g\n", 0755,
       "off@0"},
      {"a pre-up.d script", "pre-up.d/10-wol", "#!/bin/sh\nethtool -s \"$DEVICE_IFACE\" wol g\n", 0755, "on@1"},
      {"a pre-up script outside pre-up.d runs only on up", "90-wol",
       "#!/bin/sh\ncase \"$2\" in pre-up) ethtool -s \"$1\" wol g;; esac\n", 0755, "off@0"},
      {"not executable", "90-wol", "#!/bin/sh\nethtool -s \"$1\" wol g\n", 0644, "off@0"},
      {"writable by the group", "90-wol", "#!/bin/sh\nethtool -s \"$1\" wol g\n", 0775, "off@0"},
      {"a backup file", "90-wol~", "#!/bin/sh\nethtool -s \"$1\" wol g\n", 0755, "off@0"},
      {"without #!", "90-wol", "ethtool -s \"$1\" wol g\n", 0755, "off@0"},
  };
  // A new tree for each row keeps one row's script from deciding the next.
  for (const auto& c : cases) {
    FixtureTree t;
    networkManager(t).write(kDispatcher + c.path, c.script).mode(kDispatcher + c.path, c.mode);
    const Persistence p = judge(t);
    EXPECT_EQ(verdict(p), c.verdict) << c.label << "\n" << testing::joined(owners(p));
  }
}

TEST(Dispatchers, WhenTheDispatcherDoesNotRunForTheCard) {
  // No profile activates on the card: the script runs only for other
  // devices' events.
  FixtureTree t;
  // The script names enp3s0 outright instead of using "$1", so it would write to this card even
  // when run for eth9. That is why the verdict below is unknown and not off.
  networkManager(t).write(kDispatcher + "90-wol", "#!/bin/sh\nethtool -s enp3s0 wol g\n").mode(kDispatcher + "90-wol", 0755);
  // Both writes are needed: the profile now binds to eth9, and no-auto-default=* stops
  // NetworkManager from making an automatic profile for enp3s0.
  t.write(kProfile, "[connection]\nid=lan\ntype=ethernet\ninterface-name=eth9\n").mode(kProfile, 0600)
      .write("/etc/NetworkManager/conf.d/no-default.conf", "[main]\nno-auto-default=*\n");
  Persistence p = judge(t);
  EXPECT_EQ(verdict(p), "unknown@0");
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::DispatcherOtherEvents));
  // Without no-auto-default NetworkManager makes its own profile for the
  // card, and the script runs for it.
  t.remove("/etc/NetworkManager/conf.d/no-default.conf");
  EXPECT_EQ(verdict(judge(t)), "on@1");
  // With systemd: the dispatcher's D-Bus alias not enabled.
  FixtureTree u;
  // A fresh tree, so the profile is for enp3s0 again and only the state of the dispatcher's unit
  // can hold the script back.
  testing::systemdBoot(networkManager(u))
      .write(kDispatcher + "90-wol", "#!/bin/sh\nethtool -s \"$1\" wol g\n")
      .mode(kDispatcher + "90-wol", 0755);
  p = judge(u);
  EXPECT_EQ(verdict(p), "off@0");
  EXPECT_TRUE(hasReason(p.owners[1], OwnerReason::UnitNotEnabled));
  // D-Bus starts the dispatcher through this alias, the link that enabling the unit creates.
  // Adding it is the only change between "off@0" and "on@1".
  u.link("/etc/systemd/system/dbus-org.freedesktop.nm-dispatcher.service",
         "/usr/lib/systemd/system/NetworkManager-dispatcher.service");
  EXPECT_EQ(verdict(judge(u)), "on@1");
}

TEST(Dispatchers, NetworkdDispatcher) {
  FixtureTree t;
  // Both scripts hold the same command, so only their folder and mode can set their results apart.
  t.program("/usr/bin/networkd-dispatcher").program("/usr/sbin/ethtool").program("/bin/sh")
      .write("/etc/networkd-dispatcher/routable.d/50-wol", "#!/bin/sh\nethtool -s \"$IFACE\" wol g\n")
      .mode("/etc/networkd-dispatcher/routable.d/50-wol", 0755)
      .write("/etc/networkd-dispatcher/carrier.d/50-wol", "#!/bin/sh\nethtool -s \"$IFACE\" wol g\n")
      .mode("/etc/networkd-dispatcher/carrier.d/50-wol", 0700);
  const Persistence p = judge(t);
  // The checks below index both owners, so a wrong count has to end the test here.
  ASSERT_EQ(p.owners.size(), 2u);
  EXPECT_TRUE(hasReason(p.owners[0], OwnerReason::DispatcherRefused));  // carrier.d: mode 0700
  EXPECT_TRUE(hasReason(p.owners[1], OwnerReason::NetworkdManagesNotJudged));
  EXPECT_EQ(verdict(p), "unknown@1");
}

}  // namespace
}  // namespace netrouse
