/*
 * Turns a relay's JSON answer back into a WakeRun, refusing the whole answer when one part does
 * not fit. The plain members are read first, then the sent list is rebuilt stream by stream, then
 * come the notes, the address and the sighting. Last, wakeResult is applied to the rebuilt run and
 * must agree with the stated result, so the run has to be complete by then.
 */
#include "wake/relay_reply.h"

#include <limits>

#include "util/json_parse.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

// A missing member reads as its default; one of another kind fails.
template <class T>
bool member(const Json& doc, const char* key, T& out) {
  const auto it = doc.find(key);
  if (it == doc.end()) return true;
  if constexpr (std::is_same_v<T, std::string>) {
    if (!it->is_string()) return false;
    out = it->template get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) return false;
    out = it->template get<bool>();
  } else {
    if (!it->is_number_integer()) return false;
    const auto n = it->template get<std::int64_t>();
    // Negative numbers are refused for every integer member, which lets a caller use -1 as a
    // default that means absent, as timeToWake does. The upper bound keeps the cast from changing
    // the value: 70000 for a uint16_t port fails instead of becoming 4464.
    if (n < 0 || n > std::numeric_limits<T>::max()) return false;
    out = static_cast<T>(n);
  }
  return true;
}

// Searches by destinationKindWord, so no second table of words has to be kept in step. A kind
// missing from this list is not recognised, and streamOf then refuses the stream.
std::optional<DestinationKind> kindNamed(std::string_view word) {
  for (auto k : {DestinationKind::SubnetBroadcast, DestinationKind::LimitedBroadcast, DestinationKind::Unicast,
                 DestinationKind::DirectedBroadcast, DestinationKind::Given, DestinationKind::AllNodes,
                 DestinationKind::EthernetBroadcast}) {
    if (destinationKindWord(k) == word) return k;
  }
  return std::nullopt;
}

std::optional<SeenBy> seenNamed(std::string_view word) {
  for (auto by : {SeenBy::Neighbor, SeenBy::Icmp, SeenBy::Tcp}) {
    if (seenByWord(by) == word) return by;
  }
  return std::nullopt;
}

std::optional<WakeResult> resultNamed(std::string_view word) {
  for (auto r : {WakeResult::Sent, WakeResult::Woke, WakeResult::AlreadyAwake, WakeResult::NoAnswer,
                 WakeResult::NotSent}) {
    if (wakeResultWord(r) == word) return r;
  }
  return std::nullopt;
}

tl::expected<WakeStream, std::string> streamOf(const Json& s) {
  const auto bad = [](const std::string& what) { return tl::unexpected("sent 中的一项" + what); };
  if (!s.is_object()) return bad("不是对象");
  std::string target, interfaceName, source, destination, way, error;
  std::uint16_t port = 0, etherType = 0;
  int count = 0;
  std::uint32_t bytes = 0;
  // The limit on bytes matters because a buffer of that size is allocated below, from a number the
  // relay chose.
  if (!member(s, "target", target) || !member(s, "interface", interfaceName) || !member(s, "source", source) ||
      !member(s, "destination", destination) || !member(s, "way", way) || !member(s, "port", port) ||
      !member(s, "ethertype", etherType) || !member(s, "count", count) || !member(s, "bytes", bytes) ||
      !member(s, "error", error) || bytes > 4096) {
    return bad("的成员类型不对");
  }
  WakeSend send;
  const auto mac = macBytes(target);
  const auto kind = kindNamed(way);
  if (!mac || !kind) return bad("的 target 或 way 无法识别");
  send.target = *mac;
  // The relay's words reach a terminal: no control character of theirs does.
  send.interfaceName = escapeControls(cutToWidth(interfaceName, 64));
  send.kind = *kind;
  // The presence of ethertype, not its value, marks a raw frame. Its destination is then left
  // unparsed, since destinationText writes a hardware address for such a send, not an IP address.
  if (s.contains("ethertype")) {
    send.spec.kind = ChannelSpec::Kind::Ethernet;
    send.spec.etherType = etherType;
  } else {
    const auto to = parseIP(destination);
    if (!to) return bad("的 destination 不是地址");
    // Sixteen bytes mean IPv6, otherwise IPv4, whose four bytes fill the front of the address
    // array, where destinationText looks for them.
    send.spec.kind = to->size() == 16 ? ChannelSpec::Kind::Udp6 : ChannelSpec::Kind::Udp4;
    std::copy(to->begin(), to->end(), send.spec.address.begin());
    send.spec.port = port;
  }
  if (!source.empty()) {
    const auto from = parseIPv4Text(source);
    if (!from) return bad("的 source 不是 IPv4 地址");
    send.spec.source = *from;
  }
  // Only its size is shown: the bytes themselves stayed on the relay.
  send.payloads = {std::vector<std::uint8_t>(bytes, 0)};
  return WakeStream{send, SendTally{count, escapeControls(cutToWidth(error, 300))}};
}

}  // namespace

tl::expected<RelayReply, std::string> readRelayReply(std::string_view json) {
  const auto parsed = parseJSON(json);
  if (!parsed) return tl::unexpected("中继的回答不是 JSON：" + parsed.error());
  const Json& doc = *parsed;
  if (!doc.is_object()) return tl::unexpected(std::string("中继的回答不是 JSON 对象"));
  RelayReply reply;
  WakeRun& run = reply.run;
  std::string result, seenBy;
  std::uint16_t tcpPort = 0;
  // -1 stands for absent: member() refuses negative numbers, so the relay cannot send it itself.
  std::int64_t timeToWake = -1;
  if (!member(doc, "target", reply.target) || !member(doc, "address", reply.address) ||
      !member(doc, "rounds", run.count) || !member(doc, "interval_ms", run.intervalMs) ||
      !member(doc, "wait_seconds", run.waitSeconds) || !member(doc, "result", result) ||
      !member(doc, "seen_by", seenBy) || !member(doc, "tcp_port", tcpPort) ||
      !member(doc, "time_to_wake_ms", timeToWake) || !member(doc, "error", reply.error) ||
      !member(doc, "interrupted", run.interrupted)) {
    return tl::unexpected(std::string("中继的回答中有成员的类型不对"));
  }
  const auto said = resultNamed(result);
  if (!said) return tl::unexpected("中继的回答中没有可识别的 result：" + result);
  const auto sent = doc.find("sent");
  if (sent == doc.end() || !sent->is_array()) return tl::unexpected(std::string("中继的回答中没有 sent 列表"));
  for (const auto& s : *sent) {
    auto stream = streamOf(s);
    if (!stream) return tl::unexpected("中继的回答中 " + stream.error());
    run.streams.push_back(std::move(*stream));
  }
  if (const auto notes = doc.find("notes"); notes != doc.end()) {
    if (!notes->is_array()) return tl::unexpected(std::string("中继的回答中 notes 不是列表"));
    for (const auto& n : *notes) {
      if (!n.is_string()) return tl::unexpected(std::string("中继的回答中 notes 不是文字"));
      run.notes.push_back(escapeControls(cutToWidth(n.get<std::string>(), 300)));
    }
  }
  reply.error = escapeControls(cutToWidth(reply.error, 300));
  // The address may be empty here but must be valid if given; the results that imply watching make
  // it mandatory below.
  if (!reply.address.empty() && !parseIPv4Text(reply.address)) {
    return tl::unexpected(std::string("中继的回答中 address 不是 IPv4 地址"));
  }
  const bool watched = *said == WakeResult::Woke || *said == WakeResult::NoAnswer || *said == WakeResult::AlreadyAwake;
  if (watched) {
    const auto ip = parseIPv4Text(reply.address);
    if (!ip) return tl::unexpected(std::string("中继的回答说观察了目标，却没有它的地址"));
    run.watched = *ip;
  }
  if (!seenBy.empty()) {
    const auto by = seenNamed(seenBy);
    if (!by) return tl::unexpected("中继的回答中 seen_by 无法识别：" + seenBy);
    // An AlreadyAwake answer without a time still has -1 here, which becomes 0.
    const Sighting seen{*by, tcpPort, std::max<std::int64_t>(timeToWake, 0)};
    // The sighting goes to before when the target was up already. Otherwise it goes to seen, and
    // only with a time: a Woke answer with 8000 ms fills run.seen, while one lacking the time
    // leaves it empty for the final check to judge.
    if (*said == WakeResult::AlreadyAwake) {
      run.before = seen;
    } else if (timeToWake >= 0) {
      run.seen = seen;
    }
  }
  // The verdict is ours as much as the relay's: the same rule over the
  // members it sent must come to the same result.
  if (wakeResult(run) != *said) {
    return tl::unexpected("中继的回答自相矛盾：result 为 " + result + "，而它的其余成员说 " +
                          std::string(wakeResultWord(wakeResult(run))));
  }
  return reply;
}

}  // namespace netrouse
