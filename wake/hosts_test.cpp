#include "wake/hosts.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

TEST(Hosts, TheAddressOfAName) {
  const char* text =
      "127.0.0.1\tlocalhost\n"
      "::1 nas ip6-localhost\n"              // IPv6: not for --wait
      "# 10.0.0.9 nas\n"                     // a comment
      "192.168.1.20  nas.lan  NAS   # the NAS\n"
      "192.168.1.21 nas\n"                   // the first line wins
      "bad nas\n";
  EXPECT_EQ(hostsAddress(text, "nas"), (IPv4{192, 168, 1, 20}));
  EXPECT_EQ(hostsAddress(text, "nas.lan"), (IPv4{192, 168, 1, 20}));
  EXPECT_EQ(hostsAddress(text, "web"), std::nullopt);
  EXPECT_EQ(hostsAddress("192.168.1.20\n", "192.168.1.20"), std::nullopt);  // an address alone names nothing
}

}  // namespace
}  // namespace netrouse
