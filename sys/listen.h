// Receiving what might be magic packets: UDP on chosen ports, IPv4 and
// IPv6, with the destination address and receiving interface of each
// datagram; and on Linux raw Ethernet frames from every interface.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace netrouse {

struct Arrival {
  enum class Transport { Udp4, Udp6, Frame };
  Transport transport = Transport::Udp4;
  std::vector<std::uint8_t> payload;         // the UDP payload, or the frame after its headers
  std::vector<std::uint8_t> source;          // IP address, 4 or 16 bytes; empty for a bare frame
  std::vector<std::uint8_t> destination;     // likewise
  std::uint16_t sourcePort = 0;
  std::uint16_t port = 0;                    // destination port; 0 for a bare frame
  std::uint16_t etherType = 0;               // frames only: 0x0842, or that of the IP packet
  std::vector<std::uint8_t> sourceMAC;       // frames only
  std::vector<std::uint8_t> destinationMAC;  // frames only
  std::optional<std::uint16_t> vlan;         // 802.1Q ID (the outer one), when the frame carried one
  std::optional<std::uint16_t> innerVlan;    // the inner ID of a QinQ frame
  unsigned interfaceIndex = 0;
  std::string interfaceName;                 // empty when the system did not say
  // Raw frames only: the copy of a UDP datagram to one of the ports a
  // socket listens on (the socket may or may not get it too); the frame's
  // destination MAC is another host's; the bridge or bond the receiving
  // interface belongs to, if any.
  bool rawCopy = false;
  bool otherHost = false;
  std::string masterName;
  // Raw frames only: the first fragment of a fragmented datagram; its
  // payload is the part this fragment carries (later fragments are not
  // reported: they carry no UDP header).
  bool firstFragment = false;
  // Set by the listener: a raw copy that no socket of ours received, and
  // why where that is known.
  enum class Undelivered {
    No,
    Unexplained,  // a host firewall, or an address that is not this machine's
    QueueFull,    // the socket's receive queue overflowed: the kernel dropped it
    Fragment,     // only its first fragment was seen; no whole datagram came
  };
  Undelivered undelivered = Undelivered::No;
};

// What the kernel dropped because a receive queue was full: datagrams at
// the UDP sockets, frames at the packet socket (a frame of a datagram the
// UDP socket got still counts there; the two are never added together).
struct DropCounts {
  std::uint64_t datagrams = 0;
  std::uint64_t frames = 0;
};

// A socket that could not be opened, and why.
struct ListenProblem {
  enum class Kind { InUse, Permission, Unsupported, Other };
  std::string socket;  // "udp4 9", "udp6 7", "raw"
  std::uint16_t port = 0;
  Kind kind = Kind::Other;
  std::string text;  // the system's message
  bool v6 = false;   // an IPv6 socket
};

class PacketSource {
 public:
  virtual ~PacketSource() = default;
  // What arrived within the wait (less when interrupted); may be nothing.
  virtual std::vector<Arrival> receive(std::chrono::milliseconds wait) = 0;
  // What the kernel dropped since the start because a receive queue was
  // full (Linux: SO_MEMINFO, SO_RXQ_OVFL); nothing where the system does
  // not say.
  virtual std::optional<DropCounts> dropped() const { return std::nullopt; }
};

struct OpenedSource {
  std::unique_ptr<PacketSource> source;  // null when nothing could be opened
  std::vector<std::string> listening;    // "udp4 9", "udp6 9", "raw", ...
  std::vector<ListenProblem> problems;
};

// Opens UDP sockets for IPv4 and IPv6 on each port (broadcasts received),
// and with `raw` a packet socket on all interfaces (Linux; needs
// CAP_NET_RAW). What cannot be opened is a problem, not the end: the rest
// is listened on. Raw frames of the UDP ports listened on come as raw
// copies (rawCopy) for the caller to pair with what the sockets got; frames
// this machine sends are not received.
OpenedSource openPacketSource(const std::vector<std::uint16_t>& ports, bool raw);

// True where --raw cannot work at all (Windows: no packet sockets without
// a capture driver).
extern const bool kRawFramesRefused;

// The process holding a UDP port of the given family, as "name (PID n)",
// when the system tells; never this process itself (which may hold the
// port in the other family).
std::optional<std::string> udpPortOwner(std::uint16_t port, bool v6);

}  // namespace netrouse
