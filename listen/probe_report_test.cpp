#include "listen/probe_report.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

using W = ProbeWay;

ProbeTag tagFor(ProbeStream stream, std::vector<ProbeStream> plan, std::string id = "0123456789abcdef") {
  return {std::move(id), stream, 1000, std::move(plan)};
}

const std::vector<ProbeStream> kAcrossARouter{{W::LimitedBroadcast, 9}, {W::LimitedBroadcast, 7},
                                              {W::DirectedBroadcast, 9}, {W::DirectedBroadcast, 7},
                                              {W::Unicast, 9}, {W::Unicast, 7}};

ProbeResult after(const std::vector<ProbeStream>& plan, const std::vector<ProbeStream>& arrived) {
  ProbeTracker t;
  for (const auto& s : arrived) {
    const std::string destination = s.way == W::Unicast ? "192.0.2.20" : "192.0.2.255";
    t.add(tagFor(s, plan), {s, "198.51.100.5", destination, "eth0", 0}, 1003);
  }
  const auto results = t.results();
  return results.empty() ? ProbeResult{} : results.front();
}

std::vector<ProbeStream> streams(const std::vector<ProbeArrival>& a) {
  std::vector<ProbeStream> out;
  for (const auto& x : a) out.push_back(x.stream);
  return out;
}

TEST(ProbeReport, WhatArrivedWhatDidNotAndTheWayToUse) {
  const struct {
    const char* what;
    std::vector<ProbeStream> arrived;
    const char* conclusion;
  } cases[] = {
      {"a router that forwards no broadcast", {{W::Unicast, 9}, {W::Unicast, 7}},
       "定向广播被路由器丢弃；单播到 192.0.2.20 可以到达——跨网段唤醒请用单播，并在路由器上为本机设静态 ARP"
       "（本机睡眠后路由器的 ARP 条目会过期，单播就到不了）。"},
      {"a router that forwards directed broadcasts",
       {{W::DirectedBroadcast, 9}, {W::DirectedBroadcast, 7}, {W::Unicast, 9}, {W::Unicast, 7}},
       "受限广播没有到达（它不会跨过路由器）；定向广播可以到达：路由器转发了发往本网段的广播，跨网段唤醒可用定向广播。"},
      {"one subnet", kAcrossARouter, "受限广播可以到达：发送方与本机在同一网段，直接发送广播即可。"},
      {"UDP 9 dropped", {{W::LimitedBroadcast, 7}, {W::DirectedBroadcast, 7}, {W::Unicast, 7}},
       "受限广播可以到达：发送方与本机在同一网段，直接发送广播即可；UDP 9 哪种方式都没有到达，而 7 可以："
       "途中或本机的防火墙丢弃了该端口，请用端口 7 发送。"},
  };
  for (const auto& c : cases) {
    const ProbeResult r = after(kAcrossARouter, c.arrived);
    EXPECT_EQ(r.id, "0123456789abcdef") << c.what;
    EXPECT_EQ(streams(r.arrived), c.arrived) << c.what;
    EXPECT_EQ(r.arrived.size() + r.missing.size(), kAcrossARouter.size()) << c.what;
    EXPECT_EQ(r.conclusion, c.conclusion) << c.what;
  }
}

// A host firewall here drops UDP 9: the raw socket still saw it at the card.
TEST(ProbeReport, ReachedTheCardNotTheProgram) {
  ProbeTracker t;
  const std::vector<ProbeStream> plan{{W::Unicast, 9}, {W::Unicast, 7}};
  t.add(tagFor({W::Unicast, 9}, plan), {{}, "192.0.2.5", "192.0.2.20", "eth0", 0, false}, 1001);
  t.add(tagFor({W::Unicast, 7}, plan), {{}, "192.0.2.5", "192.0.2.20", "eth0", 0, true}, 1001);
  const ProbeResult r = t.results().at(0);
  EXPECT_TRUE(r.missing.empty());
  EXPECT_NE(r.conclusion.find("UDP 9 到达了本机网卡，却没有交给程序"), std::string::npos) << r.conclusion;
  EXPECT_NE(probeJSON(r).find(R"("delay_ms":1,"reached_program":false})"), std::string::npos) << probeJSON(r);
  EXPECT_NE(probeText(r).find("延迟 1 毫秒，到达网卡但未交给程序\n"), std::string::npos) << probeText(r);
}

TEST(ProbeReport, FirstOfEachStreamAndEachProbeApart) {
  ProbeTracker t;
  const std::vector<ProbeStream> plan{{W::Unicast, 9}, {W::Raw, 0}};
  t.add(tagFor({W::Unicast, 9}, plan), {{}, "192.0.2.5", "192.0.2.20", "eth0", 0}, 1250);
  t.add(tagFor({W::Unicast, 9}, plan), {{}, "192.0.2.5", "192.0.2.20", "eth1", 0}, 1900);  // a repeat
  t.add(tagFor({W::Raw, 0}, plan, "fedcba9876543210"), {{}, "02:00:00:00:00:05", "ff:ff:ff:ff:ff:ff", "eth0", 0}, 1010);
  const auto results = t.results();
  ASSERT_EQ(results.size(), 2u);
  ASSERT_EQ(results[0].arrived.size(), 1u);
  EXPECT_EQ(results[0].arrived[0].interfaceName, "eth0");
  EXPECT_EQ(results[0].arrived[0].delayMs, 250);
  EXPECT_EQ(results[0].missing, (std::vector<ProbeStream>{{W::Raw, 0}}));
  EXPECT_EQ(probeJSON(results[0]),
            R"({"type":"probe","id":"0123456789abcdef","arrived":[{"way":"unicast","port":9,"source":"192.0.2.5",)"
            R"("destination":"192.0.2.20","interface":"eth0","delay_ms":250}],"missing":[{"way":"raw","port":0}],)"
            R"("conclusion":"单播到 192.0.2.20 可以到达——跨网段唤醒请用单播，并在路由器上为本机设静态 ARP（本机睡眠后路由器的 ARP 条目会过期，单播就到不了）；)"
            R"(原始以太网帧没有到达（本机未以 root 监听原始帧，或不在同一链路上）。"})");
  EXPECT_EQ(probeText(results[1]),
            "路径探测 fedcba9876543210:\n"
            "  到达    原始帧，来自 02:00:00:00:00:05，发往 ff:ff:ff:ff:ff:ff，网卡 eth0，延迟 10 毫秒\n"
            "  未到达  单播 端口 9\n"
            "结论: IPv4 的方式都没有到达，只有本地链路上的 IPv6 组播或原始以太网帧到达：发送方与本机在同一链路，"
            "IPv4 被拦截（检查防火墙或发送方的地址设置）。\n");
}

}  // namespace
}  // namespace netrouse
