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
    if (a.undelivered != Arrival::Undelivered::No) {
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

// A fragmented datagram: the packet socket sees its first fragment, the
// socket the whole datagram; they are one arrival in either order. A first
// fragment whose datagram never comes is said to be one.
TEST(ArrivalMerger, AFirstFragmentIsItsDatagram) {
  Arrival whole = datagram(false);
  whole.payload.assign(1500, 0xff);
  Arrival first = datagram(true);
  first.payload.assign(1472, 0xff);
  first.firstFragment = true;
  for (const bool rawFirst : {true, false}) {
    ArrivalMerger m;
    Outcome o = rawFirst ? tally(m.feed({first, whole}, Millis(0))) : tally(m.feed({whole, first}, Millis(0)));
    EXPECT_EQ(o.socket, 1) << rawFirst;
    EXPECT_TRUE(m.flush().empty()) << rawFirst;
  }
  ArrivalMerger m;
  m.feed({first}, Millis(0));
  const auto out = m.feed({}, Millis(1000));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].undelivered, Arrival::Undelivered::Fragment);
  // Another datagram from the same sender is not taken for it.
  Arrival other = whole;
  other.payload[0] = 0;
  m.feed({first}, Millis(2000));
  EXPECT_EQ(tally(m.feed({other}, Millis(2001))).socket, 1);
  EXPECT_EQ(tally(m.flush()).undelivered, 1);
}

// Fragments that never complete are held in bounded number: the oldest is
// given up, as a fragment, when the bound is reached.
TEST(ArrivalMerger, HeldFragmentsAreBounded) {
  ArrivalMerger m;
  std::size_t givenUp = 0;
  for (std::size_t i = 0; i < ArrivalMerger::kMaxHeldFragments + 10; ++i) {
    Arrival f = datagram(true, "eth0", static_cast<std::uint16_t>(1000 + i));
    f.firstFragment = true;
    givenUp += m.feed({f}, Millis(0)).size();
  }
  EXPECT_EQ(givenUp, 10u);
  EXPECT_EQ(m.flush().size(), ArrivalMerger::kMaxHeldFragments);
}

// Many identical copies within the hold: each pairs with one datagram, the
// rest are undelivered, and nothing is lost or counted twice.
TEST(ArrivalMerger, IdenticalCopiesPairOneForOne) {
  ArrivalMerger m;
  std::vector<Arrival> batch;
  for (int i = 0; i < 1000; ++i) batch.push_back(datagram(true));
  for (int i = 0; i < 600; ++i) batch.push_back(datagram(false));
  Outcome o = tally(m.feed(batch, Millis(0)));
  EXPECT_EQ(o.socket, 600);
  o = tally(m.feed({}, Millis(1000)));
  EXPECT_EQ(o.undelivered, 400);
  // Datagrams the socket got first wait for their copies the same way.
  batch.clear();
  for (int i = 0; i < 5; ++i) batch.push_back(datagram(false));
  for (int i = 0; i < 3; ++i) batch.push_back(datagram(true));
  o = tally(m.feed(batch, Millis(2000)));
  EXPECT_EQ(o.socket, 5);
  EXPECT_TRUE(m.flush().empty());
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
