/*
 * Drives sendRounds with channels in memory and a clock that only the pause moves, so times are
 * exact and no test waits. opener() hands out WireChannels that log into a shared Wire, and
 * clockPause() advances the same Wire's clock. Streams are told apart by port, so each stream of a
 * test needs its own. Channels, opener and pause refer to the Wire and must not outlive it.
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
    // The stream's port, not its position among the sends.
    int stream;
    std::int64_t atMs;
  };
  std::vector<Packet> packets;
  std::int64_t nowMs = 0;
  std::map<int, ChannelError> openFails;  // by port
  std::map<int, int> sendFailsFrom;       // by port: the packet number from which sends fail
};

class WireChannel : public PacketChannel {
 public:
  WireChannel(Wire& wire, int port) : wire_(wire), port_(port) {}
  tl::expected<void, ChannelError> send(const std::vector<std::uint8_t>&) override {
    auto it = wire_.sendFailsFrom.find(port_);
    // sent_ counts successes only, so a channel that reaches its limit goes on failing: with a
    // limit of 1, the first packet is logged and no later one.
    if (it != wire_.sendFailsFrom.end() && sent_ >= it->second) {
      return tl::unexpected(ChannelError{ChannelError::Kind::Other, "Resource temporarily unavailable"});
    }
    ++sent_;
    wire_.packets.push_back({port_, wire_.nowMs});
    return {};
  }

 private:
  Wire& wire_;
  int port_;
  int sent_ = 0;
};

std::vector<WakeSend> streams(std::vector<std::pair<ChannelSpec::Kind, std::uint16_t>> kinds) {
  std::vector<WakeSend> out;
  for (auto [kind, port] : kinds) {
    WakeSend s;
    s.spec.kind = kind;
    s.spec.port = port;
    s.payload = {1, 2, 3};
    out.push_back(s);
  }
  return out;
}

ChannelOpener opener(Wire& wire) {
  return [&wire](const ChannelSpec& spec) -> tl::expected<std::unique_ptr<PacketChannel>, ChannelError> {
    if (auto it = wire.openFails.find(spec.port); it != wire.openFails.end()) return tl::unexpected(it->second);
    return std::make_unique<WireChannel>(wire, spec.port);
  };
}

// Returns false on call number `stopAfter`, after moving the clock. The count lives in the lambda,
// so each pause made here starts from zero; the default is more calls than these runs make.
RoundPause clockPause(Wire& wire, int stopAfter = 1000) {
  return [&wire, stopAfter, calls = 0](milliseconds ms) mutable {
    wire.nowMs += ms.count();
    return ++calls < stopAfter;
  };
}

TEST(WakeSendRounds, RoundsAtTheInterval) {
  Wire wire;
  int firsts = 0;
  const auto tallies = sendRounds(streams({{ChannelSpec::Kind::Udp4, 9}, {ChannelSpec::Kind::Udp6, 7}}), 3,
                                  milliseconds(100), opener(wire), clockPause(wire), [&] { ++firsts; });
  ASSERT_EQ(tallies.size(), 2u);
  EXPECT_EQ(tallies[0].sent, 3);
  EXPECT_EQ(tallies[1].sent, 3);
  // Six packets went out, but the callback belongs to the run, not to a stream or a round.
  EXPECT_EQ(firsts, 1);
  std::vector<std::pair<int, std::int64_t>> seen;
  for (const auto& p : wire.packets) seen.push_back({p.stream, p.atMs});
  // One packet per stream per round; the pause only between rounds.
  EXPECT_EQ(seen, (std::vector<std::pair<int, std::int64_t>>{{9, 0}, {7, 0}, {9, 100}, {7, 100}, {9, 200}, {7, 200}}));
}

TEST(WakeSendRounds, OneFailingStreamDoesNotStopTheOthers) {
  Wire wire;
  // Denied on an Ethernet stream is the one pairing that gets the capability text; port 8's error
  // below comes through unchanged.
  wire.openFails[7] = {ChannelError::Kind::Denied, "Operation not permitted"};
  wire.sendFailsFrom[8] = 1;  // the queue fills after the first packet
  auto sends = streams({{ChannelSpec::Kind::Udp4, 9}, {ChannelSpec::Kind::Ethernet, 7}, {ChannelSpec::Kind::Udp4, 8}});
  const auto tallies = sendRounds(sends, 3, milliseconds(10), opener(wire), clockPause(wire));
  EXPECT_EQ(tallies[0].sent, 3);
  EXPECT_EQ(tallies[0].error, "");
  EXPECT_EQ(tallies[1].sent, 0);
  EXPECT_EQ(tallies[1].error, "发送以太网帧需要 CAP_NET_RAW 权限（以 root 运行，或 setcap cap_net_raw+ep）: Operation not permitted");
  // Round 0 succeeds and rounds 1 and 2 fail, without raising the count.
  EXPECT_EQ(tallies[2].sent, 1);
  EXPECT_EQ(tallies[2].error, "Resource temporarily unavailable");
}

TEST(WakeSendRounds, InterruptStopsBetweenRounds) {
  Wire wire;
  int firsts = 0;
  const auto tallies = sendRounds(streams({{ChannelSpec::Kind::Udp4, 9}}), 5, milliseconds(100), opener(wire),
                                  clockPause(wire, 2), [&] { ++firsts; });
  // The first pause lets round 1 run and the second ends the run, so two of the five rounds are
  // sent.
  EXPECT_EQ(tallies[0].sent, 2);
  // Nothing went out: no first packet to time from.
  Wire none;
  none.openFails[9] = {ChannelError::Kind::Other, "Network is unreachable"};
  sendRounds(streams({{ChannelSpec::Kind::Udp4, 9}}), 3, milliseconds(1), opener(none), clockPause(none),
             [&] { ++firsts; });
  // Still the 1 from the first run: the second had no open channel.
  EXPECT_EQ(firsts, 1);
}

}  // namespace
}  // namespace netrouse
