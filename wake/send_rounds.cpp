/*
 * Opens a channel for each stream, then sends one packet per open stream in each round and records
 * counts and errors in the streams' tallies. All channels are opened before the first round and
 * stay open until sendRounds returns. One stream's failure leaves the rest running.
 */
#include "wake/send_rounds.h"

namespace netrouse {

std::string channelErrorText(const ChannelError& error, ChannelSpec::Kind kind) {
  if (error.kind == ChannelError::Kind::Denied && kind == ChannelSpec::Kind::Ethernet) {
    return "发送以太网帧需要 CAP_NET_RAW 权限（以 root 运行，或 setcap cap_net_raw+ep）: " + error.text;
  }
  return error.text;
}

std::vector<WakeStream> unsentStreams(std::vector<WakeSend> sends) {
  std::vector<WakeStream> out;
  out.reserve(sends.size());
  for (auto& s : sends) out.push_back({std::move(s), {}});
  return out;
}

void sendRounds(std::vector<WakeStream>& streams, int count, std::chrono::milliseconds interval,
                const ChannelOpener& open, const RoundPause& pause, const FirstPacket& firstPacket) {
  // Runs parallel to streams; a null entry is a stream that failed to open.
  std::vector<std::unique_ptr<PacketChannel>> channels(streams.size());
  for (std::size_t i = 0; i < streams.size(); ++i) {
    auto opened = open(streams[i].send.spec);
    if (opened) {
      channels[i] = std::move(*opened);
    } else {
      streams[i].tally.error = channelErrorText(opened.error(), streams[i].send.spec.kind);
    }
  }
  bool first = true;
  for (int round = 0; round < count; ++round) {
    // Three rounds pause twice: not before the first, nor after the last.
    if (round > 0 && !pause(interval)) break;
    for (std::size_t i = 0; i < streams.size(); ++i) {
      if (!channels[i]) continue;
      SendTally& tally = streams[i].tally;
      if (auto sent = channels[i]->send(roundPayload(streams[i].send, round)); sent) {
        ++tally.sent;
        if (first && firstPacket) firstPacket();
        first = false;
      } else if (tally.error.empty()) {
        // Keeps the first error; the stream is still tried in later rounds.
        tally.error = channelErrorText(sent.error(), streams[i].send.spec.kind);
      }
    }
  }
}

}  // namespace netrouse
