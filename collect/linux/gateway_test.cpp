/*
 * Feeds route tables in the form of /proc/net/route to gatewayFromRouteTable and checks which
 * gateway it picks for each interface.
 */
#include "collect/linux/gateway.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

TEST(LinuxGateway, DefaultRouteWithTheLowestMetric) {
  const std::string table =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
      "enp3s0\t00000000\t0132A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
      "enp3s0\t00000000\t0232A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
      "enp3s0\t0032A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
      "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t50\t00000000\t0\t0\t0\n"
      "tun0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n"  // no gateway
      "enp3s0\t00000000\tZZ\t0003\t0\t0\t1\t00000000\t0\t0\t0\n";    // unreadable
  // Metric 100 beats 600, and the metric 1 row drops out because ZZ is not hexadecimal. On a
  // little-endian machine 0232A8C0 lies in memory as C0 A8 32 02, which is 192.168.50.2.
  EXPECT_EQ(gatewayFromRouteTable(table, "enp3s0"), "192.168.50.2");
  EXPECT_EQ(gatewayFromRouteTable(table, "wlan0"), "192.168.1.1");
  EXPECT_EQ(gatewayFromRouteTable(table, "tun0"), "");
  EXPECT_EQ(gatewayFromRouteTable(table, "eth9"), "");
  EXPECT_EQ(gatewayFromRouteTable("", "enp3s0"), "");
}

}  // namespace
}  // namespace netrouse
