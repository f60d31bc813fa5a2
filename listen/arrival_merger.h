// What the packet socket saw, set against what the UDP sockets got: a raw
// copy of a datagram to one of our ports is the same arrival as the
// socket's (reported once, by the socket); a raw copy that no socket got
// within a second reached the card but not the program (a host firewall,
// an address that is not this machine's). A first fragment is the same
// arrival as the whole datagram the socket gets. One frame seen on a
// bridge's port and on the bridge itself is one arrival. Pure: fed
// arrivals and the time, it hands back what to report. Every lookup is by
// key, so a flood costs the same per packet as a trickle.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "sys/listen.h"

namespace netrouse {

class ArrivalMerger {
 public:
  using Millis = std::chrono::milliseconds;
  explicit ArrivalMerger(Millis hold = Millis(1000)) : hold_(hold) {}

  // The arrivals to report now, in order: socket datagrams and frames at
  // once; raw copies that no socket got once `hold` has passed (marked
  // Undelivered::Unexplained, or Fragment for a first fragment).
  std::vector<Arrival> feed(std::vector<Arrival> arrivals, Millis now);
  // At the end of the run: every raw copy still held was not delivered.
  std::vector<Arrival> flush();

  // Held first fragments at most; beyond it the oldest is given up as
  // undelivered (a stream of fragments that never complete stays bounded).
  static constexpr std::size_t kMaxHeldFragments = 256;

 private:
  // Entries of one key within the window, oldest first: `live` of the
  // `total` are not yet paired (pairing always takes the oldest).
  struct Tally {
    std::size_t total = 0, live = 0;
  };
  struct Held {
    Millis at;
    std::string key;
    Arrival arrival;
  };
  struct Delivered {
    Millis at;
    std::string key;
  };
  struct HeldFragment {
    Millis at;
    std::string key;  // the datagram's key up to the part the fragment holds
    Arrival arrival;
    bool paired = false;
  };
  struct Seen {
    Millis at;
    std::string key;
    std::string interfaceName, masterName;
  };
  bool duplicateOfBridge(const Arrival& a, std::string key, Millis now);
  void expire(Millis now, std::vector<Arrival>& out);
  void onSocketDatagram(const std::string& key, Millis now);
  void onRawCopy(Arrival a, std::string key, Millis now, std::vector<Arrival>& out);
  bool takeDeliveredWithPrefix(const std::string& prefix);
  void giveUpOldestFragment(std::vector<Arrival>& out);

  Millis hold_;
  std::deque<Held> pending_;  // raw copies waiting for the socket's datagram
  std::unordered_map<std::string, Tally> pendingTally_;
  std::deque<Delivered> delivered_;  // socket datagrams waiting for their raw copy
  std::map<std::string, Tally> deliveredTally_;  // ordered: a first fragment's key is a prefix
  std::deque<HeldFragment> fragments_;  // first fragments waiting for their datagram
  std::deque<Seen> frames_;             // frames and raw copies, for the bridge check
  struct SeenOn {
    std::size_t count = 0;
    std::string masterName;
  };
  // Per frame key, the interfaces it was seen on within the window.
  std::unordered_map<std::string, std::map<std::string, SeenOn>> frameIndex_;
};

}  // namespace netrouse
