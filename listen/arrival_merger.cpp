#include "listen/arrival_merger.h"

#include <algorithm>

namespace netrouse {
namespace {

std::string bytes(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

// The datagram itself, whichever socket saw it: addresses, ports, payload.
std::string datagramKey(const Arrival& a) {
  const char family = a.transport == Arrival::Transport::Udp6 ? '6' : '4';
  return std::string(1, family) + "|" + bytes(a.source) + "|" + bytes(a.destination) + "|" +
         std::to_string(a.sourcePort) + "|" + std::to_string(a.port) + "|" + bytes(a.payload);
}

// A frame as the packet socket saw it on one interface.
std::string frameKey(const Arrival& a) {
  return datagramKey(a) + "|" + bytes(a.sourceMAC) + "|" + bytes(a.destinationMAC) + "|" +
         std::to_string(a.etherType);
}

constexpr std::chrono::milliseconds kBridgeWindow{100};

}  // namespace

bool ArrivalMerger::duplicateOfBridge(const Arrival& a, const std::string& key, Millis now) {
  while (!frames_.empty() && now - frames_.front().at > kBridgeWindow) frames_.pop_front();
  for (const auto& s : frames_) {
    if (s.key != key || s.interfaceName == a.interfaceName) continue;
    const bool related = (!a.masterName.empty() && a.masterName == s.interfaceName) ||
                         (!s.masterName.empty() && s.masterName == a.interfaceName);
    if (related) return true;
  }
  frames_.push_back({now, key, a.interfaceName, a.masterName});
  return false;
}

void ArrivalMerger::expire(Millis now, std::vector<Arrival>& out) {
  while (!pending_.empty() && now - pending_.front().at >= hold_) {
    Arrival a = std::move(pending_.front().arrival);
    a.undelivered = true;
    out.push_back(std::move(a));
    pending_.pop_front();
  }
  while (!delivered_.empty() && now - delivered_.front().at >= hold_) delivered_.pop_front();
}

std::vector<Arrival> ArrivalMerger::feed(std::vector<Arrival> arrivals, Millis now) {
  std::vector<Arrival> out;
  expire(now, out);
  for (Arrival& a : arrivals) {
    const bool raw = a.transport == Arrival::Transport::Frame || a.rawCopy;
    if (raw && duplicateOfBridge(a, frameKey(a), now)) continue;
    if (!a.rawCopy) {
      if (a.transport != Arrival::Transport::Frame) {
        // A socket's datagram: it stands for the raw copy seen before it,
        // or the one still to come.
        const std::string key = datagramKey(a);
        auto held = std::find_if(pending_.begin(), pending_.end(), [&](const Held& h) { return h.key == key; });
        if (held != pending_.end()) {
          pending_.erase(held);
        } else {
          delivered_.push_back({now, key});
        }
      }
      out.push_back(std::move(a));
      continue;
    }
    const std::string key = datagramKey(a);
    auto got = std::find_if(delivered_.begin(), delivered_.end(), [&](const Delivered& d) { return d.key == key; });
    if (got != delivered_.end()) {
      delivered_.erase(got);  // the socket reported it already
      continue;
    }
    pending_.push_back({now, key, std::move(a)});
  }
  return out;
}

std::vector<Arrival> ArrivalMerger::flush() {
  std::vector<Arrival> out;
  for (auto& h : pending_) {
    h.arrival.undelivered = true;
    out.push_back(std::move(h.arrival));
  }
  pending_.clear();
  return out;
}

}  // namespace netrouse
