#include "collect/linux/vlan.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

TEST(LinuxVLAN, KernelLinkThenName) {
  LinkDetails vlan{"vlan", 20, "enp3s0"};
  VLANReport v = linuxVLAN("enp3s0.20", vlan);
  EXPECT_TRUE(v.Detected);
  EXPECT_EQ(v.ID, 20);
  EXPECT_EQ(v.Parent, "enp3s0");
  EXPECT_EQ(v.Source, "rtnetlink");
  v = linuxVLAN("lan.30", LinkDetails{"bridge", std::nullopt, ""});
  EXPECT_EQ(v.ID, 30);
  EXPECT_EQ(v.Source, "interface-name (inferred)");
  v = linuxVLAN("enp3s0", LinkDetails{});
  EXPECT_FALSE(v.Detected);
  EXPECT_NE(v.Note.find("不带 VLAN 标记"), std::string::npos);
  v = linuxVLAN("enp3s0", tl::unexpected(std::string("netlink: Operation not permitted")));
  EXPECT_NE(v.Note.find("netlink: Operation not permitted"), std::string::npos);
}

}  // namespace
}  // namespace netrouse
