/*
 * Carries out one wake in a fixed order: list interfaces, ask for the route, plan the sends, check
 * whether the target already answers, send, then wait. Each stage fills in the same run, and an
 * early return hands back what is known so far; only a failure to list interfaces or to plan
 * becomes a refusal.
 */
#include "wake/wake_run.h"

namespace netrouse {

std::optional<Sighting> answersNow(const IPv4& ip, const std::vector<std::uint16_t>& checkTcp, const WatchSeams& seams,
                                   bool* interrupted) {
  // A copy, so that silencing progress leaves the caller's seams as they were.
  WatchSeams quiet = seams;
  quiet.progress = nullptr;
  const auto now = seams.now();
  WatchOutcome before = watchForWake(ip, checkTcp, now, now + kAwakeCheck, quiet, false);
  if (interrupted) *interrupted = before.interrupted;
  return before.seen;
}

// The caller must give an ip when waitSeconds is above zero, and at least one target for a probe:
// both are read unchecked.
tl::expected<WakeRun, WakeRefusal> performWake(const WakeConfig& config, const std::vector<MACBytes>& targets,
                                               const WakeSystem& system,
                                               const std::function<bool(const WakeRun&)>& beforeWait) {
  const auto interfaces = system.interfaces();
  if (!interfaces) return tl::unexpected(WakeRefusal{WakeExit::NothingSent, "无法列出网络接口：" + interfaces.error()});
  // The card the system routes --ip by decides, not the first prefix that
  // holds the address.
  std::optional<RouteChoice> route;
  std::string routeNote;
  if (config.ip && system.route) {
    if (auto r = system.route(config.ip->ip)) {
      route = *r;
    } else {
      // A failed lookup doesn't stop the run; the note is held until the run exists.
      routeNote = "系统的路由查询没有结果（" + r.error() + "），按网卡的前缀选择发送的网卡";
    }
  }
  auto list = config.probe ? listProbeSends(config, targets.front(), *interfaces, system.probeId(),
                                            system.wallClockMs(), route)
                           : listSends(config, targets, *interfaces, route);
  if (!list) {
    return tl::unexpected(WakeRefusal{list.error().kind == PlanError::Kind::NamedInterfaceUnusable
                                          ? WakeExit::UsageError
                                          : WakeExit::NothingSent,
                                      list.error().text});
  }

  WakeRun run;
  run.streams = unsentStreams(std::move(list->sends));
  run.probeId = list->probeId;
  run.linkLocalSkipped = list->linkLocalSkipped;
  if (!routeNote.empty()) run.notes.push_back(routeNote);
  run.count = config.probe ? kProbeCopies : static_cast<int>(config.count);
  run.intervalMs = config.probe ? kProbeSpacingMs : config.intervalMs;
  run.dryRun = config.dryRun;
  if (config.dryRun) return run;
  if (config.waitSeconds > 0) {
    // Answering before any packet: already awake, and no later answer
    // proves the packet's doing.
    run.before = answersNow(config.ip->ip, config.checkTcp, system.watch, &run.interrupted);
    if (run.interrupted) return run;
  }
  // Stays empty unless sendRounds calls back, and then there is no wait.
  std::optional<WatchClock::time_point> firstPacket;
  // An early answer doesn't stop the sending, only the wait.
  if (run.before) run.watched = config.ip->ip;
  sendRounds(run.streams, run.count, std::chrono::milliseconds(run.intervalMs), system.open, system.watch.pause,
             [&] { firstPacket = system.watch.now(); });
  if (config.waitSeconds > 0 && firstPacket && !run.before) {
    run.watched = config.ip->ip;
    run.waitSeconds = config.waitSeconds;
    if (beforeWait && !beforeWait(run)) return run;
    // The deadline starts after sending, but a sighting is timed from the first packet, so a 60
    // second wait can report slightly over 60000 ms.
    const auto deadline = system.watch.now() + std::chrono::seconds(config.waitSeconds);
    WatchOutcome watched = watchForWake(config.ip->ip, config.checkTcp, *firstPacket, deadline, system.watch);
    run.seen = watched.seen;
    // Appended, to keep the route note.
    run.notes.insert(run.notes.end(), watched.notes.begin(), watched.notes.end());
    run.interrupted = watched.interrupted;
    if (system.watch.progress) system.watch.progress("");  // clears the progress line
  }
  return run;
}

}  // namespace netrouse
