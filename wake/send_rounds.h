// Sending a wake run's streams: round after round, each stream one packet
// per round, a pause between rounds. A stream that fails to open or send
// keeps its error and the others go on.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "sys/packet_channel.h"
#include "wake/sends.h"

namespace netrouse {

struct SendTally {
  int sent = 0;       // packets the system took
  std::string error;  // the first failure, in words for a person; "" for none
};

// A stream of a run: what it sends, and what came of it.
struct WakeStream {
  WakeSend send;
  SendTally tally;
};

// The streams of these sends, none sent yet.
std::vector<WakeStream> unsentStreams(std::vector<WakeSend> sends);

using ChannelOpener = std::function<tl::expected<std::unique_ptr<PacketChannel>, ChannelError>(const ChannelSpec&)>;
// Waits the interval between rounds; false when the run is interrupted,
// and no round follows.
using RoundPause = std::function<bool(std::chrono::milliseconds)>;
// Called once, right after the first packet of the run went out (the
// clock of --wait starts there).
using FirstPacket = std::function<void()>;

// Fills each stream's tally.
void sendRounds(std::vector<WakeStream>& streams, int count, std::chrono::milliseconds interval,
                const ChannelOpener& open, const RoundPause& pause, const FirstPacket& firstPacket = nullptr);

// The words for a channel's failure: a missing privilege for raw frames
// names the capability.
std::string channelErrorText(const ChannelError& error, ChannelSpec::Kind kind);

}  // namespace netrouse
