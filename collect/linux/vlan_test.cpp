/*
 * Checks which evidence linuxVLAN prefers by handing it link records directly, so no real
 * interface is needed.
 */
#include "collect/linux/vlan.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

TEST(LinuxVLAN, KernelLinkThenName) {
  LinkDetails vlan{"vlan", 20, "enp3s0"};
  VLANReport v = linuxVLAN("enp3s0.20", vlan);
  EXPECT_TRUE(v.detected);
  EXPECT_EQ(v.id, 20);
  EXPECT_EQ(v.parent, "enp3s0");
  EXPECT_EQ(v.source, "rtnetlink");
  // The kernel calls this a bridge, so 30 can come only from the name.
  v = linuxVLAN("lan.30", LinkDetails{"bridge", std::nullopt, ""});
  EXPECT_EQ(v.id, 30);
  EXPECT_EQ(v.source, "interface-name (inferred)");
  v = linuxVLAN("enp3s0", LinkDetails{});
  EXPECT_FALSE(v.detected);
  EXPECT_NE(v.note.find("不带 VLAN 标记"), std::string::npos);
  // The text of the read error must reach the note.
  v = linuxVLAN("enp3s0", tl::unexpected(std::string("netlink: Operation not permitted")));
  EXPECT_NE(v.note.find("netlink: Operation not permitted"), std::string::npos);
}

}  // namespace
}  // namespace netrouse
