// What the packet socket saw, set against what the UDP sockets got: a raw
// copy of a datagram to one of our ports is the same arrival as the
// socket's (reported once, by the socket); a raw copy that no socket got
// within a second reached the card but not the program (a host firewall,
// an address that is not this machine's). One frame seen on a bridge's
// port and on the bridge itself is one arrival. Pure: fed arrivals and the
// time, it hands back what to report.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sys/listen.h"

namespace netrouse {

class ArrivalMerger {
 public:
  using Millis = std::chrono::milliseconds;
  explicit ArrivalMerger(Millis hold = Millis(1000)) : hold_(hold) {}

  // The arrivals to report now, in order: socket datagrams and frames at
  // once; raw copies that no socket got once `hold` has passed.
  std::vector<Arrival> feed(std::vector<Arrival> arrivals, Millis now);
  // At the end of the run: every raw copy still held was not delivered.
  std::vector<Arrival> flush();

 private:
  struct Held {
    Millis at;
    std::string key;
    Arrival arrival;
  };
  struct Delivered {
    Millis at;
    std::string key;
  };
  struct Seen {
    Millis at;
    std::string key;
    std::string interfaceName, masterName;
  };
  bool duplicateOfBridge(const Arrival& a, const std::string& key, Millis now);
  void expire(Millis now, std::vector<Arrival>& out);

  Millis hold_;
  std::deque<Held> pending_;             // raw copies waiting for the socket's datagram
  std::deque<Delivered> delivered_;      // socket datagrams waiting for their raw copy
  std::deque<Seen> frames_;              // frames and raw copies, for the bridge check
};

}  // namespace netrouse
