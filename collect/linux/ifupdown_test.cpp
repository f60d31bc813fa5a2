#include "collect/linux/ifupdown.h"

#include <gtest/gtest.h>

#include "tests/support/owner_summary.h"

namespace netrouse {
namespace {

using testing::FixtureTree;
using testing::hasReason;
using testing::judge;
using testing::owners;
using testing::verdict;

// ifupdown with the ethtool package's hook, whose ethernet-wol it carries out.
FixtureTree& installed(FixtureTree& t) {
  return t.program("/sbin/ifup").program("/etc/network/if-up.d/ethtool").program("/sbin/ethtool");
}

TEST(Ifupdown, StanzasAndSources) {
  FixtureTree i;
  installed(i).put("/etc/network/interfaces", "interfaces");
  Persistence p = judge(i);
  EXPECT_EQ(owners(p), (std::vector<std::string>{"ifupdown /etc/network/interfaces:11 on"}));
  EXPECT_EQ(p.owners[0].notes[0].detail, "/etc/network/if-up.d/ethtool");
  // "source" brings in stanzas at its place, before the main file's.
  i.write("/etc/network/interfaces.d/enp3s0",
          "iface enp3s0 inet6 auto\n    post-up /sbin/ethtool -s $IFACE \\\n      wol d\n");
  EXPECT_EQ(owners(judge(i)), (std::vector<std::string>{"ifupdown /etc/network/interfaces.d/enp3s0:2 off",
                                                         "ifupdown /etc/network/interfaces:11 on"}));
  // A relative path is taken from the sourcing file's folder.
  FixtureTree r;
  installed(r)
      .write("/etc/network/interfaces", "source /etc/network/more/main\n")
      .write("/etc/network/more/main", "source extra\n")
      .write("/etc/network/more/extra", "auto enp3s0\niface enp3s0 inet manual\n  ethernet-wol g\n");
  EXPECT_EQ(verdict(judge(r)), "on@0");
  // source-directory reads the names run-parts would run: no dots.
  FixtureTree d;
  installed(d)
      .write("/etc/network/interfaces", "source-directory interfaces.d\n")
      .write("/etc/network/interfaces.d/wol.cfg", "auto enp3s0\niface enp3s0 inet manual\n  ethernet-wol g\n");
  EXPECT_EQ(verdict(judge(d)), "unmanaged");
}

TEST(Ifupdown, HooksActAfterTheStanzasCommands) {
  // ifup runs pre-up commands, then up and post-up commands, then the
  // if-up.d hooks (the real ifup in tests/oracles shows this order).
  FixtureTree t;
  installed(t).write("/etc/network/interfaces",
                     "auto enp3s0\niface enp3s0 inet manual\n  ethernet-wol g\n  post-up ethtool -s $IFACE wol d\n"
                     "  pre-up /sbin/ethtool -s enp3s0 wol d\n");
  Persistence p = judge(t);
  EXPECT_EQ(owners(p), (std::vector<std::string>{"ifupdown /etc/network/interfaces:5 off",
                                                 "ifupdown /etc/network/interfaces:4 off",
                                                 "ifupdown /etc/network/interfaces:3 on"}));
  EXPECT_EQ(verdict(p), "on@2");
}

TEST(Ifupdown, WhatDoesNothing) {
  const struct {
    const char* interfaces;
    bool hook, ethtool;
    const char* verdict;
    std::optional<OwnerReason> reason;
  } cases[] = {
      {"iface enp3s0 inet manual\n  ethernet-wol g\n", true, true, "unmanaged", OwnerReason::IfupdownNotAtBoot},
      {"allow-hotplug enp3s0\niface enp3s0 inet manual\n  ethernet-wol g\n", true, true, "on", std::nullopt},
      {"auto enp3s0\niface enp3s0 inet manual\n  ethtool-wol g\n", true, true, "unmanaged",
       OwnerReason::IfupdownOptionNotRead},
      {"auto enp3s0\niface enp3s0 inet manual\n  ethernet-wol g\n", false, true, "unmanaged",
       OwnerReason::IfupdownNoHook},
      {"auto enp3s0\niface enp3s0 inet manual\n  ethernet-wol g\n", true, false, "unmanaged",
       OwnerReason::IfupdownNoHook},  // the hook runs only where /sbin/ethtool is
      {"auto enp3s0\niface enp3s0 inet manual\n  Ethernet_WOL g\n", true, true, "on", std::nullopt},
  };
  for (const auto& c : cases) {
    FixtureTree t;
    t.program("/sbin/ifup").write("/etc/network/interfaces", c.interfaces);
    if (c.hook) t.program("/etc/network/if-up.d/ethtool");
    if (c.ethtool) t.program("/sbin/ethtool");
    const Persistence p = judge(t);
    EXPECT_EQ(verdict(p).substr(0, std::string(c.verdict).size()), c.verdict) << c.interfaces;
    if (c.reason) {
      ASSERT_EQ(p.owners.size(), 1u) << c.interfaces;
      EXPECT_TRUE(hasReason(p.owners[0], *c.reason)) << c.interfaces;
    }
  }
}

TEST(Ifupdown, UnreadableAndAbsent) {
  // A file that "source" brings in from outside /etc/network is named.
  FixtureTree u;
  installed(u).write("/etc/network/interfaces", "source /srv/net/wired\n").folder("/srv/net/wired");
  EXPECT_EQ(owners(judge(u)), (std::vector<std::string>{"ifupdown /srv/net/wired:0 unknown"}));
  // Without ifupdown, the file is not read.
  FixtureTree n;
  n.put("/etc/network/interfaces", "interfaces");
  EXPECT_TRUE(judge(n).owners.empty());
}

}  // namespace
}  // namespace netrouse
