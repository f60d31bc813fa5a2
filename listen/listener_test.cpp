/*
 * Checks a listening run from the opening banner to the exit status, mostly by handing hand-made
 * arrivals to a session and comparing the text or JSON it writes, character for character in many
 * places. Small builders make the packets, the one-card machine and the instants, and a capturing
 * object collects the three outputs. A session is usually started, fed, optionally told of kernel
 * drops, and then finished, which writes the summary; where a test skips the start, no banner
 * precedes its lines. The tests of the waiting loop add a scripted packet source whose waits move
 * a simulated clock, so a timeout of seconds costs no real time.
 */
#include "listen/listener.h"

#include <cmath>
#include <deque>

#include <gtest/gtest.h>

namespace netrouse {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Six 0xFF bytes and sixteen copies of the MAC give 6 + 16 * 6 = 102 bytes, the length the
// expected lines show. Bytes in `after` follow the last copy, where a SecureOn password goes: four
// of them make 106.
Bytes magic(const Bytes& mac, Bytes after = {}) {
  Bytes p(6, 0xFF);
  for (int i = 0; i < 16; ++i) p.insert(p.end(), mac.begin(), mac.end());
  p.insert(p.end(), after.begin(), after.end());
  return p;
}

// Belongs to no card that localInterfaces() returns, so a packet for it stands for one meant for
// another machine unless --mac names it.
const Bytes kTarget = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
// The card's current address; kFactoryMac is its permanent one. They differ so that a test can
// tell which of the two a packet matched.
const Bytes kLocalMac = {0x02, 0x00, 0x00, 0x00, 0x50, 0x14};
const Bytes kFactoryMac = {0x3c, 0x52, 0x82, 0x1a, 0x2b, 0x3c};

std::vector<LocalInterface> localInterfaces() {
  LocalInterface i{"wol-peer", kLocalMac, kFactoryMac,
                   {{AddressEntry::Kind::Prefixed, {192, 168, 50, 20}, {255, 255, 255, 0}}}};
  return {i};
}

// An arrival that counts if its payload is a magic packet for the local card: the source .5 is a
// neighbour, not this machine, and the interface is the card's own. It is returned by value, so a
// test changes just the field it is about.
Arrival udp4(Bytes payload, Bytes destination = {192, 168, 50, 255}) {
  Arrival a;
  a.transport = Arrival::Transport::Udp4;
  a.payload = std::move(payload);
  a.source = {192, 168, 50, 5};
  a.sourcePort = 40000;
  a.destination = std::move(destination);
  a.port = 9;
  a.interfaceIndex = 3;
  a.interfaceName = "wol-peer";
  return a;
}

// Collects what a session writes. The output functions hold `this`, so the object must stay in
// place and outlive every session given its outputs.
struct Captured {
  std::string out, err, file;
  ListenOutputs outputs(bool withFile = false) {
    // The empty string returned by `out` means the text was written; any other text would count as
    // a failed output and end the run. `file` stays null unless asked for, which is how a run
    // without --output looks.
    ListenOutputs o{[this](std::string_view t) {
                      out += t;
                      return std::string();
                    },
                    [this](std::string_view t) { err += t; }, nullptr};
    if (withFile) {
      o.file = [this](std::string_view t) {
        file += t;
        return std::string();
      };
    }
    return o;
  }
};

// Counts from 1800000000, which is 2027-01-15T08:00:00Z, so at(1.25) is {1800000001, 250000000}.
// The fraction is rounded because 5.1 - 5 falls just short of 0.1 in binary: cutting it off would
// give 99999999 ns and print .099 where .100 is expected. `seconds` must not be negative, since
// the nanoseconds are unsigned.
TimePoint at(double seconds) {
  const auto whole = static_cast<std::int64_t>(seconds);
  return {1800000000 + whole, static_cast<std::uint32_t>(std::llround((seconds - whole) * 1e9))};
}

// Text after the last newline is left out, so a line the session forgot to end is missing from the
// result and fails the size checks.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    out.push_back(text.substr(start, end - start));
  }
  return out;
}

// Tagged packets of a probe: each packet line names its way, and before
// the summary comes what arrived and what did not.
TEST(ListenSession, ProbeTagsAndTheirTable) {
  // With count 0 no number of packets completes the run.
  ListenConfig config;
  config.json = true;
  config.count = 0;
  config.probe = true;
  Captured c;
  ListenSession s(config, localInterfaces(), c.outputs());
  // The plan travels inside each tag, which is how the listener can name a way from which nothing
  // came. Just the unicast stream arrives below, so the limited broadcast must be listed as
  // missing.
  const std::vector<ProbeStream> plan{{ProbeWay::LimitedBroadcast, 9}, {ProbeWay::Unicast, 9}};
  // The tag says copy 1 of 3, sent at 1800000001000 ms. It arrives at(1.25), which is
  // 1800000001250 ms, hence the delay of 250 and the "received 1, sent 3" expected below.
  const std::string tag = encodeProbeTag({"00000000000000aa", {ProbeWay::Unicast, 9}, 1800000001000, plan, 1, 3});
  // The tag goes in front of the magic pattern, so the packet must be recognised although its sync
  // bytes do not begin the payload.
  Bytes payload(tag.begin(), tag.end());
  const Bytes packet = magic(kLocalMac);
  payload.insert(payload.end(), packet.begin(), packet.end());
  s.start({"udp4 9"}, {});
  s.onArrival(udp4(payload, {192, 168, 50, 20}), at(1.25));
  s.onArrival(udp4(magic(kLocalMac)), at(2));  // untagged: reported as always
  EXPECT_EQ(s.finish(ListenSession::Ending::Timeout), 0);
  const auto l = lines(c.out);
  // Two packets, the probe's table and the summary. In JSON mode the start writes nothing to
  // standard output, so there is no banner line to count.
  ASSERT_EQ(l.size(), 4u) << c.out;
  EXPECT_NE(l[0].find(R"("counted":true,"probe":{"id":"00000000000000aa","way":"unicast","port":9,"copy":1,"copies":3}})"),
            std::string::npos)
      << l[0];
  EXPECT_EQ(l[1].find("probe"), std::string::npos) << l[1];
  // rfind with position 0 equals 0 exactly when the line begins with the text. The comparison
  // stops at the opening quote of the conclusion, whose wording is left free here.
  EXPECT_EQ(l[2].rfind(R"({"type":"probe","id":"00000000000000aa","arrived":[{"way":"unicast","port":9,)"
                       R"("source":"192.168.50.5","destination":"192.168.50.20","interface":"wol-peer","delay_ms":250,)"
                       R"("received":1,"sent":3}],)"
                       R"("missing":[{"way":"limited-broadcast","port":9}],"conclusion":")", 0), 0u)
      << l[2];
  EXPECT_EQ(l[3].rfind(R"({"type":"summary")", 0), 0u) << l[3];

  // The text: the table before the counts.
  ListenConfig text = config;
  // The same tagged packet again, in a session of its own with text output.
  text.json = false;
  Captured t;
  ListenSession ts(text, localInterfaces(), t.outputs());
  ts.start({"udp4 9"}, {});
  ts.onArrival(udp4(payload, {192, 168, 50, 20}), at(1.25));
  ts.finish(ListenSession::Ending::Interrupt);
  EXPECT_NE(t.out.find("，探测 00000000000000aa 的单播 端口 9（第 1/3 个）\n"), std::string::npos) << t.out;
  EXPECT_NE(t.out.find("路径探测 00000000000000aa:\n  到达    单播 端口 9（1/3 个），来自 192.168.50.5，发往 192.168.50.20，网卡 wol-peer，"
                       "延迟 250 毫秒\n  未到达  受限广播 端口 9\n结论: "),
            std::string::npos)
      << t.out;
}

// The sockets that failed at start decide what the probe's absences can
// say: a port held by another program and raw frames without the
// capability are named as not listened on, never as dropped on the way.
TEST(ListenSession, ProbeAbsencesWhereNothingListened) {
  ListenConfig config;
  config.json = true;
  config.count = 0;
  config.probe = true;
  config.raw = true;
  config.ports = {7, 9};
  Captured c;
  ListenSession s(config, localInterfaces(), c.outputs());
  // Three streams are planned and one, unicast to port 7, arrives. The other two are missing for
  // reasons on this machine, which the start below supplies.
  const std::vector<ProbeStream> plan{{ProbeWay::Unicast, 9}, {ProbeWay::Unicast, 7}, {ProbeWay::Raw, 0}};
  const std::string tag = encodeProbeTag({"00000000000000bb", {ProbeWay::Unicast, 7}, 1800000001000, plan, 1, 1});
  Bytes payload(tag.begin(), tag.end());
  const Bytes packet = magic(kLocalMac);
  payload.insert(payload.end(), packet.begin(), packet.end());
  // Port 9 is open for IPv6 but not for IPv4. The missing unicast stream to port 9 must still be
  // marked as not listened on, because the probe came over IPv4.
  s.start({"udp4 7", "udp6 7", "udp6 9"},
          {{{"udp4 9", 9, ListenProblem::Kind::InUse, "Address in use", false}, "inetd (PID 12)"},
           {{"raw", 0, ListenProblem::Kind::Permission, "Operation not permitted", false}, std::nullopt}});
  // The helper's default port is 9, so it is set to the one the tag names.
  Arrival a = udp4(payload, {192, 168, 50, 20});
  a.port = 7;
  s.onArrival(a, at(1.25));
  s.finish(ListenSession::Ending::Timeout);
  const auto l = lines(c.out);
  ASSERT_EQ(l.size(), 3u) << c.out;
  EXPECT_NE(l[1].find(R"("missing":[{"way":"unicast","port":9,"listened":false},{"way":"raw","port":0,"listened":false}],)"
                      R"("conclusion":"单播到 192.168.50.20 可以到达——)"),
            std::string::npos)
      << l[1];
  // Each absence gets its own reason: the holder of the port for UDP 9, the lacking right for raw
  // frames.
  EXPECT_NE(l[1].find("；本机没有在 UDP 9 上监听（端口已被 inetd (PID 12) 占用），无法判断它能否到达；"
                      "本机没有接收原始帧（需要 root 权限或 CAP_NET_RAW），无法判断它能否到达。\"}"),
            std::string::npos)
      << l[1];
  // Both absences are explained by sockets that did not open, so the word for firewall must not
  // appear at all.
  EXPECT_EQ(l[1].find("防火墙"), std::string::npos) << l[1];

  // Windows receives no raw frames at all: the reason is the system's.
  ListenConfig windows = config;
  // Raw frames were not asked for here and no failure is reported for them, yet the raw stream
  // must still be marked as not listened on.
  windows.raw = false;
  Captured w;
  ListenSession ws(windows, localInterfaces(), w.outputs());
  ws.setPlatform(ListenPlatform::Windows);
  ws.start({"udp4 7", "udp4 9", "udp6 7", "udp6 9"}, {});
  ws.onArrival(a, at(1.25));
  ws.finish(ListenSession::Ending::Timeout);
  EXPECT_NE(w.out.find("本机没有接收原始帧（Windows 上接收原始帧需要抓包驱动），无法判断它能否到达。"), std::string::npos)
      << w.out;
  // Port 9 was open this time and is plainly missing, without "listened":false; the raw stream
  // beside it carries the mark.
  EXPECT_NE(w.out.find(R"({"way":"unicast","port":9},{"way":"raw","port":0,"listened":false})"), std::string::npos)
      << w.out;
}

// Follows four arrivals, of which one counts, through every JSON line of a run and compares the
// whole output.
TEST(ListenSession, JSONLinesAndSummary) {
  ListenConfig config;
  config.json = true;
  config.count = 3;
  Captured c;
  ListenSession s(config, localInterfaces(), c.outputs(/*withFile=*/true));
  s.setLocalOffset([](const TimePoint&) { return 8 * 3600; });  // the JSON keeps UTC all the same
  s.start({"udp4 9", "udp6 9"}, {});
  // Four bytes after the last MAC copy become "secureon":"deadbeef" and bring the length to 106.
  s.onArrival(udp4(magic(kLocalMac, {0xde, 0xad, 0xbe, 0xef})), at(0.25));
  // Two bytes cannot hold the sync pattern: the packet is reported with a reason and raises
  // "received", but not "magic".
  s.onArrival(udp4(Bytes{'h', 'i'}, {192, 168, 50, 20}), at(1));
  Arrival v6 = udp4(magic(kLocalMac));  // from this machine's own loopback
  // The source becomes ::1, so the packet is valid and for the local card but still self-sent: it
  // adds to "magic" and not to "matched".
  v6.transport = Arrival::Transport::Udp6;
  v6.source = Bytes(16, 0);
  v6.source[15] = 1;
  v6.destination = {0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  s.onArrival(v6, at(2));
  s.onArrival(udp4(magic(kTarget)), at(3));  // for another machine
  // The status is 0 because one packet matched, although the run timed out before the three it was
  // asked for.
  EXPECT_EQ(s.finish(ListenSession::Ending::Timeout), 0);
  EXPECT_EQ(c.err, "");
  EXPECT_EQ(c.file, c.out);  // --output gets the very same lines
  // The totals follow from the four arrivals: 4 received, 3 of them magic, 1 matched, and one each
  // for the two reasons. Fields come in a fixed order, and those that do not apply, such as
  // "secureon" on a packet without a password, are left out.
  EXPECT_EQ(lines(c.out),
            (std::vector<std::string>{
                R"({"type":"packet","time":"2027-01-15T08:00:00.25Z","transport":"udp4","source":"192.168.50.5",)"
                R"("source_port":40000,"destination":"192.168.50.255","destination_kind":"broadcast","port":9,)"
                R"("interface":"wol-peer","length":106,"magic":true,"target_mac":"02:00:00:00:50:14",)"
                R"("local_interface":"wol-peer","local_match":"current","secureon":"deadbeef","counted":true})",
                R"({"type":"packet","time":"2027-01-15T08:00:01Z","transport":"udp4","source":"192.168.50.5",)"
                R"("source_port":40000,"destination":"192.168.50.20","destination_kind":"unicast","port":9,)"
                R"("interface":"wol-peer","length":2,"magic":false,"reason":"no-sync","counted":false})",
                R"({"type":"packet","time":"2027-01-15T08:00:02Z","transport":"udp6","source":"::1",)"
                R"("source_port":40000,"destination":"ff02::1","destination_kind":"multicast","port":9,)"
                R"("interface":"wol-peer","length":102,"magic":true,"target_mac":"02:00:00:00:50:14",)"
                R"("local_interface":"wol-peer","local_match":"current","counted":false,"not_counted":"self-sent"})",
                R"({"type":"packet","time":"2027-01-15T08:00:03Z","transport":"udp4","source":"192.168.50.5",)"
                R"("source_port":40000,"destination":"192.168.50.255","destination_kind":"broadcast","port":9,)"
                R"("interface":"wol-peer","length":102,"magic":true,"target_mac":"00:11:22:33:44:55",)"
                R"("counted":false,"not_counted":"not-local-card"})",
                R"({"type":"summary","listening":["udp4 9","udp6 9"],"failed":[],"received":4,"magic":3,)"
                R"("matched":1,"ended":"timeout","status":0,"not_counted":{"not-local-card":1,"self-sent":1}})"}));
}

// Raw Ethernet frames have no IP addresses or ports, so their JSON carries the MAC addresses and
// the VLAN instead. The --mac filter is the card's factory address.
TEST(ListenSession, FramesThePermanentAddressAndTheMACFilter) {
  ListenConfig config;
  config.json = true;
  config.mac = MACBytes{0x3c, 0x52, 0x82, 0x1a, 0x2b, 0x3c};
  Captured c;
  ListenSession s(config, localInterfaces(), c.outputs());
  Arrival frame;
  frame.transport = Arrival::Transport::Frame;
  frame.etherType = 0x0842;
  frame.payload = magic(kTarget);
  frame.sourceMAC = {0x02, 0x00, 0x00, 0x00, 0x50, 0x05};
  frame.destinationMAC = Bytes(6, 0xFF);
  frame.vlan = 10;
  frame.interfaceName = "wol-peer";
  s.onArrival(frame, at(0));
  // The target is neither the --mac address nor a local card's. The filter's reason wins, so the
  // line below says "other-mac" and not "not-local-card".
  EXPECT_FALSE(s.done());  // not for --mac
  frame.payload = magic(kFactoryMac);
  s.onArrival(frame, at(1));
  // One match is enough, since the count was left at its default of 1.
  EXPECT_TRUE(s.done());
  const auto l = lines(c.out);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0], R"({"type":"packet","time":"2027-01-15T08:00:00Z","transport":"ethertype-0x0842",)"
                  R"("source_mac":"02:00:00:00:50:05","destination":"ff:ff:ff:ff:ff:ff",)"
                  R"("destination_kind":"broadcast","interface":"wol-peer","vlan":10,"length":102,)"
                  R"("magic":true,"target_mac":"00:11:22:33:44:55","counted":false,"not_counted":"other-mac"})");
  // The target equals the factory address and not the current one, so the match is reported as
  // "permanent".
  EXPECT_NE(l[1].find(R"("local_interface":"wol-peer","local_match":"permanent","counted":true)"),
            std::string::npos);
}

// In text mode identical packets from one source share one line and a count of the repeats, while
// the summary still counts each packet.
TEST(ListenSession, TextFoldsRepeatsFromOneSource) {
  ListenConfig config;
  // More than the six packets sent, so the count is not reached and the interrupt is what ends the
  // run.
  config.count = 10;
  Captured c;
  ListenSession s(config, localInterfaces(), c.outputs());
  // Text lines in local time with its offset (the JSON keeps UTC).
  s.setLocalOffset([](const TimePoint&) { return 8 * 3600; });
  s.start({"udp4 9"}, {});
  // The first packet gets the full line; the next two are 0.5 and 1.4 seconds after the one
  // before, so they are folded and reported as 2 repeats.
  for (double t : {0.0, 0.5, 1.9}) s.onArrival(udp4(magic(kLocalMac)), at(t));  // one sender, repeating
  // The two seconds run from the latest repeat at 1.9: this instant is 0.6 seconds after it, the
  // next tick 2.6.
  s.tick(at(2.5));   // within two seconds of the last: still folding
  s.tick(at(4.5));   // the fold ends
  s.onArrival(udp4(magic(kLocalMac)), at(5));  // a new burst
  Arrival other = udp4(magic(kLocalMac));
  other.source = {192, 168, 50, 6};
  s.onArrival(other, at(5.1));  // another source is never folded
  Arrival unicast = other;
  unicast.destination = {192, 168, 50, 20};
  unicast.port = 7;
  s.onArrival(unicast, at(5.2));  // nor another destination or port from that source
  EXPECT_EQ(s.finish(ListenSession::Ending::Interrupt), 0);
  const auto l = lines(c.out);
  // The banner, four packet lines, one fold line, the counts, the word for the ending and the
  // conclusion make nine.
  ASSERT_EQ(l.size(), 9u) << c.out;
  EXPECT_EQ(l[0], "正在监听 udp4 9；收到 10 个匹配的魔术包或按 Ctrl+C 时结束。");
  EXPECT_EQ(l[1],
            "[2027-01-15 16:00:00.000+08:00] udp4 192.168.50.5:40000 → 192.168.50.255（广播），端口 9，接口 wol-peer："
            "有效魔术包，目标 MAC 02:00:00:00:50:14（本机网卡 wol-peer），SecureOn 无，102 字节");
  EXPECT_EQ(l[2], "  （同一来源 2 秒内又收到 2 个相同的包）");
  // The comparison is cut at 40 bytes, inside the ASCII part of the line, so it does not split a
  // multi-byte character.
  EXPECT_EQ(l[3].substr(0, 40), "[2027-01-15 16:00:05.000+08:00] udp4 192");
  EXPECT_EQ(l[4].substr(0, 49), "[2027-01-15 16:00:05.100+08:00] udp4 192.168.50.6");
  EXPECT_NE(l[5].find("udp4 192.168.50.6:40000 → 192.168.50.20（单播），端口 7，"), std::string::npos) << l[5];
  // Six packets and not four: the two folded ones are in the totals.
  EXPECT_EQ(l[6], "共收到 6 个包，其中有效魔术包 6 个，计入 6 个。");
  EXPECT_EQ(l[7], "已中断。");
  EXPECT_EQ(l[8].rfind("结论: 魔术包到达了这台机器", 0), 0u);
}

// Only what proves the path counts: a valid magic packet for one of this
// machine's cards (or the --mac target), from elsewhere, on that card.
TEST(ListenSession, CountsOnlyWhatProvesThePath) {
  LocalInterface second{"eth1", {0x02, 0, 0, 0, 0x77, 0x14}, {}, {{AddressEntry::Kind::Prefixed, {10, 77, 0, 20}, {255, 255, 255, 0}}}};
  // A bridge over wol-peer carries its address: arriving there is arriving on it.
  LocalInterface bridge{"br0", kLocalMac, {}, {}};
  std::vector<LocalInterface> local = localInterfaces();
  local.push_back(second);
  local.push_back(bridge);
  // Builds an arrival from udp4() with its own source, payload and interface, the three things
  // most cases vary.
  auto from = [](Bytes source, Bytes payload, const char* ifc = "wol-peer") {
    Arrival a = udp4(std::move(payload));
    a.source = std::move(source);
    a.interfaceName = ifc;
    return a;
  };
  Arrival ownFrame;
  ownFrame.transport = Arrival::Transport::Frame;
  ownFrame.payload = magic(kLocalMac);
  // The source MAC is that of another local card than the one the frame arrived on. Any card of
  // this machine makes a frame self-sent.
  ownFrame.sourceMAC = {0x02, 0, 0, 0, 0x77, 0x14};  // eth1's
  ownFrame.destinationMAC = Bytes(6, 0xFF);
  ownFrame.interfaceName = "wol-peer";
  // Each row changes one condition of an arrival that would count, and names the reason expected;
  // None means that it counts.
  const struct {
    const char* what;
    Arrival arrival;
    std::optional<MACBytes> mac;
    NotCounted why;
  } cases[] = {
      {"for this card", from({192, 168, 50, 5}, magic(kLocalMac)), std::nullopt, NotCounted::None},
      {"for its factory address", from({192, 168, 50, 5}, magic(kFactoryMac)), std::nullopt, NotCounted::None},
      {"on the bridge over it", from({192, 168, 50, 5}, magic(kLocalMac), "br0"), std::nullopt, NotCounted::None},
      {"for another machine", from({192, 168, 50, 5}, magic(kTarget)), std::nullopt, NotCounted::NotLocalCard},
      {"for --mac, not ours", from({192, 168, 50, 5}, magic(kTarget)), MACBytes{0, 0x11, 0x22, 0x33, 0x44, 0x55},
       NotCounted::None},
      {"not for --mac", from({192, 168, 50, 5}, magic(kLocalMac)), MACBytes{0, 0x11, 0x22, 0x33, 0x44, 0x55},
       NotCounted::OtherMAC},
      {"from loopback", from({127, 0, 0, 1}, magic(kLocalMac)), std::nullopt, NotCounted::SelfSent},
      {"from another card of ours", from({10, 77, 0, 20}, magic(kLocalMac)), std::nullopt, NotCounted::SelfSent},
      {"from its own address", from({192, 168, 50, 20}, magic(kLocalMac)), std::nullopt, NotCounted::SelfSent},
      {"a frame from our MAC", ownFrame, std::nullopt, NotCounted::SelfSent},
      {"on another card", from({192, 168, 50, 5}, magic(kLocalMac), "eth1"), std::nullopt, NotCounted::OtherCard},
  };
  for (const auto& c : cases) {
    ListenConfig config;
    config.mac = c.mac;
    Captured out;
    ListenSession s(config, local, out.outputs());
    // judge() is const and writes nothing, so a case needs no start or finish. Each one has its
    // own session because --mac is part of the configuration.
    const PacketRecord r = s.judge(c.arrival, at(0));
    EXPECT_EQ(r.why, c.why) << c.what;
    EXPECT_EQ(r.counted(), c.why == NotCounted::None) << c.what;
  }
}

// A run that saw only packets proving nothing says why, names the ports it
// could not listen on and the drops, and ends with status 1.
TEST(ListenSession, ConclusionSaysWhyNothingCounted) {
  // A second card, so that a packet for wol-peer can arrive on the wrong one.
  LocalInterface second{"eth1", {0x02, 0, 0, 0, 0x77, 0x14}, {}, {}};
  std::vector<LocalInterface> local = localInterfaces();
  local.push_back(second);
  ListenConfig config;
  Captured c;
  ListenSession s(config, local, c.outputs());
  s.start({"udp4 7"}, {{{"udp4 9", 9, ListenProblem::Kind::InUse, "Address already in use"}, std::nullopt}});
  Arrival self = udp4(magic(kLocalMac));
  self.source = {127, 0, 0, 1};
  s.onArrival(self, at(0));
  Arrival elsewhere = udp4(magic(kLocalMac));
  elsewhere.interfaceName = "eth1";
  s.onArrival(elsewhere, at(1));
  s.onArrival(udp4(magic(kTarget)), at(2));
  // The first number is the UDP queue's drops, the second the packet socket's. No raw copies
  // arrive in this run, so all 44091 stay in the line about drops.
  s.noteDropped(DropCounts{44091, 0});
  // Three valid magic packets came, but none counted, so the status is 1 and not 0.
  EXPECT_EQ(s.finish(ListenSession::Ending::Timeout), 1);
  const auto l = lines(c.out);
  // Makes sure that the step back of 8 lines below stays within the vector.
  ASSERT_GE(l.size(), 9u) << c.out;
  // The order matters: the totals, the drops, the conclusion, then its reasons, with the port that
  // could not be opened first and the general causes last.
  EXPECT_EQ(std::vector<std::string>(l.end() - 8, l.end()),
            (std::vector<std::string>{
                "共收到 3 个包，其中有效魔术包 3 个，计入 0 个。",
                "内核因接收队列已满丢弃了 44091 个包，它们没有被检查，也不在上面的统计中。",
                "结论: 没有收到能证明路径的魔术包。",
                "  未能监听 udp4 9：发到那里的包收不到，结论不包括它们。",
                "  收到 1 个本机自己发出的魔术包：它们没有经过网络，不能证明路径。",
                "  收到 1 个发给本机网卡 wol-peer 的魔术包，却是从网卡 eth1 收到的：没有证明目标网卡所在的网络能把它送到。",
                "  收到 1 个发给其他机器（不是本机网卡）的魔术包：请核对发送端用的目标 MAC。",
                "  常见原因：广播没有转发到这个网段或 VLAN、防火墙拦截了 UDP 端口、发送端用错了端口、广播地址或目标 MAC。"}));
  // The packet's own line says it too, not just the conclusion.
  EXPECT_NE(c.out.find("，却是从网卡 eth1 收到的，未计入"), std::string::npos);

  // JSON: the same counts in the summary.
  config.json = true;
  Captured j;
  ListenSession js(config, local, j.outputs());
  js.start({"udp4 7"}, {});
  js.onArrival(self, at(0));
  js.noteDropped(DropCounts{3, 0});
  EXPECT_EQ(js.finish(ListenSession::Ending::Timeout), 1);
  // The object closes right after "dropped":3, so a zero count of frames dropped by the packet
  // socket is left out.
  EXPECT_NE(j.out.find(R"("status":1,"not_counted":{"self-sent":1},"dropped":3})"), std::string::npos) << j.out;
}

// Under a flood the UDP queue overflows: a raw copy that no socket got is
// the kernel's drop while the queue's count covers it, never a firewall;
// each datagram is counted once (received + dropped = sent), and the packet
// socket's own drops are told apart.
TEST(ListenSession, QueueOverflowIsTheKernelsDropNotAFirewall) {
  for (const bool json : {false, true}) {
    // Both formats run on the same arrivals, since each words the counts in its own way.
    ListenConfig config;
    config.json = json;
    Captured c;
    ListenSession s(config, localInterfaces(), c.outputs());
    s.start({"udp4 9", "raw"}, {});
    // Sent 10: 4 reached the socket, 3 only the packet socket saw, 3 neither.
    for (int i = 0; i < 4; ++i) s.onArrival(udp4(magic(kLocalMac)), at(i));
    // The queue dropped 6: the 3 that a raw copy will show and the 3 that nothing saw. This has to
    // come before the raw copies, because a copy is set against the drops known when it arrives.
    s.noteDropped(DropCounts{6, 2});
    Arrival missed = udp4(magic(kLocalMac));
    missed.rawCopy = true;
    missed.undelivered = Arrival::Undelivered::Unexplained;
    // Each copy uses up one of the 6 drops and becomes "queue-full". That leaves 3 as "dropped",
    // so 7 received and 3 dropped add up to the 10 sent.
    for (int i = 0; i < 3; ++i) s.onArrival(missed, at(10 + i));
    EXPECT_EQ(s.finish(ListenSession::Ending::Timeout), 0);
    if (json) {
      EXPECT_NE(c.out.find(R"("received":7,)"), std::string::npos) << c.out;
      EXPECT_NE(c.out.find(R"("dropped":3,"queue_full":3,"frames_dropped":2)"), std::string::npos) << c.out;
      EXPECT_NE(c.out.find(R"("reached_program":false,"undelivered":"queue-full")"), std::string::npos) << c.out;
      continue;
    }
    // The words that blame a firewall must not appear while the drops explain every copy.
    EXPECT_EQ(c.out.find("防火墙或地址不符"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("共收到 7 个包"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("内核因接收队列已满丢弃了 3 个包"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("上面的统计中有 3 个包只有抓包看到：UDP 接收队列已满"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("漏看了 2 个帧"), std::string::npos) << c.out;
  }
  // More copies missed than the queue dropped: the rest keep their doubt,
  // and a run whose every counted packet is such a copy blames the firewall.
  Captured c;
  ListenSession s(ListenConfig{}, localInterfaces(), c.outputs());
  s.start({"udp4 9", "raw"}, {});
  // One drop explains one copy: the first below becomes queue-full, the second stays unexplained.
  s.noteDropped(DropCounts{1, 0});
  Arrival missed = udp4(magic(kLocalMac));
  missed.rawCopy = true;
  missed.undelivered = Arrival::Undelivered::Unexplained;
  s.onArrival(missed, at(0));
  s.onArrival(missed, at(1));  // the same packet, another reason: a line of its own
  s.finish(ListenSession::Ending::Timeout);
  EXPECT_NE(c.out.find("被内核丢弃（不是防火墙）"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("到达网卡但未交给程序（防火墙或地址不符）"), std::string::npos) << c.out;
  // One of the two counted copies is explained by the queue, so the conclusion still says that the
  // packets reached this machine.
  EXPECT_NE(c.out.find("结论: 魔术包到达了这台机器；"), std::string::npos) << c.out;
}

// A --mac that matches no local card may be a typing error, so the start warns on standard error;
// the run goes on, since the address may be meant as given.
TEST(ListenSession, AMACThatIsNoCardOfOursIsSaidAtStart) {
  ListenConfig config;
  config.mac = MACBytes{0, 0x11, 0x22, 0x33, 0x44, 0x55};
  Captured c;
  ListenSession s(config, localInterfaces(), c.outputs());
  s.start({"udp4 9"}, {});
  EXPECT_EQ(c.err, "注意: --mac 00:11:22:33:44:55 不是本机任何网卡的地址（当前或永久）；是否抄错了 MAC？仍会计入发给它的魔术包。\n");
  for (const MACBytes ours : {MACBytes{0x02, 0, 0, 0, 0x50, 0x14}, MACBytes{0x3c, 0x52, 0x82, 0x1a, 0x2b, 0x3c}}) {
    config.mac = ours;  // the current or the factory address of a card
    Captured quiet;
    ListenSession q(config, localInterfaces(), quiet.outputs());
    q.start({"udp4 9"}, {});
    EXPECT_EQ(quiet.err, "");
  }
}

// The same failure needs different advice depending on the system and on whether any UDP socket
// opened.
TEST(ListenSession, FailureWordsFitThePlatformAndWhatWasOpened) {
  // A port below 1024 refused for lack of permission: elsewhere the advice is about rights, on
  // Windows about reserved or exclusively held ports.
  const ListenFailure port80{{"udp4 80", 80, ListenProblem::Kind::Permission, "Permission denied"}, std::nullopt};
  EXPECT_EQ(describeFailure(port80, ListenPlatform::Other, true),
            "无法监听 udp4 80：权限不足（Permission denied）。绑定 1024 以下的端口需要 root 或 CAP_NET_BIND_SERVICE。");
  EXPECT_EQ(describeFailure(port80, ListenPlatform::Windows, true),
            "无法监听 udp4 80：权限不足（Permission denied）。该端口可能被系统保留或被其他程序独占。");
  // Raw frames have no port, hence the 0. With a UDP socket open, the message adds that listening
  // goes on with UDP alone.
  const ListenFailure raw{{"raw", 0, ListenProblem::Kind::Permission, "Operation not permitted"}, std::nullopt};
  EXPECT_EQ(describeFailure(raw, ListenPlatform::Other, true),
            "无法接收原始帧：需要 root 权限或 CAP_NET_RAW（Operation not permitted）；继续只监听 UDP。");
  // A holder's name from the system, control characters and all.
  const ListenFailure held{{"udp4 9", 9, ListenProblem::Kind::InUse, "Address already in use"},
                           std::string("evil\x1b[2J\nname (PID 7)")};
  // The escape byte and the newline are written as \x1b and \n, so a program's name can neither
  // drive the terminal nor break the message into two lines.
  EXPECT_EQ(describeFailure(held, ListenPlatform::Other, true),
            "无法监听 udp4 9：端口已被 evil\\x1b[2J\\nname (PID 7) 占用；请用 --ports 换一个端口，或停止该服务。");
}

TEST(ListenSession, TextShowsIPv6WithBracketsAndEscapesNames) {
  // The escape ends before the x, which is not a hex digit, so the name is "eth", a bell character
  // and "x"; it is expected to print as \a.
  LocalInterface odd{"eth\x07x", kLocalMac, {}, {}};
  ListenConfig config;
  config.count = 5;
  Captured c;
  ListenSession s(config, {odd}, c.outputs());
  Arrival a = udp4(magic(kLocalMac));
  a.transport = Arrival::Transport::Udp6;
  a.source = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  a.sourcePort = 5555;
  a.destination = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
  a.interfaceName = "eth\x07x";
  s.onArrival(a, at(0));
  // The source stands in brackets because a port follows it after a colon; the destination's port
  // is written apart, so it needs none. Without a local offset the time is shown in UTC.
  EXPECT_EQ(c.out, "[2027-01-15 08:00:00.000+00:00] udp6 [2001:db8::1]:5555 → fe80::2（单播），端口 9，接口 eth\\ax："
                   "有效魔术包，目标 MAC 02:00:00:00:50:14（本机网卡 eth\\ax），SecureOn 无，102 字节\n");
}

// A source that hands out scripted arrivals, one batch per wait, and a
// clock that each wait moves on.
struct FakeSource : PacketSource {
  std::deque<std::vector<Arrival>> batches;
  std::chrono::milliseconds* clock;
  // Moves the clock by the whole wait even when a batch is ready, and returns nothing once the
  // script is used up, as a quiet network would.
  std::vector<Arrival> receive(std::chrono::milliseconds wait) override {
    *clock += wait;
    if (batches.empty()) return {};
    auto b = std::move(batches.front());
    batches.pop_front();
    return b;
  }
};

// Runs the real waiting loop over scripted batches, with time that passes only inside the source's
// waits.
TEST(ListenSession, RunEndsByCountTimeoutOrInterrupt) {
  std::chrono::milliseconds elapsed{0};
  // The wall clock is set back an hour at every look: the timeout, on the
  // monotonic clock, is not moved by it.
  int looks = 0;
  // Each call takes off one more hour, so a timeout measured on this clock would not run out as it
  // should.
  auto now = [&] { return UtcTime(std::chrono::seconds(1800000000) - std::chrono::hours(looks++) + elapsed); };
  auto monotonic = [&] { return std::chrono::steady_clock::time_point(elapsed); };
  // A timeout of 0 sets no limit, and -1 for the interrupt means that none comes. The first row
  // has an empty batch in the middle: a wait that brings nothing must not end the run.
  const struct {
    std::int64_t timeout, count;
    int interruptAfterWaits;
    std::vector<std::vector<Arrival>> batches;
    int status;
    const char* ended;
  } cases[] = {
      {0, 2, -1, {{udp4(magic(kLocalMac))}, {}, {udp4(magic(kLocalMac)), udp4(magic(kLocalMac))}}, 0, "count"},
      {3, 1, -1, {{udp4(Bytes{1, 2, 3})}}, 1, "timeout"},
      {0, 1, 2, {}, 1, "interrupt"},
      // --count 0: only the timeout ends it, however many arrive.
      {2, 0, -1, {{udp4(magic(kLocalMac)), udp4(magic(kLocalMac))}, {udp4(magic(kLocalMac))}}, 0, "timeout"},
  };
  for (const auto& k : cases) {
    elapsed = std::chrono::milliseconds(0);
    ListenConfig config;
    config.json = true;
    config.timeout = k.timeout;
    config.count = k.count;
    Captured c;
    ListenSession s(config, localInterfaces(), c.outputs());
    FakeSource source;
    source.clock = &elapsed;
    for (const auto& b : k.batches) source.batches.push_back(b);
    int waits = 0;
    // The counter goes up at each look for an interrupt, so a value of 2 lets two looks pass and
    // answers yes at the third.
    const int status = runListenSession(
        s, source, config, now, [&] { return k.interruptAfterWaits >= 0 && waits++ >= k.interruptAfterWaits; },
        monotonic);
    EXPECT_EQ(status, k.status) << k.ended;
    EXPECT_NE(lines(c.out).back().find(std::string("\"ended\":\"") + k.ended + "\""), std::string::npos)
        << c.out;
    if (k.timeout > 0) {
      // The clock moves by exactly the waits asked for, so this fails if the last wait is not
      // shortened to the time left.
      EXPECT_LE(elapsed, std::chrono::seconds(k.timeout));
    }
  }
}

// The banner names just the endings that can happen: a count or timeout of 0 is left out, and
// Ctrl+C is named in each case.
TEST(ListenSession, BannerSaysWhatEndsTheRun) {
  const struct {
    std::int64_t count, timeout;
    const char* banner;
  } cases[] = {
      {1, 0, "正在监听 udp4 9；收到 1 个匹配的魔术包或按 Ctrl+C 时结束。"},
      {3, 60, "正在监听 udp4 9；收到 3 个匹配的魔术包、60 秒后或按 Ctrl+C 时结束。"},
      {0, 60, "正在监听 udp4 9；60 秒后或按 Ctrl+C 时结束。"},
      {0, 0, "正在监听 udp4 9；按 Ctrl+C 时结束。"},
  };
  for (const auto& k : cases) {
    ListenConfig config;
    config.count = k.count;
    config.timeout = k.timeout;
    Captured c;
    ListenSession s(config, localInterfaces(), c.outputs());
    s.start({"udp4 9"}, {});
    // Comparing the whole list also shows that the start writes nothing else to standard output.
    EXPECT_EQ(lines(c.out), std::vector<std::string>{k.banner});
  }
}

// A report that cannot be written ends the run at once with status 4 and
// says so on standard error; the other output still gets the summary.
TEST(ListenSession, AFailedWriteEndsTheRun) {
  // The two outputs take turns at failing; the one that works must end with a complete summary.
  for (const bool stdoutFails : {true, false}) {
    std::chrono::milliseconds elapsed{0};
    ListenConfig config;
    config.json = true;
    config.count = 0;
    std::string out, err, file;
    int writes = 0;
    ListenOutputs outputs{[&](std::string_view t) {
                            // The first write goes through and the second fails. In JSON mode the
                            // start writes nothing, so these are the lines of the first and second
                            // packet.
                            if (stdoutFails && ++writes > 1) return std::string("No space left on device");
                            out += t;
                            return std::string();
                          },
                          [&](std::string_view t) { err += t; },
                          [&](std::string_view t) {
                            if (!stdoutFails && ++writes > 1) return std::string("No space left on device");
                            file += t;
                            return std::string();
                          }};
    ListenSession s(config, localInterfaces(), outputs);
    s.start({"udp4 9"}, {});
    FakeSource source;
    source.clock = &elapsed;
    // Three packets in one batch, yet the expected message counts 2: the run stops within the
    // batch, after the packet whose line could not be written.
    source.batches.push_back({udp4(magic(kLocalMac)), udp4(magic(kLocalMac)), udp4(magic(kLocalMac))});
    const int status = runListenSession(
        s, source, config, [] { return UtcTime(std::chrono::seconds(1800000000)); }, [] { return false; },
        [&] { return std::chrono::steady_clock::time_point(elapsed); });
    EXPECT_EQ(status, 4);
    // Standard output gone: the counts still go to standard error.
    EXPECT_EQ(err, stdoutFails ? "写入标准输出失败：No space left on device；报告不完整，监听已停止。\n"
                                 "到停止时共收到 2 个包，其中有效魔术包 2 个，计入 2 个。\n"
                               : "写入 --output 文件失败：No space left on device；文件中的记录不完整，监听已停止。\n");
    const std::string& working = stdoutFails ? file : out;
    EXPECT_NE(working.find(R"("ended":"output-failed","status":4)"), std::string::npos) << working;
    // The clock moves only when the loop waits, so a loop that kept waiting after the failure
    // would exceed this.
    EXPECT_LE(elapsed.count(), 1000);  // at once, not at some timeout
  }
}

// The firewall is asked only when a run that listened ends without a
// matching packet; its verdict follows the conclusion and joins the summary.
TEST(ListenSession, FirewallOnlyWhenNothingMatched) {
  // In the last row nothing was listened on, so what the firewall lets in could not explain the
  // result and must not be read.
  const struct {
    ListenSession::Ending ending;
    bool matchFirst;
    bool asked;
  } cases[] = {
      {ListenSession::Ending::Timeout, false, true},   {ListenSession::Ending::Interrupt, false, true},
      {ListenSession::Ending::Timeout, true, false},   {ListenSession::Ending::Count, true, false},
      {ListenSession::Ending::NoSocket, false, false},
  };
  for (const bool json : {false, true}) {
    for (const auto& k : cases) {
      ListenConfig config;
      config.json = json;
      config.ports = {9};
      Captured c;
      ListenSession s(config, localInterfaces(), c.outputs());
      int asked = 0;
      s.setFirewall([&] {
        ++asked;
        FirewallPolicy p;
        p.active = {{FirewallProfile::Public, true, false, false}};
        p.program = "C:\\x\\netrouse-listen.exe";
        // The outer optional says whether there is a policy to read at all; the expected inside
        // holds the policy or an error text.
        return std::optional<tl::expected<FirewallPolicy, std::string>>(p);
      });
      s.start({"udp4 9"}, {});
      if (k.matchFirst) s.onArrival(udp4(magic(kLocalMac)), TimePoint{});
      s.finish(k.ending);
      // Counting the calls catches both a needless reading and a second one in the same run.
      EXPECT_EQ(asked, k.asked ? 1 : 0);
      const bool said = c.out.find(json ? R"("firewall":{"state":"on","profiles":["public"],"ports":[{"port":9,"passage":"no-rule"}]})"
                                        : "Windows 防火墙: 当前网络配置文件（公用）已开启；UDP 9 没有允许的入站规则。\n") !=
                        std::string::npos;
      // The verdict must be there exactly when the policy was read, in both formats.
      EXPECT_EQ(said, k.asked) << c.out;
    }
  }
  // Where there is nothing to read (not Windows), nothing is said.
  ListenConfig config;
  Captured c;
  ListenSession s(config, localInterfaces(), c.outputs());
  s.setFirewall([] { return std::optional<tl::expected<FirewallPolicy, std::string>>(); });
  s.start({"udp4 9"}, {});
  s.finish(ListenSession::Ending::Timeout);
  EXPECT_EQ(c.out.find("防火墙: "), std::string::npos);
}

// No socket opened, so the status is 3 whatever else happened. The reasons go to standard error in
// words and into the summary as data.
TEST(ListenSession, NoSocketAndTheWordsOfFailures) {
  Captured c;
  ListenConfig config;
  config.json = true;
  ListenSession s(config, {}, c.outputs());
  // The same problem with and without a known holder: the message falls back to "another program",
  // and the JSON leaves "owner" out.
  const std::vector<ListenFailure> failures = {
      {{"udp4 9", 9, ListenProblem::Kind::InUse, "Address already in use"}, "nc (PID 42)"},
      {{"udp6 9", 9, ListenProblem::Kind::InUse, "Address already in use"}, std::nullopt},
      {{"raw", 0, ListenProblem::Kind::Permission, "Operation not permitted"}, std::nullopt},
  };
  s.start({}, failures);
  EXPECT_EQ(s.finish(ListenSession::Ending::NoSocket), 3);
  EXPECT_EQ(lines(c.err),
            (std::vector<std::string>{
                "无法监听 udp4 9：端口已被 nc (PID 42) 占用；请用 --ports 换一个端口，或停止该服务。",
                "无法监听 udp6 9：端口已被其他程序占用；请用 --ports 换一个端口，或停止该服务。",
                // No UDP socket opened either: no "continuing with UDP only".
                "无法接收原始帧：需要 root 权限或 CAP_NET_RAW（Operation not permitted）。"}));
  // The raw strings need the delimiter J because the text contains a closing parenthesis followed
  // by a quote, after "PID 42", which would end a plain one. The newline is a separate ordinary
  // literal, since a raw string would keep the backslash.
  EXPECT_EQ(c.out,
            R"J({"type":"summary","listening":[],"failed":[{"socket":"udp4 9","reason":"in-use",)J"
            R"J("message":"Address already in use","owner":"nc (PID 42)"},{"socket":"udp6 9","reason":"in-use",)J"
            R"J("message":"Address already in use"},{"socket":"raw","reason":"permission",)J"
            R"J("message":"Operation not permitted"}],"received":0,"magic":0,"matched":0,"ended":"no-socket",)J"
            R"J("status":3})J"
            "\n");
}

}  // namespace
}  // namespace netrouse
