/*
 * Checks how a finished run is told to the user: its result, exit status, text and JSON. Two
 * helpers build one stream each, and a third joins them into a run whose first stream went out and
 * whose second failed. The tests copy that run, change a few fields and compare what the report
 * functions make of it, so no socket is opened. Many expected strings are matched whole, so a
 * changed word, space or key order in the report fails here.
 */
#include "wake/wake_report.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

// The subnet broadcast of 10.77.0.0/16 from 10.77.0.5 out of eth1.
WakeStream subnetStream(SendTally tally, MACBytes target = {0, 0x11, 0x22, 0x33, 0x44, 0x55}) {
  WakeSend s;
  s.target = target;
  s.interfaceName = "eth1";
  s.kind = DestinationKind::SubnetBroadcast;
  s.spec.kind = ChannelSpec::Kind::Udp4;
  s.spec.source = IPv4{10, 77, 0, 5};
  s.spec.address = {10, 77, 255, 255};
  s.spec.port = 9;
  // A magic packet is 6 bytes of 0xFF and 16 copies of the 6-byte MAC, 6 + 16 * 6 = 102. Zeros
  // will do, because the expected reports show only the size.
  s.payloads = {std::vector<std::uint8_t>(102, 0)};
  return {s, std::move(tally)};
}

WakeStream frameStream(SendTally tally) {
  // No source address or port is set, so the expected line goes from the interface straight to the
  // destination and the JSON has no "source" or "port".
  WakeSend s;
  s.target = {0, 0x11, 0x22, 0x33, 0x44, 0x55};
  s.interfaceName = "eth1";
  s.kind = DestinationKind::EthernetBroadcast;
  s.spec.kind = ChannelSpec::Kind::Ethernet;
  s.spec.etherType = kWakeEtherType;
  s.payloads = {std::vector<std::uint8_t>(102, 0)};
  return {s, std::move(tally)};
}

WakeRun twoStreams() {
  WakeRun run;
  run.streams = {subnetStream({3, ""}),
                 frameStream({0, "发送以太网帧需要 CAP_NET_RAW 权限（以 root 运行，或 setcap cap_net_raw+ep）: Operation not permitted"})};
  run.count = 3;
  run.intervalMs = 100;
  return run;
}

// Both streams have the same target, so its heading stands once above them.
const char* const kStreamLines =
    "目标 00:11:22:33:44:55:\n"
    "  eth1 10.77.0.5 → 10.77.255.255:9（子网广播）: 已发送 3/3 个，每个 102 字节\n"
    "  eth1 → ff:ff:ff:ff:ff:ff EtherType 0x0842（以太网广播帧）: 失败: 发送以太网帧需要 CAP_NET_RAW 权限（以 root 运行，或 "
    "setcap cap_net_raw+ep）: Operation not permitted\n";

TEST(WakeReport, SentWithoutWaiting) {
  const WakeRun run = twoStreams();
  // One stream that got packets out is enough for Sent and status 0, even though the other failed.
  EXPECT_EQ(wakeResult(run), WakeResult::Sent);
  EXPECT_EQ(wakeExitStatus(run), 0);
  EXPECT_EQ(wakeText(run), std::string(kStreamLines) +
                               "结果: 已发出 3 个魔术包。没有等待目标开机：加 --ip 与 --wait 秒数，可确认它是否醒来。\n");
  // The EtherType is decimal here and hex in the text: 0x0842 = 8 * 256 + 66 = 2114.
  EXPECT_EQ(wakeJSON(run),
            R"({"sent":[{"target":"00:11:22:33:44:55","interface":"eth1","source":"10.77.0.5","destination":"10.77.255.255",)"
            R"("way":"subnet-broadcast","port":9,"count":3,"bytes":102},{"target":"00:11:22:33:44:55","interface":"eth1",)"
            R"("destination":"ff:ff:ff:ff:ff:ff","way":"ethernet-broadcast","ethertype":2114,"count":0,"bytes":102,)"
            R"("error":"发送以太网帧需要 CAP_NET_RAW 权限（以 root 运行，或 setcap cap_net_raw+ep）: Operation not permitted"}],)"
            R"("result":"sent"})"
            "\n");
}

TEST(WakeReport, WaitedResults) {
  WakeRun woke = twoStreams();
  woke.watched = IPv4{10, 77, 8, 9};
  woke.waitSeconds = 60;
  woke.seen = Sighting{SeenBy::Tcp, 3389, 41250};
  EXPECT_EQ(wakeExitStatus(woke), 0);
  EXPECT_EQ(wakeText(woke), std::string(kStreamLines) +
                                "结果: 目标 10.77.8.9 已开机：TCP 端口有应答（3389），距第一个包 41250 毫秒。\n");
  const std::string json = wakeJSON(woke);
  // The closing brace is part of the search, so it also proves that no "notes" key follows when
  // there are none.
  EXPECT_NE(json.find(R"("result":"woke","seen_by":"tcp","tcp_port":3389,"time_to_wake_ms":41250})"), std::string::npos)
      << json;

  WakeRun byNeighbor = woke;
  byNeighbor.seen = Sighting{SeenBy::Neighbor, 0, 900};
  EXPECT_NE(wakeText(byNeighbor).find("ARP 卸载"), std::string::npos) << "the neighbour's caveat";

  WakeRun silent = woke;
  // The copy keeps the watched address and the 60 seconds; without a sighting they make NoAnswer.
  // Notes come before the result in the text but after it in the JSON.
  silent.seen.reset();
  silent.notes = {"ICMP 回显不可用: Operation not permitted"};
  EXPECT_EQ(wakeResult(silent), WakeResult::NoAnswer);
  EXPECT_EQ(wakeExitStatus(silent), 1);
  EXPECT_EQ(wakeText(silent), std::string(kStreamLines) +
                                  "注意: ICMP 回显不可用: Operation not permitted\n"
                                  "结果: 60 秒内目标 10.77.8.9 没有应答。\n"
                                  "下一步:\n"
                                  "  1. 在目标开机时运行 netrouse-listen，看上面这些包中哪些能到达它；\n"
                                  "  2. 在目标上运行 netrouse，看它为什么没有被唤醒。\n");
  EXPECT_NE(wakeJSON(silent).find(R"("result":"no-answer","notes":["ICMP 回显不可用: Operation not permitted"]})"),
            std::string::npos);
}

TEST(WakeReport, NothingSentAndDryRun) {
  WakeRun none = twoStreams();
  none.streams[0].tally = {0, "Network is unreachable"};
  none.streams[1].tally = {0, "Operation not permitted"};
  EXPECT_EQ(wakeResult(none), WakeResult::NotSent);
  EXPECT_EQ(wakeExitStatus(none), 3);
  EXPECT_NE(wakeText(none).find("结果: 一个包也没有发出（原因见上）。\n"), std::string::npos);

  WakeRun dry = twoStreams();
  dry.dryRun = true;
  // With the tallies emptied, the 3 packets in the expected lines can only come from the run's
  // count.
  for (auto& s : dry.streams) s.tally = {};
  dry.streams.push_back(subnetStream({}, {2, 0, 0, 0, 0, 7}));
  // A dry run exits 0 although its JSON result is "not-sent"; the failed run above has the same
  // result but exits 3.
  EXPECT_EQ(wakeExitStatus(dry), 0);
  EXPECT_EQ(wakeText(dry),
            "试运行：以下魔术包都不会发送。\n"
            "目标 00:11:22:33:44:55:\n"
            "  eth1 10.77.0.5 → 10.77.255.255:9（子网广播）: 将发送 3 个，每个 102 字节，间隔 100 毫秒\n"
            "  eth1 → ff:ff:ff:ff:ff:ff EtherType 0x0842（以太网广播帧）: 将发送 3 个，每个 102 字节，间隔 100 毫秒\n"
            "目标 02:00:00:00:00:07:\n"
            "  eth1 10.77.0.5 → 10.77.255.255:9（子网广播）: 将发送 3 个，每个 102 字节，间隔 100 毫秒\n");
  const std::string json = wakeJSON(dry);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(json.rfind(R"({"dry_run":true,"sent":[)", 0), 0u) << json;
  EXPECT_NE(json.find(R"("result":"not-sent"})"), std::string::npos) << json;
}

}  // namespace
}  // namespace netrouse
