/*
 * Watches a target until it answers, the deadline passes or a pause is cut short, and returns the
 * sighting, if there was one, with notes on what failed. One loop drives three ways side by side:
 * ICMP echo, TCP connection attempts and the neighbour table. The clock, the probes, the table and
 * the pause are reached through WatchSeams. Each round checks echo, then TCP, then the neighbour
 * table and only then the deadline, so the earlier way wins when two answer in the same round.
 */
#include "wake/watch.h"

#include <algorithm>

namespace netrouse {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

// The neighbour table's word on the target: reachable now, and whether it
// has been seen otherwise since the watch began.
class NeighborWatch {
 public:
  // Keeps a reference to the seams, which must outlive this object.
  NeighborWatch(const IPv4& target, const WatchSeams& seams) : target_(target), seams_(seams) {}
  // True when the entry turned reachable; a table that cannot be read
  // leaves a note, once, and this way is given up.
  bool usable() const { return !broken_; }
  // Looks for a change, not a state: an entry reachable from the first read on keeps giving false,
  // while one read as not reachable and later as reachable gives true. A missing entry counts as
  // not reachable.
  bool sees(std::vector<std::string>& notes) {
    if (broken_) return false;
    auto table = seams_.neighbors();
    if (!table) {
      notes.push_back("邻居表读不出: " + table.error());
      broken_ = true;
      return false;
    }
    bool reachable = false;
    for (const auto& e : *table) {
      // The size is tested first, so that std::equal compares exactly four bytes and skips entries
      // with longer addresses.
      if (e.address.size() != 4 || !std::equal(e.address.begin(), e.address.end(), target_.begin())) continue;
      // Static entries say nothing about the host.
      if (e.state & (kNudPermanent | kNudNoARP)) continue;
      if (e.state & kNudReachable) reachable = true;
    }
    if (!reachable) {
      sawOtherwise_ = true;
      return false;
    }
    return sawOtherwise_;
  }

 private:
  IPv4 target_;
  const WatchSeams& seams_;
  bool sawOtherwise_ = false;
  bool broken_ = false;
};

// Owns its probe, so erasing an attempt destroys the probe too. The start time is that of the
// round, and a pending attempt's age is measured from it.
struct TcpAttempt {
  std::uint16_t port;
  WatchClock::time_point started;
  std::unique_ptr<TcpProbe> probe;
};

std::string waysText(bool echo, bool neighbor, const std::vector<std::uint16_t>& ports) {
  std::string out;
  auto add = [&](const std::string& w) { out += (out.empty() ? "" : "、") + w; };
  if (echo) add("ICMP 回显");
  if (neighbor) add("邻居表");
  for (auto p : ports) add("TCP " + std::to_string(p));
  return out;
}

}  // namespace

WatchOutcome watchForWake(const IPv4& target, const std::vector<std::uint16_t>& tcpPorts,
                          WatchClock::time_point firstPacket, WatchClock::time_point deadline,
                          const WatchSeams& seams, bool neighborCounts) {
  WatchOutcome out;
  const auto begun = seams.now();
  // The time runs from the first packet, not from the start of the watch.
  auto seenNow = [&](SeenBy by, std::uint16_t port) {
    out.seen = Sighting{by, port, duration_cast<milliseconds>(seams.now() - firstPacket).count()};
  };

  std::unique_ptr<EchoProbe> echo;
  if (auto opened = seams.openEcho(target)) {
    echo = std::move(*opened);
  } else {
    out.notes.push_back("ICMP 回显不可用: " + opened.error());
  }
  NeighborWatch neighbor(target, seams);
  std::vector<TcpAttempt> attempts;
  std::vector<std::uint16_t> tcpBroken;

  // Set one interval back, so that the first round probes, reads the table and reports progress at
  // once.
  auto lastProbe = begun - kProbeEvery;
  auto lastNeighbor = begun - kNeighborEvery;
  auto lastProgress = begun - kProbeEvery;
  bool echoNoted = false;
  for (;;) {
    const auto now = seams.now();
    if (now - lastProbe >= kProbeEvery) {
      lastProbe = now;
      if (echo) {
        // A failed request is noted once, but later rounds go on trying.
        if (auto sent = echo->request(); !sent && !echoNoted) {
          out.notes.push_back("ICMP 回显请求发不出: " + sent.error());
          echoNoted = true;
        }
      }
      for (auto port : tcpPorts) {
        if (std::find(tcpBroken.begin(), tcpBroken.end(), port) != tcpBroken.end()) continue;
        if (auto started = seams.startTcp(target, port)) {
          attempts.push_back({port, now, std::move(*started)});
        } else {
          out.notes.push_back("TCP " + std::to_string(port) + " 无法尝试连接: " + started.error());
          // A port whose attempt cannot even be started is left out for the rest of the watch, so
          // its note appears once.
          tcpBroken.push_back(port);
        }
      }
    }
    if (echo && echo->answered()) {
      seenNow(SeenBy::Icmp, 0);
      return out;
    }
    // Each attempt asked once: one that answered ends the watch; those
    // that ended silent, or waited too long, make room for new ones.
    std::optional<std::uint16_t> answeredPort;
    // The predicate also records answers and notes; erase_if applies it once per element, so no
    // attempt is polled twice in a round. If several answered, the earliest in the list is
    // reported.
    std::erase_if(attempts, [&](const TcpAttempt& a) {
      const TcpProbe::State state = a.probe->poll();
      if (state == TcpProbe::State::Answered && !answeredPort) answeredPort = a.port;
      if (state == TcpProbe::State::RefusedByOther) {
        // A router's or this machine's refusal says nothing of the target.
        const std::string note = "TCP " + std::to_string(a.port) + " 的连接被 " + a.probe->refusedBy() +
                                 " 以 ICMP 错误拒绝，不是目标自己的应答，不算开机";
        // New attempts to the port may be refused the same way, so an identical note is not
        // repeated.
        if (std::find(out.notes.begin(), out.notes.end(), note) == out.notes.end()) out.notes.push_back(note);
      }
      return state == TcpProbe::State::Silent || state == TcpProbe::State::RefusedByOther ||
             (state == TcpProbe::State::Pending && now - a.started >= kTcpAttemptLife);
    });
    if (answeredPort) {
      seenNow(SeenBy::Tcp, *answeredPort);
      return out;
    }
    if (neighborCounts && neighbor.usable() && now - lastNeighbor >= kNeighborEvery) {
      lastNeighbor = now;
      if (neighbor.sees(out.notes)) {
        seenNow(SeenBy::Neighbor, 0);
        return out;
      }
    }
    // Tested after all the ways, so an answer found in the last round still counts.
    if (now >= deadline) return out;
    if (seams.progress && now - lastProgress >= kProbeEvery) {
      lastProgress = now;
      // The second under way, counted from 1: "--wait 5" shows 1 to 5.
      const auto total = duration_cast<std::chrono::seconds>(deadline - begun).count();
      // The cap matters when the span is not whole seconds: with 4.5 seconds the total is 4, and
      // at 4.2 seconds 4 + 1 would show 5/4.
      const auto elapsed = std::min<std::int64_t>(duration_cast<std::chrono::seconds>(now - begun).count() + 1, total);
      seams.progress("等待目标开机 " + std::to_string(elapsed) + "/" + std::to_string(total) + " 秒：" +
                     waysText(echo != nullptr, neighborCounts && neighbor.usable(), tcpPorts));
    }
    // Sleeps one tick or the time left, whichever is shorter. The cast drops fractions of a
    // millisecond, so 1 ms is added: with 0.4 ms left it pauses 1 ms, not 0. A false return means
    // the wait was interrupted.
    if (!seams.pause(std::min<milliseconds>(kWatchTick, duration_cast<milliseconds>(deadline - now) + milliseconds(1)))) {
      out.interrupted = true;
      return out;
    }
  }
}

}  // namespace netrouse
