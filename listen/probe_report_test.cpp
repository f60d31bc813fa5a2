/*
 * Feeds hand-made tagged packets to the tracker and checks its results, conclusions, JSON line and
 * text table. Each tag carries the probe's id, its stream, the send time and the sender's whole
 * plan, so a single packet is enough to tell which other streams are missing. Packets go in
 * through add; results then splits the plan into arrived and missing, and the ProbeHearing
 * separates a lost stream from one nothing listened for. The Chinese wording is compared
 * literally, so a change of wording in the report has to be repeated here.
 */
#include "listen/probe_report.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

using W = ProbeWay;

// By default a tag is the only copy of its stream and belongs to one fixed probe id, so tests that
// add several streams build up one probe unless they pass another id.
ProbeTag tagFor(ProbeStream stream, std::vector<ProbeStream> plan, std::string id = "0123456789abcdef", int copy = 1,
               int copies = 1) {
  // The send time is fixed at 1000 ms, so the expected delay is the arrival time less 1000: an
  // arrival at 1250 gives 250.
  return {std::move(id), stream, 1000, std::move(plan), copy, copies};
}

// The order matters: results come back in the plan's order, and the tests compare them with lists
// written in this same order, limited broadcast first and port 9 before port 7.
const std::vector<ProbeStream> kAcrossARouter{{W::LimitedBroadcast, 9}, {W::LimitedBroadcast, 7},
                                              {W::DirectedBroadcast, 9}, {W::DirectedBroadcast, 7},
                                              {W::Unicast, 9}, {W::Unicast, 7}};

// Everything the probes here use was listened on.
const ProbeHearing kAllHeard{{7, 9}, {7, 9}, true, {}};

// Runs one whole probe: every stream in `arrived` is added once with the full plan in its tag, and
// the rest of the plan must then come out as missing.
ProbeResult after(const std::vector<ProbeStream>& plan, const std::vector<ProbeStream>& arrived,
                  const ProbeHearing& hearing = kAllHeard) {
  ProbeTracker t;
  for (const auto& s : arrived) {
    // Only the unicast goes to the host's own address, because the conclusion quotes the unicast
    // destination and the expected texts name it.
    const std::string destination = s.way == W::Unicast ? "192.0.2.20" : "192.0.2.255";
    t.add(tagFor(s, plan), {s, "198.51.100.5", destination, "eth0", 0}, 1003);
  }
  const auto results = t.results(hearing);
  // With nothing added the tracker knows of no probe, so an empty result stands in and front() is
  // not called on an empty vector.
  return results.empty() ? ProbeResult{} : results.front();
}

// Reduces arrivals to their streams, so that a case can list just what it expects and ignore
// addresses and delays.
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
  // The third case uses the whole plan as its arrivals, so nothing is missing there; the last
  // leaves out every port 9 stream, which is what turns the finding from the way of sending to the
  // port.
  for (const auto& c : cases) {
    const ProbeResult r = after(kAcrossARouter, c.arrived);
    EXPECT_EQ(r.id, "0123456789abcdef") << c.what;
    EXPECT_EQ(streams(r.arrived), c.arrived) << c.what;
    // Each planned stream must land in exactly one of the two lists: in the first case 2 arrived
    // and 4 are missing, which makes the 6 of the plan.
    EXPECT_EQ(r.arrived.size() + r.missing.size(), kAcrossARouter.size()) << c.what;
    EXPECT_EQ(r.conclusion, c.conclusion) << c.what;
  }
}

// A host firewall here drops UDP 9: the raw socket still saw it at the card.
TEST(ProbeReport, ReachedTheCardNotTheProgram) {
  ProbeTracker t;
  const std::vector<ProbeStream> plan{{W::Unicast, 9}, {W::Unicast, 7}};
  // The arrival's own stream is left blank here, so the stream in the result has to come from the
  // tag. The last value, false, marks a packet that only the raw socket saw.
  t.add(tagFor({W::Unicast, 9}, plan), {{}, "192.0.2.5", "192.0.2.20", "eth0", 0, false}, 1001);
  t.add(tagFor({W::Unicast, 7}, plan), {{}, "192.0.2.5", "192.0.2.20", "eth0", 0, true}, 1001);
  const ProbeResult r = t.results(kAllHeard).at(0);
  // A stream seen only at the card still counts as arrived, so it must not be listed as missing as
  // well.
  EXPECT_TRUE(r.missing.empty());
  EXPECT_NE(r.conclusion.find("UDP 9 到达了本机网卡，却没有交给程序"), std::string::npos) << r.conclusion;
  // The reached_program member is expected only where it is false; the full JSON line in the next
  // test shows a delivered arrival without it.
  EXPECT_NE(probeJSON(r).find(R"("delay_ms":1,"received":1,"sent":1,"reached_program":false})"), std::string::npos)
      << probeJSON(r);
  EXPECT_NE(probeText(r).find("延迟 1 毫秒，到达网卡但未交给程序\n"), std::string::npos) << probeText(r);
}

TEST(ProbeReport, FirstOfEachStreamAndEachProbeApart) {
  ProbeTracker t;
  const std::vector<ProbeStream> plan{{W::Unicast, 9}, {W::Raw, 0}};
  t.add(tagFor({W::Unicast, 9}, plan), {{}, "192.0.2.5", "192.0.2.20", "eth0", 0}, 1250);
  // A copy is known by its stream and copy number, so another interface does not make it new. The
  // first arrival stays: eth0 with 250 ms, not eth1 with 900.
  EXPECT_EQ(t.add(tagFor({W::Unicast, 9}, plan), {{}, "192.0.2.5", "192.0.2.20", "eth1", 0}, 1900),
            ProbeCount::Repeat);  // the same copy again
  // Another id opens a second probe even though the plan is the same, and its raw frame must not
  // fill the gap in the first probe.
  t.add(tagFor({W::Raw, 0}, plan, "fedcba9876543210"), {{}, "02:00:00:00:00:05", "ff:ff:ff:ff:ff:ff", "eth0", 0}, 1010);
  const auto results = t.results(kAllHeard);
  ASSERT_EQ(results.size(), 2u);
  ASSERT_EQ(results[0].arrived.size(), 1u);
  EXPECT_EQ(results[0].arrived[0].interfaceName, "eth0");
  EXPECT_EQ(results[0].arrived[0].delayMs, 250);
  // The reason is empty because kAllHeard receives raw frames: the frame's absence does say
  // something about the path.
  EXPECT_EQ(results[0].missing, (std::vector<ProbeMissing>{{{W::Raw, 0}, ""}}));
  // Fixes the member order of the whole line. A repeat appears under not_counted with its short
  // word only; the sentence for a person is left to the text table.
  EXPECT_EQ(probeJSON(results[0]),
            R"({"type":"probe","id":"0123456789abcdef","arrived":[{"way":"unicast","port":9,"source":"192.0.2.5",)"
            R"("destination":"192.0.2.20","interface":"eth0","delay_ms":250,"received":1,"sent":1}],)"
            R"("missing":[{"way":"raw","port":0}],"not_counted":[{"way":"unicast","port":9,"why":"repeat"}],)"
            R"("conclusion":"单播到 192.0.2.20 可以到达——跨网段唤醒请用单播，并在路由器上为本机设静态 ARP（本机睡眠后路由器的 ARP 条目会过期，单播就到不了）；)"
            R"(原始以太网帧没有到达：它不跨过路由器，发送方与本机不在同一链路（或同一 VLAN）上。"})");
  // Here the raw frame arrived and the unicast did not, the reverse of the first probe, so the
  // conclusion turns to IPv4 being blocked on a shared link.
  EXPECT_EQ(probeText(results[1]),
            "路径探测 fedcba9876543210:\n"
            "  到达    原始帧（1/1 个），来自 02:00:00:00:00:05，发往 ff:ff:ff:ff:ff:ff，网卡 eth0，延迟 10 毫秒\n"
            "  未到达  单播 端口 9\n"
            "结论: IPv4 的方式都没有到达，只有本地链路上的 IPv6 组播或原始以太网帧到达：发送方与本机在同一链路，"
            "IPv4 被拦截（检查防火墙或发送方的地址设置）。\n");
}

// Each stream is sent three times: how many arrived is said; a copy seen
// again, an old packet, and what the listener does not count (sent by this
// machine, a frame for another host on a flooding switch) never arrive.
TEST(ProbeReport, CopiesRepeatsOldPacketsAndWhatTheListenerDoesNotCount) {
  ProbeTracker t;
  const std::vector<ProbeStream> plan{{W::LimitedBroadcast, 9}, {W::Unicast, 9}, {W::DirectedBroadcast, 9}};
  const ProbeArrival seen{{}, "192.0.2.5", "192.0.2.255", "eth0", 0};
  EXPECT_EQ(t.add(tagFor({W::LimitedBroadcast, 9}, plan, "0123456789abcdef", 1, 3), seen, 1001), ProbeCount::Counted);
  // Copy 2 is never added, so copies 1 and 3 make 2 received of 3 sent, and the second sight of
  // copy 3 must not raise that to 3.
  EXPECT_EQ(t.add(tagFor({W::LimitedBroadcast, 9}, plan, "0123456789abcdef", 3, 3), seen, 1601), ProbeCount::Counted);
  EXPECT_EQ(t.add(tagFor({W::LimitedBroadcast, 9}, plan, "0123456789abcdef", 3, 3), seen, 1700), ProbeCount::Repeat);
  // An hour later than its send time: no probe of now, not even a new one.
  EXPECT_EQ(t.add(tagFor({W::DirectedBroadcast, 9}, plan, "0123456789abcdef", 1, 3), seen, 1000 + 3600 * 1000),
            ProbeCount::Stale);
  // One millisecond beyond the limit: the age is 600001 ms against 600000 allowed. The id is new
  // on purpose, since a stale packet must not open a probe of its own.
  EXPECT_EQ(t.add(tagFor({W::Unicast, 9}, plan, "aaaaaaaaaaaaaaaa"), seen, 1000 + kProbeFreshMs + 1), ProbeCount::Stale);
  // Sent by this machine itself: shown with the reason, never arrived.
  EXPECT_EQ(t.add(tagFor({W::Unicast, 9}, plan, "0123456789abcdef", 1, 3), seen, 1002,
                  {{W::Unicast, 9}, "self-sent", "是本机自己发出的（没有经过网络）"}),
            ProbeCount::NotCounted);
  const auto results = t.results(kAllHeard);
  // Still one probe, so the stale packet with the other id left no trace.
  ASSERT_EQ(results.size(), 1u);
  const ProbeResult& r = results[0];
  ASSERT_EQ(r.arrived.size(), 1u);
  EXPECT_EQ(r.arrived[0].received, 2);
  EXPECT_EQ(r.arrived[0].sent, 3);
  // The self-sent unicast and the stale directed broadcast both stay missing, in the plan's order
  // and not in the order the packets were added.
  EXPECT_EQ(r.missing, (std::vector<ProbeMissing>{{{W::Unicast, 9}, ""}, {{W::DirectedBroadcast, 9}, ""}}));
  // The repeat's sentence comes from the tracker, as the test passes none, while the self-sent one
  // is handed in through add. The stale packet gets no entry here.
  EXPECT_EQ(r.uncounted, (std::vector<ProbeUncounted>{{{W::LimitedBroadcast, 9}, "repeat",
                                                       "同一个包又收到一次（重复或重放），只算一次"},
                                                      {{W::Unicast, 9}, "self-sent", "是本机自己发出的（没有经过网络）"}}));
  // The conclusion rests on what arrived: the unicast did not.
  EXPECT_EQ(r.conclusion.find("单播"), std::string::npos) << r.conclusion;
  EXPECT_NE(probeText(r).find("  到达    受限广播 端口 9（2/3 个）"), std::string::npos) << probeText(r);
  EXPECT_NE(probeText(r).find("  未计入  单播 端口 9（是本机自己发出的（没有经过网络））"), std::string::npos) << probeText(r);
  EXPECT_NE(probeJSON(r).find(R"("not_counted":[{"way":"limited-broadcast","port":9,"why":"repeat"},)"
                              R"({"way":"unicast","port":9,"why":"self-sent"}])"),
            std::string::npos)
      << probeJSON(r);
}

// A stream nothing listened for proves nothing: it is named as not
// listened for, never put down to a firewall or the path.
TEST(ProbeReport, WhatNothingListenedForIsNotBlamedOnThePath) {
  // Only port 7 has sockets and raw frames are off, so each gap supplies the reason quoted for a
  // stream that could not be heard.
  const ProbeHearing port9Held{{7}, {7}, false,
                               {{ProbeSocket::Udp4, 9, "端口已被 inetd (PID 12) 占用"},
                                {ProbeSocket::Udp6, 9, "端口已被 inetd (PID 12) 占用"},
                                {ProbeSocket::Raw, 0, "需要 root 权限或 CAP_NET_RAW"}}};
  const std::vector<ProbeStream> withRaw{{W::Unicast, 9}, {W::Unicast, 7}, {W::Raw, 0}};
  // No UDP socket at all, but raw frames show UDP to any port, so a missing stream still counts as
  // lost in spite of the gap listed for port 9.
  const ProbeHearing rawOnly{{}, {}, true, {{ProbeSocket::Udp4, 9, "权限不足"}}};
  const struct {
    const char* what;
    std::vector<ProbeStream> plan, arrived;
    ProbeHearing hearing;
    const char* conclusion;
  } cases[] = {
      {"port 9 held by another program, no raw frames", kAcrossARouter,
       {{W::LimitedBroadcast, 7}, {W::DirectedBroadcast, 7}, {W::Unicast, 7}}, port9Held,
       "受限广播可以到达：发送方与本机在同一网段，直接发送广播即可；"
       "本机没有在 UDP 9 上监听（端口已被 inetd (PID 12) 占用），无法判断它能否到达。"},
      {"a sender's port the listener was not asked for", {{W::Unicast, 9}, {W::Unicast, 40000}}, {{W::Unicast, 9}},
       ProbeHearing{{7, 9}, {7, 9}, false, {}},
       "单播到 192.0.2.20 可以到达——跨网段唤醒请用单播，并在路由器上为本机设静态 ARP（本机睡眠后路由器的 ARP 条目会过期，单播就到不了）；"
       "本机没有在 UDP 40000 上监听（不在 --ports 中），无法判断它能否到达。"},
      {"raw frames not received: the frame's absence is not the link's", withRaw, {{W::Unicast, 9}, {W::Unicast, 7}},
       port9Held,
       "单播到 192.0.2.20 可以到达——跨网段唤醒请用单播，并在路由器上为本机设静态 ARP（本机睡眠后路由器的 ARP 条目会过期，单播就到不了）；"
       "本机没有接收原始帧（需要 root 权限或 CAP_NET_RAW），无法判断它能否到达。"},
      {"raw frames received: a port whose socket failed is still heard at the card", {{W::Unicast, 9}, {W::Unicast, 7}},
       {{W::Unicast, 7}}, rawOnly,
       "单播到 192.0.2.20 可以到达——跨网段唤醒请用单播，并在路由器上为本机设静态 ARP（本机睡眠后路由器的 ARP 条目会过期，单播就到不了）；"
       "UDP 9 哪种方式都没有到达，而 7 可以：途中或本机的防火墙丢弃了该端口，请用端口 7 发送。"},
      {"IPv6 arrived, IPv4 not listened on: IPv4 is not said to be blocked", {{W::Unicast, 9}, {W::Ipv6Multicast, 9}},
       {{W::Ipv6Multicast, 9}}, ProbeHearing{{}, {9}, false, {{ProbeSocket::Udp4, 9, "权限不足"}}},
       "本机没有在 UDP 9 上监听（权限不足），无法判断它能否到达。"},
  };
  // In the first case three port 9 streams went unheard, yet the conclusion names the port once;
  // in the second no gap explains port 40000, so the reason given is that it is not among the
  // requested ports.
  for (const auto& c : cases) {
    const ProbeResult r = after(c.plan, c.arrived, c.hearing);
    EXPECT_EQ(r.conclusion, c.conclusion) << c.what;
  }
  // Only what was not listened for is missing: no finding about the path at all.
  EXPECT_EQ(probeConclusion({}, {{{W::Unicast, 9}, "端口已被 inetd (PID 12) 占用"}}),
            "本机没有在 UDP 9 上监听（端口已被 inetd (PID 12) 占用），无法判断它能否到达。");
  // One result holding both kinds of absence: port 9 was not listened on, while the port 7
  // broadcasts were listened for and did not come.
  const ProbeResult held = after(kAcrossARouter, {{W::Unicast, 7}}, port9Held);
  EXPECT_NE(probeJSON(held).find(R"({"way":"unicast","port":9,"listened":false})"), std::string::npos) << probeJSON(held);
  EXPECT_NE(probeText(held).find("  未监听  单播 端口 9（端口已被 inetd (PID 12) 占用）\n"), std::string::npos)
      << probeText(held);
  // The label differs from the one for port 9 above, and no reason follows it, because a socket
  // was open on port 7.
  EXPECT_NE(probeText(held).find("  未到达  定向广播 端口 7\n"), std::string::npos) << probeText(held);
}

}  // namespace
}  // namespace netrouse
