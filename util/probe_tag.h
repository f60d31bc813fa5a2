// The tag of a path probe: one line of ASCII that netrouse-wake --probe
// puts before the magic packet in the same datagram or frame, so that the
// listener learns which way of sending brought it, while every card and
// every listener still finds a valid magic packet after it (the tag holds
// no 0xFF byte, so it never looks like the packet's sync).
//
//   NETROUSE-PROBE/2 id=0123456789abcdef way=unicast port=9 copy=1/3
//   sent=1797000000000 plan=limited-broadcast:9,7;directed-broadcast:9,7;unicast:9,7\n
//
// (one line). Each stream is sent several times: `copy` is this packet's
// number of how many, so that the listener tells a second copy from a
// repeat of the same one and says how many of how many arrived (version 1
// tags, without it, are one copy of one). `plan` lists every way and port
// the probe sent, so that the listener can name what did not arrive; raw
// frames have port 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace netrouse {

enum class ProbeWay { LimitedBroadcast, DirectedBroadcast, Unicast, Ipv6Multicast, Raw };
// "limited-broadcast", "directed-broadcast", "unicast", "ipv6-multicast", "raw"
std::string_view probeWayWord(ProbeWay way);
std::optional<ProbeWay> probeWayFromWord(std::string_view word);
// For a person, the same on both sides: "受限广播", "定向广播", "单播",
// "IPv6 组播", "原始帧".
std::string_view probeWayLabel(ProbeWay way);

struct ProbeStream {
  ProbeWay way = ProbeWay::Unicast;
  std::uint16_t port = 0;  // 0 for raw frames
  bool operator==(const ProbeStream&) const = default;
};

// "单播 端口 9"; a raw frame has no port: "原始帧".
std::string probeStreamLabel(const ProbeStream& stream);

// Copies of one stream a tag may count up to.
inline constexpr int kMaxProbeCopies = 16;

struct ProbeTag {
  std::string id;               // 16 lower-case hex digits
  ProbeStream stream;           // the way and port of this packet
  std::int64_t sentMs = 0;      // the sender's clock, ms since 1970
  std::vector<ProbeStream> plan;  // every stream of the probe, this one included
  int copy = 1;                 // this packet's number, 1..copies
  int copies = 1;               // how many of the stream were sent
};

// The line, ending in a line feed.
std::string encodeProbeTag(const ProbeTag& tag);

// The tag at the start of a payload; nothing when the payload does not
// start with one or it is malformed in any way (it came from the network:
// the line is bounded, every field checked).
std::optional<ProbeTag> decodeProbeTag(const std::vector<std::uint8_t>& payload);

}  // namespace netrouse
