/*
 * Checks sendRounds without a network or a real clock. Each test builds streams, runs them through
 * an opener and a pause that share one Wire, and then reads the packets logged there or the
 * tallies. Time moves only when the pause is called, so the expected times are exact. Ports
 * identify streams, in the log as in the tables of failures.
 */
#include "wake/send_rounds.h"

#include <gtest/gtest.h>

#include <map>

namespace netrouse {
namespace {

using std::chrono::milliseconds;

// Channels that log each packet with the round's clock, and fail as told.
struct Wire {
  struct Packet {
    // Holds the port, which the tests keep distinct per stream.
    int stream;
    std::int64_t atMs;
    std::uint8_t first;  // the payload's first byte
  };
  std::vector<Packet> packets;
  std::int64_t nowMs = 0;
  std::map<int, ChannelError> openFails;  // by port
  std::map<int, int> sendFailsFrom;       // by port: the packet number from which sends fail
};

class WireChannel : public PacketChannel {
 public:
  WireChannel(Wire& wire, int port) : wire_(wire), port_(port) {}
  tl::expected<void, ChannelError> send(const std::vector<std::uint8_t>& payload) override {
    auto it = wire_.sendFailsFrom.find(port_);
    // With a limit of 1 the first send passes at count 0 and the next fails at 1. A failed send
    // does not raise the count, so the channel keeps failing from then on.
    if (it != wire_.sendFailsFrom.end() && sent_ >= it->second) {
      return tl::unexpected(ChannelError{ChannelError::Kind::Other, "Resource temporarily unavailable"});
    }
    ++sent_;
    wire_.packets.push_back({port_, wire_.nowMs, payload.at(0)});
    return {};
  }

 private:
  Wire& wire_;
  int port_;
  int sent_ = 0;
};

std::vector<WakeStream> streams(std::vector<std::pair<ChannelSpec::Kind, std::uint16_t>> kinds) {
  std::vector<WakeSend> out;
  for (auto [kind, port] : kinds) {
    WakeSend s;
    s.spec.kind = kind;
    s.spec.port = port;
    s.payloads = {{1, 2, 3}};
    out.push_back(s);
  }
  return unsentStreams(std::move(out));
}

std::vector<int> sent(const std::vector<WakeStream>& run) {
  std::vector<int> out;
  for (const auto& s : run) out.push_back(s.tally.sent);
  return out;
}

// Keeps a reference to the Wire, which has to outlive the opener.
ChannelOpener opener(Wire& wire) {
  return [&wire](const ChannelSpec& spec) -> tl::expected<std::unique_ptr<PacketChannel>, ChannelError> {
    if (auto it = wire.openFails.find(spec.port); it != wire.openFails.end()) return tl::unexpected(it->second);
    return std::make_unique<WireChannel>(wire, spec.port);
  };
}

RoundPause clockPause(Wire& wire, int stopAfter = 1000) {
  return [&wire, stopAfter, calls = 0](milliseconds ms) mutable {
    wire.nowMs += ms.count();
    // With stopAfter 2 the first pause returns true and the second false, so two rounds go out;
    // the clock moves on both calls.
    return ++calls < stopAfter;
  };
}

TEST(WakeSendRounds, RoundsAtTheInterval) {
  Wire wire;
  int firsts = 0;
  auto run = streams({{ChannelSpec::Kind::Udp4, 9}, {ChannelSpec::Kind::Udp6, 7}});
  sendRounds(run, 3, milliseconds(100), opener(wire), clockPause(wire), [&] { ++firsts; });
  EXPECT_EQ(sent(run), (std::vector<int>{3, 3}));
  EXPECT_EQ(firsts, 1);
  std::vector<std::pair<int, std::int64_t>> seen;
  for (const auto& p : wire.packets) seen.push_back({p.stream, p.atMs});
  // One packet per stream per round; the pause only between rounds.
  EXPECT_EQ(seen, (std::vector<std::pair<int, std::int64_t>>{{9, 0}, {7, 0}, {9, 100}, {7, 100}, {9, 200}, {7, 200}}));
}

TEST(WakeSendRounds, OneFailingStreamDoesNotStopTheOthers) {
  Wire wire;
  wire.openFails[7] = {ChannelError::Kind::Denied, "Operation not permitted"};
  wire.sendFailsFrom[8] = 1;  // the queue fills after the first packet
  auto run = streams({{ChannelSpec::Kind::Udp4, 9}, {ChannelSpec::Kind::Ethernet, 7}, {ChannelSpec::Kind::Udp4, 8}});
  sendRounds(run, 3, milliseconds(10), opener(wire), clockPause(wire));
  // The first stream sends all three, the second never opens, and the third sends one and then
  // fails.
  EXPECT_EQ(sent(run), (std::vector<int>{3, 0, 1}));
  EXPECT_EQ(run[0].tally.error, "");
  // Denied on an Ethernet stream gets the capability hint; the Other error of the UDP stream below
  // stays as it is.
  EXPECT_EQ(run[1].tally.error, "发送以太网帧需要 CAP_NET_RAW 权限（以 root 运行，或 setcap cap_net_raw+ep）: Operation not permitted");
  EXPECT_EQ(run[2].tally.error, "Resource temporarily unavailable");
}

TEST(WakeSendRounds, EachRoundItsPayloadTheLastRepeats) {
  Wire wire;
  auto run = streams({{ChannelSpec::Kind::Udp4, 9}});
  run[0].send.payloads = {{1}, {2}, {3}};
  // Five rounds over three payloads use indexes 0, 1, 2, 2, 2.
  sendRounds(run, 5, milliseconds(1), opener(wire), clockPause(wire));
  std::vector<int> firsts;
  for (const auto& p : wire.packets) firsts.push_back(p.first);
  EXPECT_EQ(firsts, (std::vector<int>{1, 2, 3, 3, 3}));
}

TEST(WakeSendRounds, InterruptStopsBetweenRounds) {
  Wire wire;
  int firsts = 0;
  auto run = streams({{ChannelSpec::Kind::Udp4, 9}});
  sendRounds(run, 5, milliseconds(100), opener(wire), clockPause(wire, 2), [&] { ++firsts; });
  EXPECT_EQ(sent(run), (std::vector<int>{2}));
  // Nothing went out: no first packet to time from.
  Wire none;
  none.openFails[9] = {ChannelError::Kind::Other, "Network is unreachable"};
  auto lost = streams({{ChannelSpec::Kind::Udp4, 9}});
  sendRounds(lost, 3, milliseconds(1), opener(none), clockPause(none), [&] { ++firsts; });
  // Still 1 from the first run: had the lost run reported a first packet, this would be 2.
  EXPECT_EQ(firsts, 1);
}

}  // namespace
}  // namespace netrouse
