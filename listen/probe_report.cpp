/*
 * Collects tagged probe packets and explains which ways of sending reach this machine.
 * ProbeTracker::add files each packet under its probe's id and decides whether it counts.
 * ProbeTracker::results then holds each probe's plan against what arrived, asks ProbeHearing
 * whether a missing stream was listened for at all, and has probeConclusion put the findings into
 * words. probeJSON and probeText render the same ProbeResult for programs and for people.
 */
#include "listen/probe_report.h"

#include <algorithm>

#include "render/json_line.h"
#include "util/port_list.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

// Looks at the way alone: one arrival on some port is enough, even if it reached the card and not
// the program.
bool arrivedWay(const std::vector<ProbeArrival>& arrived, ProbeWay way) {
  return std::any_of(arrived.begin(), arrived.end(), [&](const ProbeArrival& a) { return a.stream.way == way; });
}
// A stream in either list was part of the sender's plan. Callers pass as missing just the streams
// that were listened for, so a way nobody could hear does not count as lost.
bool sentWay(const std::vector<ProbeArrival>& arrived, const std::vector<ProbeStream>& missing, ProbeWay way) {
  return arrivedWay(arrived, way) ||
         std::any_of(missing.begin(), missing.end(), [&](const ProbeStream& s) { return s.way == way; });
}

// UDP ports that arrived by no way at all, and those that arrived by some.
std::pair<std::vector<std::uint16_t>, std::vector<std::uint16_t>> portSplit(const std::vector<ProbeArrival>& arrived,
                                                                           const std::vector<ProbeStream>& missing) {
  // Arrivals go first because the second loop tests against them. If port 9 came by unicast but
  // not by broadcast, it is reached and not lost. Raw frames are skipped, as this is about UDP
  // ports. Lost is the first of the returned pair.
  std::vector<std::uint16_t> reached, lost;
  for (const auto& a : arrived) {
    if (a.stream.way == ProbeWay::Raw) continue;
    if (std::find(reached.begin(), reached.end(), a.stream.port) == reached.end()) reached.push_back(a.stream.port);
  }
  for (const auto& m : missing) {
    if (m.way == ProbeWay::Raw) continue;
    if (std::find(reached.begin(), reached.end(), m.port) == reached.end() &&
        std::find(lost.begin(), lost.end(), m.port) == lost.end()) {
      lost.push_back(m.port);
    }
  }
  return {lost, reached};
}

std::string unicastAddress(const std::vector<ProbeArrival>& arrived) {
  for (const auto& a : arrived) {
    if (a.stream.way == ProbeWay::Unicast) return a.destination;
  }
  return "";
}

}  // namespace

// The order of checks matters: a stale packet must not create a probe entry, and a packet the
// caller rules out must not mark its copy as seen, so that a good arrival of the same copy can
// still count.
ProbeCount ProbeTracker::add(const ProbeTag& tag, ProbeArrival arrival, std::int64_t arrivalMs,
                             const ProbeUncounted& notCounted) {
  // An old packet (replayed, or from a probe long past) is no probe of now.
  const std::int64_t delay = arrivalMs - tag.sentMs;
  // The delay compares two clocks and can be negative when the sender's runs ahead, so the limit
  // applies in both directions; a delay of exactly kProbeFreshMs still passes.
  if (delay > kProbeFreshMs || delay < -kProbeFreshMs) return ProbeCount::Stale;
  auto it = std::find_if(probes_.begin(), probes_.end(), [&](const Probe& p) { return p.id == tag.id; });
  if (it == probes_.end()) {
    // The first packet of an id supplies the plan; later packets with that id do not replace it.
    probes_.push_back({tag.id, tag.plan, {}, {}, {}});
    // Taken again after the push, which may invalidate the earlier iterator.
    it = probes_.end() - 1;
  }
  auto uncounted = [&](const std::string& why, const std::string& text) {
    ProbeUncounted u{tag.stream, why, text};
    // The same note for the same stream is kept once, so a flood of repeats does not make the
    // report grow.
    if (std::find(it->uncounted.begin(), it->uncounted.end(), u) == it->uncounted.end()) it->uncounted.push_back(u);
  };
  if (!notCounted.why.empty()) {
    uncounted(notCounted.why, notCounted.text);
    return ProbeCount::NotCounted;
  }
  // A copy is known by its stream and number together. Copies 1, 2 and 1 again of one stream give
  // received = 2 and one Repeat.
  const std::pair<ProbeStream, int> copy{tag.stream, tag.copy};
  if (std::find(it->copiesSeen.begin(), it->copiesSeen.end(), copy) != it->copiesSeen.end()) {
    uncounted("repeat", "同一个包又收到一次（重复或重放），只算一次");
    return ProbeCount::Repeat;
  }
  it->copiesSeen.push_back(copy);
  auto known = std::find_if(it->arrived.begin(), it->arrived.end(),
                            [&](const ProbeArrival& a) { return a.stream == tag.stream; });
  // Later copies raise the count and can turn delivered to true, never back. Source, destination,
  // interface and delay stay those of the first copy.
  if (known != it->arrived.end()) {
    ++known->received;
    known->delivered = known->delivered || arrival.delivered;
    return ProbeCount::Counted;
  }
  arrival.stream = tag.stream;
  arrival.delayMs = delay;
  arrival.received = 1;
  arrival.sent = tag.copies;
  it->arrived.push_back(std::move(arrival));
  return ProbeCount::Counted;
}

// An empty result means the stream was listened for; otherwise it is the reason why not. A
// recorded gap gives a more exact reason than the fallback texts, so it is tried first.
std::string ProbeHearing::notListened(const ProbeStream& stream) const {
  if (raw) return "";  // the raw socket sees every way at the card
  const ProbeSocket socket = stream.way == ProbeWay::Raw             ? ProbeSocket::Raw
                             : stream.way == ProbeWay::Ipv6Multicast ? ProbeSocket::Udp6
                                                                     : ProbeSocket::Udp4;
  const auto& ports = socket == ProbeSocket::Udp6 ? udp6 : udp4;
  // Raw has no port list and would fall through to udp4 above, so it must be kept out of this
  // test.
  if (socket != ProbeSocket::Raw && std::find(ports.begin(), ports.end(), stream.port) != ports.end()) return "";
  for (const auto& gap : gaps) {
    if (gap.socket == socket && (socket == ProbeSocket::Raw || gap.port == stream.port)) return gap.why;
  }
  return socket == ProbeSocket::Raw ? "未打开" : "不在 --ports 中";
}

std::vector<ProbeResult> ProbeTracker::results(const ProbeHearing& hearing) const {
  std::vector<ProbeResult> out;
  for (const auto& p : probes_) {
    ProbeResult r;
    r.id = p.id;
    // Walking the plan puts both lists in the sender's order, not in the order of arrival.
    for (const auto& s : p.plan) {
      auto hit = std::find_if(p.arrived.begin(), p.arrived.end(), [&](const ProbeArrival& a) { return a.stream == s; });
      if (hit != p.arrived.end()) {
        r.arrived.push_back(*hit);
      } else {
        r.missing.push_back({s, hearing.notListened(s)});
      }
    }
    r.uncounted = p.uncounted;
    r.conclusion = probeConclusion(r.arrived, r.missing);
    out.push_back(std::move(r));
  }
  return out;
}

namespace {

// Which way reaches this machine, and why the others do not, from what
// arrived and what did not arrive while something listened for it.
std::vector<std::string> pathFindings(const std::vector<ProbeArrival>& arrived, const std::vector<ProbeStream>& missing) {
  std::vector<std::string> parts;
  const bool limited = arrivedWay(arrived, ProbeWay::LimitedBroadcast);
  const bool directed = arrivedWay(arrived, ProbeWay::DirectedBroadcast);
  const bool unicast = arrivedWay(arrived, ProbeWay::Unicast);
  const std::string address = unicastAddress(arrived);
  // At most one of these branches speaks, from the way that needs least of the network to the one
  // that needs most. When limited broadcast arrives, nothing is said of the others here.
  if (limited) {
    parts.push_back("受限广播可以到达：发送方与本机在同一网段，直接发送广播即可");
  } else if (directed) {
    std::string s = "定向广播可以到达：路由器转发了发往本网段的广播，跨网段唤醒可用定向广播";
    if (sentWay(arrived, missing, ProbeWay::LimitedBroadcast)) s = "受限广播没有到达（它不会跨过路由器）；" + s;
    parts.push_back(s);
  } else if (unicast) {
    std::string s;
    // Directed broadcast did not arrive if this branch is reached, so sentWay is true just when it
    // was sent, listened for and lost.
    if (sentWay(arrived, missing, ProbeWay::DirectedBroadcast)) s = "定向广播被路由器丢弃；";
    s += "单播到 " + address +
         " 可以到达——跨网段唤醒请用单播，并在路由器上为本机设静态 ARP（本机睡眠后路由器的 ARP 条目会过期，单播就到不了）";
    parts.push_back(s);
  } else if ((arrivedWay(arrived, ProbeWay::Ipv6Multicast) || arrivedWay(arrived, ProbeWay::Raw)) &&
             std::any_of(missing.begin(), missing.end(), [](const ProbeStream& s) {
               return s.way != ProbeWay::Ipv6Multicast && s.way != ProbeWay::Raw;
             })) {
    parts.push_back("IPv4 的方式都没有到达，只有本地链路上的 IPv6 组播或原始以太网帧到达：发送方与本机在同一链路，"
                    "IPv4 被拦截（检查防火墙或发送方的地址设置）");
  }
  const auto [lost, reached] = portSplit(arrived, missing);
  // Needs both sides: a lost port says something about filtering only beside a port that got
  // through. With 7 lost and 9 reached, the advice is to send to 9.
  if (!lost.empty() && !reached.empty()) {
    parts.push_back("UDP " + portListText(lost, "、") + " 哪种方式都没有到达，而 " + portListText(reached, "、") +
                    " 可以：途中或本机的防火墙丢弃了该端口，请用端口 " + std::to_string(reached.front()) + " 发送");
  }
  // Ports that reached the card but no socket: a host firewall here, which
  // a sleeping card does not have.
  std::vector<std::uint16_t> undelivered;
  for (const auto& a : arrived) {
    if (a.stream.way == ProbeWay::Raw || a.delivered) continue;
    // One delivered UDP packet on the port, by whatever way, clears it. If unicast to 9 stopped at
    // the card but a broadcast to 9 was delivered, 9 is not listed.
    const bool someDelivered = std::any_of(arrived.begin(), arrived.end(), [&](const ProbeArrival& b) {
      return b.stream.port == a.stream.port && b.stream.way != ProbeWay::Raw && b.delivered;
    });
    if (!someDelivered && std::find(undelivered.begin(), undelivered.end(), a.stream.port) == undelivered.end()) {
      undelivered.push_back(a.stream.port);
    }
  }
  if (!undelivered.empty()) {
    parts.push_back("UDP " + portListText(undelivered, "、") +
                    " 到达了本机网卡，却没有交给程序（本机防火墙拦截，或目的地址不是本机的）：睡眠时网卡仍会被它唤醒，"
                    "但要在开机时验证请放行该端口");
  }
  if (sentWay(arrived, missing, ProbeWay::Raw) && !arrivedWay(arrived, ProbeWay::Raw)) {
    // The raw socket was open, so the frame did not come to this link.
    parts.push_back("原始以太网帧没有到达：它不跨过路由器，发送方与本机不在同一链路（或同一 VLAN）上");
  }
  return parts;
}

// The socket a stream needed, in words: "UDP 9", "IPv6 的 UDP 9", "原始帧".
std::string listenedOnText(const ProbeStream& s) {
  if (s.way == ProbeWay::Raw) return "原始帧";
  return (s.way == ProbeWay::Ipv6Multicast ? "IPv6 的 UDP " : "UDP ") + std::to_string(s.port);
}

}  // namespace

std::string probeConclusion(const std::vector<ProbeArrival>& arrived, const std::vector<ProbeMissing>& missing) {
  std::vector<ProbeStream> lost;
  for (const auto& m : missing) {
    // Only streams with an empty reason, those listened for, may serve as evidence about the path.
    if (m.notListened.empty()) lost.push_back(m.stream);
  }
  std::vector<std::string> parts = pathFindings(arrived, lost);
  // What nothing listened for proves nothing either way: said, never blamed on the path.
  std::vector<std::string> unheard;
  for (const auto& m : missing) {
    if (m.notListened.empty()) continue;
    const std::string label = listenedOnText(m.stream);
    // Several ways can share a socket: limited broadcast and unicast to port 9 both give "UDP 9",
    // which is mentioned once, with the first reason.
    if (std::find(unheard.begin(), unheard.end(), label) != unheard.end()) continue;
    unheard.push_back(label);
    parts.push_back((m.stream.way == ProbeWay::Raw ? "本机没有接收原始帧（" : "本机没有在 " + label + " 上监听（") +
                    escapeControls(m.notListened) + "），无法判断它能否到达");
  }
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += "；";
    out += p;
  }
  // Parts can be empty, for example when UDP streams were all listened for, none arrived and the
  // plan held no raw frame.
  return out.empty() ? "没有可用的结论" : out + "。";
}

// Fields for the unusual case are written just when they apply: reached_program and listened
// appear only as false, and not_counted only when it has entries. A reader must take their absence
// as the normal case.
std::string probeJSON(const ProbeResult& r) {
  std::string arrived = "[";
  for (const auto& a : r.arrived) {
    JsonLine one;
    one.text("way", probeWayWord(a.stream.way)).integer("port", a.stream.port).optText("source", a.source)
        .optText("destination", a.destination).optText("interface", a.interfaceName).integer("delay_ms", a.delayMs)
        .integer("received", a.received).integer("sent", a.sent);
    if (!a.delivered) one.boolean("reached_program", false);
    // A length above 1 means an entry already follows the opening bracket. The closing brackets
    // are added when the line is put together below.
    if (arrived.size() > 1) arrived += ",";
    arrived += one.str();
  }
  std::string missing = "[";
  for (const auto& m : r.missing) {
    JsonLine one;
    one.text("way", probeWayWord(m.stream.way)).integer("port", m.stream.port);
    if (!m.notListened.empty()) one.boolean("listened", false);
    if (missing.size() > 1) missing += ",";
    missing += one.str();
  }
  std::string uncounted = "[";
  for (const auto& u : r.uncounted) {
    JsonLine one;
    // The short word in why goes to JSON; probeText prints the sentence in text instead.
    one.text("way", probeWayWord(u.stream.way)).integer("port", u.stream.port).text("why", u.why);
    if (uncounted.size() > 1) uncounted += ",";
    uncounted += one.str();
  }
  JsonLine j;
  j.text("type", "probe").text("id", r.id).raw("arrived", arrived + "]").raw("missing", missing + "]");
  if (!r.uncounted.empty()) j.raw("not_counted", uncounted + "]");
  j.text("conclusion", r.conclusion);
  return j.str();
}

// One line per stream, then the conclusion. The count reads received/sent, so 2/3 means one of
// three copies is absent.
std::string probeText(const ProbeResult& r) {
  std::string text = "路径探测 " + r.id + ":\n";
  for (const auto& a : r.arrived) {
    text += "  到达    " + probeStreamLabel(a.stream) + "（" + std::to_string(a.received) + "/" +
            std::to_string(a.sent) + " 个），来自 " + escapeControls(a.source) + "，发往 " +
            escapeControls(a.destination) + "，网卡 " + escapeControls(a.interfaceName) + "，延迟 " +
            std::to_string(a.delayMs) + " 毫秒" + (a.delivered ? "" : "，到达网卡但未交给程序") + "\n";
  }
  for (const auto& m : r.missing) {
    // An empty reason separates a stream that was awaited and did not come from one nothing
    // listened for.
    text += m.notListened.empty() ? "  未到达  " + probeStreamLabel(m.stream) + "\n"
                                  : "  未监听  " + probeStreamLabel(m.stream) + "（" + escapeControls(m.notListened) + "）\n";
  }
  for (const auto& u : r.uncounted) {
    text += "  未计入  " + probeStreamLabel(u.stream) + "（" + escapeControls(u.text) + "）\n";
  }
  return text + "结论: " + r.conclusion + "\n";
}

}  // namespace netrouse
