// What one arrival proves: what it was, whom it was for, and whether it
// counts — a valid magic packet for this machine's card, received on that
// card, from another machine. Pure: the listener's words and counts are
// built on it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "listen/options.h"
#include "report/report.h"
#include "sys/clock.h"
#include "sys/listen.h"
#include "sys/netif.h"
#include "util/magic_packet.h"
#include "util/probe_tag.h"

namespace netrouse {

// One of this machine's interfaces, to tell whether a target MAC is ours
// and whether a destination is a broadcast address.
struct LocalInterface {
  std::string name;
  std::vector<std::uint8_t> mac;
  std::vector<std::uint8_t> permanentMac;  // empty where the system does not tell
  std::vector<AddressEntry> addresses;
};

// Why a valid magic packet was not counted: each leaves the path unproven.
// In the order the summary's JSON lists them.
enum class NotCounted {
  None,
  OtherMAC,      // not the --mac target
  NotLocalCard,  // without --mac: its target is none of this machine's cards
  SelfSent,      // sent by this machine itself: it crossed no network
  OtherCard,     // it arrived on another card than the one it targets
  OtherHost,     // a frame whose destination MAC is another host's
};
inline constexpr std::size_t kNotCountedKinds = 6;
const char* notCountedWord(NotCounted why);  // "other-mac", ...; "" for None
// "unexplained", "queue-full", "fragment"; "" for No.
const char* undeliveredWord(Arrival::Undelivered why);

// Where the packet was addressed: a broadcast, a group or one machine.
enum class AddressedTo { Unknown, Broadcast, Multicast, Unicast };
const char* addressedToWord(AddressedTo kind);  // "broadcast", ...; "" for Unknown
// Which address of the local card the target is.
enum class LocalMatch { None, Current, Permanent };
const char* localMatchWord(LocalMatch match);  // "current", "permanent"; "" for None
// "udp4", "udp6", "ethertype-0x0842".
const char* transportWord(Arrival::Transport transport);

// What one arrival was, as reported.
struct PacketRecord {
  TimePoint time;
  Arrival::Transport transport = Arrival::Transport::Udp4;
  std::string source;           // IP address; empty for a bare frame
  std::uint16_t sourcePort = 0;
  std::string sourceMAC;        // frames only
  std::string destination;      // IP address, or the MAC of a bare frame
  AddressedTo destinationKind = AddressedTo::Unknown;
  std::uint16_t port = 0;
  std::string interfaceName;
  std::optional<std::uint16_t> vlan, innerVlan;
  std::size_t length = 0;
  MagicPayload magic;
  std::optional<ProbeTag> probe;  // --probe: the tag before the packet
  std::string targetMAC;
  std::string localInterface;  // the interface whose MAC the target is
  LocalMatch localMatch = LocalMatch::None;
  // --raw: it reached the card, but no socket of ours got it (and why)
  Arrival::Undelivered undelivered = Arrival::Undelivered::No;
  std::string otherCard;       // the card it arrived on, when the target is another of ours
  NotCounted why = NotCounted::None;
  // A valid magic packet that proves the path.
  bool counted() const { return magic.verdict == MagicPayload::Verdict::Valid && why == NotCounted::None; }
};

// The current or factory address of one of this machine's cards.
bool ownMAC(const std::vector<std::uint8_t>& mac, const std::vector<LocalInterface>& local);

// What the arrival was and whether it counts, for the options and this
// machine's interfaces.
PacketRecord judgeArrival(const Arrival& arrival, TimePoint time, const ListenConfig& config,
                          const std::vector<LocalInterface>& local);

// Why it was not counted, in the words of a packet line; "" when it was.
std::string notCountedText(const PacketRecord& r);

}  // namespace netrouse
