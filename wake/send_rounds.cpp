/*
 * Opens a channel per stream, then sends in rounds through those that opened. Index i ties a send
 * to its channel and its tally, so the three vectors must keep the same order. A failed open
 * leaves a null channel, which every round skips.
 */
#include "wake/send_rounds.h"

#include <algorithm>

namespace netrouse {

std::string channelErrorText(const ChannelError& error, ChannelSpec::Kind kind) {
  if (error.kind == ChannelError::Kind::Denied && kind == ChannelSpec::Kind::Ethernet) {
    return "发送以太网帧需要 CAP_NET_RAW 权限（以 root 运行，或 setcap cap_net_raw+ep）: " + error.text;
  }
  return error.text;
}

std::vector<SendTally> sendRounds(const std::vector<WakeSend>& sends, int count, std::chrono::milliseconds interval,
                                  const ChannelOpener& open, const RoundPause& pause, const FirstPacket& firstPacket) {
  std::vector<SendTally> tallies(sends.size());
  std::vector<std::unique_ptr<PacketChannel>> channels(sends.size());
  for (std::size_t i = 0; i < sends.size(); ++i) {
    auto opened = open(sends[i].spec);
    if (opened) {
      channels[i] = std::move(*opened);
    } else {
      tallies[i].error = channelErrorText(opened.error(), sends[i].spec.kind);
    }
  }
  bool first = true;
  for (int round = 0; round < count; ++round) {
    // Three rounds pause twice; an interrupt still returns the tallies so far.
    if (round > 0 && !pause(interval)) break;
    for (std::size_t i = 0; i < sends.size(); ++i) {
      if (!channels[i]) continue;
      const auto& rounds = sends[i].roundPayloads;
      // The last payload repeats when rounds outnumber payloads: with two, round 5 uses index 1.
      const auto& payload = rounds.empty() ? sends[i].payload : rounds[std::min<std::size_t>(round, rounds.size() - 1)];
      if (auto sent = channels[i]->send(payload); sent) {
        ++tallies[i].sent;
        if (first && firstPacket) firstPacket();
        first = false;
      } else if (tallies[i].error.empty()) {
        // Later rounds still try to send, but the first error stays.
        tallies[i].error = channelErrorText(sent.error(), sends[i].spec.kind);
      }
    }
  }
  return tallies;
}

}  // namespace netrouse
