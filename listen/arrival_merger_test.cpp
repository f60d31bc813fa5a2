#include "listen/arrival_merger.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

using Millis = ArrivalMerger::Millis;

Arrival datagram(bool rawCopy, const char* ifc = "eth0", std::uint16_t sourcePort = 40000) {
  Arrival a;
  a.transport = Arrival::Transport::Udp4;
  a.source = {192, 168, 50, 5};
  a.destination = {192, 168, 50, 255};
  a.sourcePort = sourcePort;
  a.port = 9;
  a.payload = {0xff, 0xff, 1, 2};
  a.interfaceName = ifc;
  a.rawCopy = rawCopy;
  if (rawCopy) {
    a.sourceMAC = {2, 0, 0, 0, 0x50, 5};
    a.destinationMAC = std::vector<std::uint8_t>(6, 0xff);
    a.etherType = 0x0800;
  }
  return a;
}

struct Outcome {
  int socket = 0, raw = 0, undelivered = 0;
};
Outcome tally(const std::vector<Arrival>& out) {
  Outcome o;
  for (const auto& a : out) {
    if (a.undelivered) {
      ++o.undelivered;
    } else if (a.rawCopy || a.transport == Arrival::Transport::Frame) {
      ++o.raw;
    } else {
      ++o.socket;
    }
  }
  return o;
}

// A raw copy and the socket's datagram are one arrival, in either order;
// a raw copy that no socket got is reported, once its second has passed,
// as undelivered.
TEST(ArrivalMerger, RawCopiesPairWithTheSocket) {
  ArrivalMerger m;
  // Raw first, then the socket, in one batch or the next.
  Outcome o = tally(m.feed({datagram(true), datagram(false)}, Millis(0)));
  EXPECT_EQ(o.socket, 1);
  EXPECT_EQ(o.raw + o.undelivered, 0);
  o = tally(m.feed({datagram(false)}, Millis(10)));
  EXPECT_EQ(o.socket, 1);
  o = tally(m.feed({datagram(true)}, Millis(20)));  // the copy of that one: already reported
  EXPECT_EQ(o.raw + o.undelivered + o.socket, 0);
  // A copy that no socket gets (firewall, stale address).
  o = tally(m.feed({datagram(true, "eth0", 40001)}, Millis(100)));
  EXPECT_EQ(o.raw + o.undelivered + o.socket, 0);  // held
  o = tally(m.feed({}, Millis(1099)));
  EXPECT_EQ(o.undelivered, 0);
  o = tally(m.feed({}, Millis(1100)));
  EXPECT_EQ(o.undelivered, 1);
  // Held at the end of the run: undelivered too.
  m.feed({datagram(true, "eth0", 40002)}, Millis(2000));
  EXPECT_EQ(tally(m.flush()).undelivered, 1);
  EXPECT_TRUE(m.flush().empty());
}

TEST(ArrivalMerger, RepeatsPairOneByOne) {
  ArrivalMerger m;
  // Two identical datagrams, one of which a firewall rule let through.
  m.feed({datagram(true), datagram(true), datagram(false)}, Millis(0));
  EXPECT_EQ(tally(m.flush()).undelivered, 1);
}

// One frame seen on a bridge's port and on the bridge is one arrival; the
// same frame on two cards that are not so related is two.
TEST(ArrivalMerger, BridgePortAndBridgeAreOne) {
  Arrival frame;
  frame.transport = Arrival::Transport::Frame;
  frame.etherType = 0x0842;
  frame.payload = {0xff, 1};
  frame.sourceMAC = {2, 0, 0, 0, 0x50, 5};
  frame.destinationMAC = std::vector<std::uint8_t>(6, 0xff);
  Arrival onPort = frame;
  onPort.interfaceName = "eth0";
  onPort.masterName = "br0";
  Arrival onBridge = frame;
  onBridge.interfaceName = "br0";
  Arrival onOther = frame;
  onOther.interfaceName = "eth1";
  ArrivalMerger m;
  EXPECT_EQ(m.feed({onPort, onBridge}, Millis(0)).size(), 1u);
  EXPECT_EQ(m.feed({onOther}, Millis(1)).size(), 1u);
  EXPECT_EQ(m.feed({onBridge}, Millis(500)).size(), 1u);  // a later frame is a new arrival
}

}  // namespace
}  // namespace netrouse
