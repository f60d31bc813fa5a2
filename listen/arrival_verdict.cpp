/*
 * Turns one received datagram or frame into a record that says what it was and, for a valid magic
 * packet that does not count, why. judgeArrival works in steps: it copies the plain facts, classes
 * the destination, parses the payload, matches the target MAC against the local interfaces and
 * then picks at most one reason. The reason has to come last, because it reads the verdict, the
 * matched interface and the other card that the earlier steps stored. The word functions turn the
 * enum values into fixed strings, and nothing is kept between calls.
 */
#include "listen/arrival_verdict.h"

#include <algorithm>

#include "util/address.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

// An empty address matches nothing, not even another empty one. Otherwise an arrival without a
// source MAC would match an interface whose permanentMac is empty.
bool sameBytes(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  return !a.empty() && a == b;
}

// The loopback range or an address of one of this machine's interfaces.
bool ownAddress(const std::vector<std::uint8_t>& source, const std::vector<LocalInterface>& local) {
  if (source.empty()) return false;
  const IPBytes ip(source.begin(), source.end());
  if (auto v4 = ipv4Form(ip)) {
    if ((*v4)[0] == 127) return true;
  } else if (ip.size() == 16 && std::all_of(ip.begin(), ip.end() - 1, [](std::uint8_t b) { return b == 0; }) &&
             ip.back() == 1) {
    return true;  // ::1
  }
  for (const auto& ifc : local) {
    for (const auto& e : ifc.addresses) {
      // Addresses without an IPv4 form give empty results, and two empty results compare equal.
      // The check that e.ip has such a form keeps unrelated IPv6 addresses from matching here.
      if (e.ip == source || (ipv4Form(e.ip) && ipv4Form(e.ip) == ipv4Form(ip))) return true;
    }
  }
  return false;
}

}  // namespace

bool ownMAC(const std::vector<std::uint8_t>& mac, const std::vector<LocalInterface>& local) {
  return std::any_of(local.begin(), local.end(), [&](const LocalInterface& ifc) {
    return sameBytes(mac, ifc.mac) || sameBytes(mac, ifc.permanentMac);
  });
}

std::string notCountedText(const PacketRecord& r) {
  switch (r.why) {
    case NotCounted::None: return "";
    case NotCounted::OtherMAC: return "不是 --mac 指定的目标";
    case NotCounted::NotLocalCard: return "不是发给本机网卡的";
    case NotCounted::SelfSent: return "是本机自己发出的（没有经过网络）";
    case NotCounted::OtherHost: return "帧的目的 MAC 是其他主机的（交换机泛洪）";
    case NotCounted::OtherCard: return "却是从网卡 " + escapeControls(r.otherCard) + " 收到的";
  }
  return "";
}

// The result is a string literal, so the caller has nothing to free. The return after the switch
// covers a value that is none of the enumerators; the word functions below work the same way.
const char* addressedToWord(AddressedTo kind) {
  switch (kind) {
    case AddressedTo::Unknown: return "";
    case AddressedTo::Broadcast: return "broadcast";
    case AddressedTo::Multicast: return "multicast";
    case AddressedTo::Unicast: return "unicast";
  }
  return "";
}

const char* localMatchWord(LocalMatch match) {
  switch (match) {
    case LocalMatch::None: return "";
    case LocalMatch::Current: return "current";
    case LocalMatch::Permanent: return "permanent";
  }
  return "";
}

const char* transportWord(Arrival::Transport transport) {
  switch (transport) {
    case Arrival::Transport::Udp4: return "udp4";
    case Arrival::Transport::Udp6: return "udp6";
    case Arrival::Transport::Frame: return "ethertype-0x0842";
  }
  return "";
}

const char* notCountedWord(NotCounted why) {
  switch (why) {
    case NotCounted::None: return "";
    case NotCounted::OtherMAC: return "other-mac";
    case NotCounted::NotLocalCard: return "not-local-card";
    case NotCounted::SelfSent: return "self-sent";
    case NotCounted::OtherCard: return "other-card";
    case NotCounted::OtherHost: return "other-host";
  }
  return "";
}

const char* undeliveredWord(Arrival::Undelivered why) {
  switch (why) {
    case Arrival::Undelivered::No: return "";
    case Arrival::Undelivered::Unexplained: return "unexplained";
    case Arrival::Undelivered::QueueFull: return "queue-full";
    case Arrival::Undelivered::Fragment: return "fragment";
  }
  return "";
}

PacketRecord judgeArrival(const Arrival& a, TimePoint time, const ListenConfig& config,
                          const std::vector<LocalInterface>& local) {
  PacketRecord r;
  r.time = time;
  r.length = a.payload.size();
  r.port = a.port;
  r.interfaceName = a.interfaceName;
  r.vlan = a.vlan;
  r.innerVlan = a.innerVlan;
  r.undelivered = a.undelivered;
  r.sourcePort = a.sourcePort;
  r.sourceMAC = hardwareAddrText(a.sourceMAC);
  if (a.transport == Arrival::Transport::Frame) {
    r.transport = Arrival::Transport::Frame;
    r.destination = hardwareAddrText(a.destinationMAC);
    // A destination that is not six bytes long leaves the kind at Unknown. All-ones is tested
    // before the group bit because 0xFF & 1 is 1 too, so a broadcast would otherwise be called a
    // multicast.
    if (a.destinationMAC.size() == 6) {
      const bool all = std::all_of(a.destinationMAC.begin(), a.destinationMAC.end(),
                                   [](std::uint8_t b) { return b == 0xFF; });
      r.destinationKind = all                        ? AddressedTo::Broadcast
                          : (a.destinationMAC[0] & 1) ? AddressedTo::Multicast
                                                      : AddressedTo::Unicast;
    }
  } else {
    r.transport = a.transport;
    if (!a.source.empty()) r.source = ipText(IPBytes(a.source.begin(), a.source.end()));
    if (!a.destination.empty()) {
      const IPBytes d(a.destination.begin(), a.destination.end());
      r.destination = ipText(d);
      if (auto v4 = ipv4Form(d)) {
        bool broadcast = *v4 == IPv4{255, 255, 255, 255};
        for (const auto& ifc : local) {
          for (const auto& e : ifc.addresses) {
            if (e.kind != AddressEntry::Kind::Prefixed) continue;
            if (auto b = ipv4Broadcast(e.ip, e.mask); b && *b == *v4 && *b != ipv4Form(e.ip)) {
              broadcast = true;
            }
          }
        }
        r.destinationKind = broadcast                               ? AddressedTo::Broadcast
                            : ((*v4)[0] >= 224 && (*v4)[0] <= 239) ? AddressedTo::Multicast
                                                                   : AddressedTo::Unicast;
      } else {
        // IPv6 has no broadcast; its multicast addresses start with the byte 0xFF.
        r.destinationKind = d.size() == 16 && d[0] == 0xFF ? AddressedTo::Multicast : AddressedTo::Unicast;
      }
    }
  }
  r.magic = parseMagicPayload(a.payload);
  if (config.probe) r.probe = decodeProbeTag(a.payload);
  // Every card whose address is the target, the first one named: a
  // bridge, a bond or a VLAN interface carries its card's address, so
  // arriving on any of them is arriving on that card.
  std::vector<std::string> targeted;
  if (r.magic.target) {
    const std::vector<std::uint8_t> t(r.magic.target->begin(), r.magic.target->end());
    r.targetMAC = hardwareAddrText(t);
    for (const auto& ifc : local) {
      // The current address is looked at first, so a card whose current and permanent addresses
      // are the same is reported as Current.
      const bool current = sameBytes(t, ifc.mac);
      if (!current && !sameBytes(t, ifc.permanentMac)) continue;
      if (targeted.empty()) {
        r.localInterface = ifc.name;
        r.localMatch = current ? LocalMatch::Current : LocalMatch::Permanent;
      }
      targeted.push_back(ifc.name);
    }
  }
  // A bare frame is judged by its source MAC, a datagram by its source IP address, even when a raw
  // copy of the datagram carries a MAC too.
  const bool selfSent =
      a.transport == Arrival::Transport::Frame ? ownMAC(a.sourceMAC, local) : ownAddress(a.source, local);
  // If eth0 and br0 both carry the target address, an arrival on br0 is found in the list and sets
  // nothing, while one on eth1 puts eth1 in otherCard. With no interface name there is nothing to
  // compare, so the arrival is not held against the packet.
  if (!targeted.empty() && !a.interfaceName.empty() &&
      std::find(targeted.begin(), targeted.end(), a.interfaceName) == targeted.end()) {
    r.otherCard = a.interfaceName;
  }
  // What this machine sent proves nothing whatever its target: said first.
  if (r.magic.verdict == MagicPayload::Verdict::Valid) {
    // The first reason that fits wins, so the order decides what is reported when several apply. A
    // payload that is not Valid keeps None here, which is why counted() tests the verdict as well.
    if (selfSent) {
      r.why = NotCounted::SelfSent;
    } else if (a.otherHost) {
      r.why = NotCounted::OtherHost;
    } else if (config.mac && !(r.magic.target && *r.magic.target == *config.mac)) {
      r.why = NotCounted::OtherMAC;
    } else if (!config.mac && r.localInterface.empty()) {
      // Only without --mac must the target belong to a local interface. With --mac a matching
      // target is enough, even one that no local interface has.
      r.why = NotCounted::NotLocalCard;
    } else if (!r.otherCard.empty()) {
      r.why = NotCounted::OtherCard;
    }
  }
  return r;
}

}  // namespace netrouse
