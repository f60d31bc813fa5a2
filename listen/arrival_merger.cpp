/*
 * Pairs raw copies of datagrams with the sockets' datagrams by key, whichever of the two comes
 * first. A feed starts by expiring what has waited out the hold, then drops bridge duplicates
 * among the raw arrivals, and either holds a raw copy or passes the arrival on at once. The
 * pending and delivered queues keep time order for expiry while a tally beside each counts entries
 * per key, so queue and tally must change together. Fragments have no tally but a paired flag.
 * Times fed in must not go backwards, because expiry looks only at the front of a queue.
 */
#include "listen/arrival_merger.h"

#include <algorithm>

namespace netrouse {
namespace {

std::string bytes(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

// The datagram itself, whichever socket saw it: addresses, ports, then the
// payload last, so that a first fragment's key is a prefix of the whole
// datagram's.
std::string datagramKey(const Arrival& a) {
  const char family = a.transport == Arrival::Transport::Udp6 ? '6' : '4';
  // Each address is preceded by its size because its raw bytes may themselves contain the
  // separator.
  return std::string(1, family) + "|" + std::to_string(a.source.size()) + bytes(a.source) + "|" +
         std::to_string(a.destination.size()) + bytes(a.destination) + "|" + std::to_string(a.sourcePort) + "|" +
         std::to_string(a.port) + "|" + bytes(a.payload);
}

// A frame as the packet socket saw it on one interface.
std::string frameKey(const Arrival& a) {
  return bytes(a.sourceMAC) + "|" + bytes(a.destinationMAC) + "|" + std::to_string(a.etherType) + "|" +
         datagramKey(a);
}

constexpr std::chrono::milliseconds kBridgeWindow{100};

}  // namespace

bool ArrivalMerger::duplicateOfBridge(const Arrival& a, std::string key, Millis now) {
  // A frame exactly 100 ms old still counts; at 101 ms it goes. Every queued frame has its count
  // in the index, so these lookups cannot miss.
  while (!frames_.empty() && now - frames_.front().at > kBridgeWindow) {
    const Seen& old = frames_.front();
    auto seen = frameIndex_.find(old.key);
    auto on = seen->second.find(old.interfaceName);
    if (--on->second.count == 0) seen->second.erase(on);
    if (seen->second.empty()) frameIndex_.erase(seen);
    frames_.pop_front();
  }
  auto& interfaces = frameIndex_[key];
  for (const auto& [name, on] : interfaces) {
    if (name == a.interfaceName) continue;
    // A port matches its bridge in either order, such as eth0 with master br0 after br0 itself.
    // Two ports of one bridge do not match each other.
    const bool related =
        (!a.masterName.empty() && a.masterName == name) || (!on.masterName.empty() && on.masterName == a.interfaceName);
    if (related) return true;
  }
  SeenOn& on = interfaces[a.interfaceName];
  ++on.count;
  on.masterName = a.masterName;
  frames_.push_back({now, std::move(key), a.interfaceName, a.masterName});
  return false;
}

void ArrivalMerger::expire(Millis now, std::vector<Arrival>& out) {
  while (!pending_.empty() && now - pending_.front().at >= hold_) {
    Held& h = pending_.front();
    // With two copies held and one paired, live is 1 and total 2: the first to expire is dropped
    // as paired, the second, now 1 of 1, is reported.
    auto tally = pendingTally_.find(h.key);
    // The oldest of its key: paired when fewer are live than held.
    if (tally->second.live == tally->second.total) {
      h.arrival.undelivered = Arrival::Undelivered::Unexplained;
      out.push_back(std::move(h.arrival));
      --tally->second.live;
    }
    if (--tally->second.total == 0) pendingTally_.erase(tally);
    pending_.pop_front();
  }
  while (!fragments_.empty() && now - fragments_.front().at >= hold_) giveUpOldestFragment(out);
  // These were reported on arrival, so expiry only ends their chance to absorb a raw copy.
  while (!delivered_.empty() && now - delivered_.front().at >= hold_) {
    auto tally = deliveredTally_.find(delivered_.front().key);
    if (tally->second.live == tally->second.total) --tally->second.live;
    if (--tally->second.total == 0) deliveredTally_.erase(tally);
    delivered_.pop_front();
  }
}

void ArrivalMerger::giveUpOldestFragment(std::vector<Arrival>& out) {
  HeldFragment& f = fragments_.front();
  if (!f.paired) {
    f.arrival.undelivered = Arrival::Undelivered::Fragment;
    out.push_back(std::move(f.arrival));
  }
  fragments_.pop_front();
}

// A socket's datagram: it stands for the raw copy (or first fragment) seen
// before it, or the one still to come.
void ArrivalMerger::onSocketDatagram(const std::string& key, Millis now) {
  if (auto held = pendingTally_.find(key); held != pendingTally_.end() && held->second.live > 0) {
    --held->second.live;
    return;
  }
  for (auto& f : fragments_) {
    if (!f.paired && key.size() > f.key.size() && key.compare(0, f.key.size(), f.key) == 0) {
      f.paired = true;
      return;
    }
  }
  delivered_.push_back({now, key});
  Tally& t = deliveredTally_[key];
  ++t.total;
  ++t.live;
}

// A delivered datagram whose key starts with `prefix`, not yet paired.
bool ArrivalMerger::takeDeliveredWithPrefix(const std::string& prefix) {
  int looked = 0;
  // The map is ordered, so keys sharing the prefix follow each other from here. The walk stops
  // after 64 keys, counting those with nothing live.
  for (auto it = deliveredTally_.lower_bound(prefix);
       it != deliveredTally_.end() && it->first.compare(0, prefix.size(), prefix) == 0 && looked < 64;
       ++it, ++looked) {
    if (it->second.live > 0) {
      --it->second.live;
      return true;
    }
  }
  return false;
}

void ArrivalMerger::onRawCopy(Arrival a, std::string key, Millis now, std::vector<Arrival>& out) {
  if (a.firstFragment) {
    if (takeDeliveredWithPrefix(key)) return;
    // The oldest makes room even if it is paired, in which case it leaves unreported.
    if (fragments_.size() >= kMaxHeldFragments) giveUpOldestFragment(out);
    fragments_.push_back({now, std::move(key), std::move(a)});
    return;
  }
  if (auto got = deliveredTally_.find(key); got != deliveredTally_.end() && got->second.live > 0) {
    --got->second.live;  // the socket reported it already
    return;
  }
  Tally& t = pendingTally_[key];
  ++t.total;
  ++t.live;
  pending_.push_back({now, std::move(key), std::move(a)});
}

std::vector<Arrival> ArrivalMerger::feed(std::vector<Arrival> arrivals, Millis now) {
  std::vector<Arrival> out;
  expire(now, out);
  for (Arrival& a : arrivals) {
    const bool raw = a.transport == Arrival::Transport::Frame || a.rawCopy;
    if (raw && duplicateOfBridge(a, frameKey(a), now)) continue;
    if (a.rawCopy) {
      // Built before the call because argument order is unspecified: the key could otherwise be
      // read from a moved-from arrival.
      std::string key = datagramKey(a);
      onRawCopy(std::move(a), std::move(key), now, out);
      continue;
    }
    if (a.transport != Arrival::Transport::Frame) onSocketDatagram(datagramKey(a), now);
    out.push_back(std::move(a));
  }
  return out;
}

std::vector<Arrival> ArrivalMerger::flush() {
  std::vector<Arrival> out;
  // The largest time makes everything held look overdue; it relies on stored times not being
  // negative, or the subtraction would overflow.
  expire(Millis::max(), out);
  return out;
}

}  // namespace netrouse
