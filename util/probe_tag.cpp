/*
 * Writes a probe tag as one line of text and reads such a line back from the start of a payload.
 * Both directions share one table of words for the ways of sending. Reading goes from a
 * length-limited line through its space-separated fields to typed values, and gives up at the
 * first thing that does not fit. Writing checks nothing, so a tag reads back only if its id, copy
 * numbers and plan keep the limits the reader enforces.
 */
#include "util/probe_tag.h"

#include <algorithm>
#include <charconv>

namespace netrouse {
namespace {

constexpr std::string_view kMagic = "NETROUSE-PROBE/2 ";
constexpr std::string_view kMagicOne = "NETROUSE-PROBE/1 ";  // read: one copy, no copy field
// Five ways of up to 64 ports each fit with room to spare.
constexpr std::size_t kMaxLine = 4096;
// Counts streams, not items: "unicast:9,7" uses two of them.
constexpr std::size_t kMaxPlan = 512;

struct WayWord {
  ProbeWay way;
  std::string_view word;
  std::string_view label;
};
// Each lookup scans this table. A way without a row here would be written as an empty word and
// label, and the reader could not recognise it.
constexpr WayWord kWays[] = {{ProbeWay::LimitedBroadcast, "limited-broadcast", "受限广播"},
                             {ProbeWay::DirectedBroadcast, "directed-broadcast", "定向广播"},
                             {ProbeWay::Unicast, "unicast", "单播"},
                             {ProbeWay::Ipv6Multicast, "ipv6-multicast", "IPv6 组播"},
                             {ProbeWay::Raw, "raw", "原始帧"}};

template <typename T>
std::optional<T> number(std::string_view text) {
  // For a signed type from_chars would take a minus sign, so the digit check comes first. Nineteen
  // digits are enough for the largest 64-bit signed value; a number too big for T, such as
  // 4294967296 in 32 unsigned bits, is reported by from_chars and gives nothing.
  T value{};
  if (text.empty() || text.size() > 19) return std::nullopt;
  if (text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint16_t> port(std::string_view text) {
  const auto v = number<std::uint32_t>(text);
  // Zero passes, because raw frames carry it as their port.
  if (!v || *v > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(*v);
}

bool validId(std::string_view id) {
  return id.size() == 16 && id.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// "way:9,7;way:0"
std::optional<std::vector<ProbeStream>> parsePlan(std::string_view text) {
  // "unicast:9,7;raw:0" becomes three streams in that order: unicast 9, unicast 7, raw 0. An empty
  // text gives an empty plan here; the decoder then rejects it, as the tag's own stream cannot be
  // found in it.
  std::vector<ProbeStream> plan;
  while (!text.empty()) {
    const auto semi = text.find(';');
    const std::string_view item = text.substr(0, semi);
    text = semi == std::string_view::npos ? std::string_view() : text.substr(semi + 1);
    if (semi != std::string_view::npos && text.empty()) return std::nullopt;  // "...;": an item left out
    const auto colon = item.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto way = probeWayFromWord(item.substr(0, colon));
    if (!way) return std::nullopt;
    std::string_view ports = item.substr(colon + 1);
    // The body runs at least once, so an item with nothing after its colon reaches the port check
    // with empty text and fails.
    do {
      const auto comma = ports.find(',');
      const auto p = port(ports.substr(0, comma));
      if (!p) return std::nullopt;
      if (plan.size() >= kMaxPlan) return std::nullopt;
      plan.push_back({*way, *p});
      ports = comma == std::string_view::npos ? std::string_view() : ports.substr(comma + 1);
      // After "9," nothing is left and the loop would end as if the list were complete; this
      // rejects the trailing comma.
      if (comma != std::string_view::npos && ports.empty()) return std::nullopt;
    } while (!ports.empty());
  }
  return plan;
}

}  // namespace

std::string_view probeWayWord(ProbeWay way) {
  for (const auto& w : kWays) {
    if (w.way == way) return w.word;
  }
  return "";
}

std::string_view probeWayLabel(ProbeWay way) {
  for (const auto& w : kWays) {
    if (w.way == way) return w.label;
  }
  return "";
}

std::string probeStreamLabel(const ProbeStream& stream) {
  std::string label(probeWayLabel(stream.way));
  if (stream.way != ProbeWay::Raw) label.append(" 端口 ").append(std::to_string(stream.port));
  return label;
}

std::optional<ProbeWay> probeWayFromWord(std::string_view word) {
  for (const auto& w : kWays) {
    if (w.word == word) return w.way;
  }
  return std::nullopt;
}

std::string encodeProbeTag(const ProbeTag& tag) {
  std::string line(kMagic);
  line.append("id=").append(tag.id);
  line.append(" way=").append(probeWayWord(tag.stream.way));
  line.append(" port=").append(std::to_string(tag.stream.port));
  line.append(" copy=").append(std::to_string(tag.copy)).append("/").append(std::to_string(tag.copies));
  line.append(" sent=").append(std::to_string(tag.sentMs));
  line.append(" plan=");
  // Consecutive streams of one way share an item: "unicast:9,7".
  for (std::size_t i = 0; i < tag.plan.size(); ++i) {
    // Only neighbours are compared, so the plan's order survives: unicast 9, raw 0, unicast 7 is
    // written "unicast:9;raw:0;unicast:7", with unicast named twice.
    const bool sameWay = i > 0 && tag.plan[i - 1].way == tag.plan[i].way;
    if (i > 0) line.append(sameWay ? "," : ";");
    if (!sameWay) line.append(probeWayWord(tag.plan[i].way)).append(":");
    line.append(std::to_string(tag.plan[i].port));
  }
  return line.append("\n");
}

std::optional<ProbeTag> decodeProbeTag(const std::vector<std::uint8_t>& payload) {
  // The search for the line feed stops after 4096 bytes, however long the payload is. What follows
  // the line feed, such as the magic packet, is not looked at.
  const std::size_t limit = std::min(payload.size(), kMaxLine);
  const auto newline = std::find(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(limit), '\n');
  if (newline == payload.begin() + static_cast<std::ptrdiff_t>(limit)) return std::nullopt;
  const std::string line(payload.begin(), newline);
  const bool one = line.compare(0, kMagicOne.size(), kMagicOne) == 0;
  // A line shorter than the magic compares unequal, so past this point the substr below starts
  // within the line.
  if (!one && line.compare(0, kMagic.size(), kMagic) != 0) return std::nullopt;
  ProbeTag tag;
  // A version 1 tag starts with its copy field counted as seen. It then passes the final check
  // with the default 1 of 1, and a copy field that does appear falls through to the rejecting
  // branch.
  bool haveId = false, haveWay = false, havePort = false, haveSent = false, havePlan = false, haveCopy = one;
  std::string_view rest = std::string_view(line).substr(kMagic.size());  // both magics have one length
  while (!rest.empty()) {
    const auto space = rest.find(' ');
    const std::string_view field = rest.substr(0, space);
    // With two spaces in a row the next field is empty, has no equals sign and is rejected.
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    const auto eq = field.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string_view key = field.substr(0, eq), value = field.substr(eq + 1);
    // Fields may come in any order, but a repeated key, an unknown key or a bad value ends in the
    // last branch and voids the whole tag. The conditions ask whether a value was parsed, not
    // whether it is nonzero, so port=0 and sent=0 are accepted.
    if (key == "id" && !haveId && validId(value)) {
      tag.id = std::string(value);
      haveId = true;
    } else if (key == "way" && !haveWay && probeWayFromWord(value)) {
      tag.stream.way = *probeWayFromWord(value);
      haveWay = true;
    } else if (key == "port" && !havePort && port(value)) {
      tag.stream.port = *port(value);
      havePort = true;
    } else if (key == "sent" && !haveSent && number<std::int64_t>(value)) {
      tag.sentMs = *number<std::int64_t>(value);
      haveSent = true;
    } else if (key == "copy" && !haveCopy) {
      const auto slash = value.find('/');
      if (slash == std::string_view::npos) return std::nullopt;
      const auto copy = number<int>(value.substr(0, slash)), copies = number<int>(value.substr(slash + 1));
      // Holds 1 <= copy <= copies <= 16: 2/3 passes, while 0/3, 4/3 and 1/17 fail.
      if (!copy || !copies || *copy < 1 || *copy > *copies || *copies > kMaxProbeCopies) return std::nullopt;
      tag.copy = *copy;
      tag.copies = *copies;
      haveCopy = true;
    } else if (key == "plan" && !havePlan) {
      auto plan = parsePlan(value);
      if (!plan) return std::nullopt;
      tag.plan = std::move(*plan);
      havePlan = true;
    } else {
      return std::nullopt;
    }
  }
  if (!(haveId && haveWay && havePort && haveSent && havePlan && haveCopy)) return std::nullopt;
  // A tag whose own stream is not in its plan contradicts itself.
  if (std::find(tag.plan.begin(), tag.plan.end(), tag.stream) == tag.plan.end()) return std::nullopt;
  return tag;
}

}  // namespace netrouse
