// The listener's run: each arrival judged, reported and counted, repeats
// folded, and a summary at the end. Pure apart from the outputs it is
// given, so tests feed it arrivals directly.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/magic_packet.h"
#include "listen/arrival_verdict.h"
#include "listen/firewall_verdict.h"
#include "listen/options.h"
#include "listen/probe_report.h"
#include "report/report.h"
#include "sys/clock.h"
#include "sys/firewall.h"
#include "sys/listen.h"
#include "sys/netif.h"

namespace netrouse {

// netrouse-listen's exit statuses (its usage and the README's table).
struct ListenExit {
  static constexpr int Arrived = 0;           // a matching magic packet arrived
  static constexpr int NoneArrived = 1;       // none did before the end
  static constexpr int UsageError = 2;        // the command line, or an --output file that cannot be opened
  static constexpr int CannotListen = 3;      // no socket, or this machine's cards could not be listed
  static constexpr int ReportNotWritten = 4;  // standard output or --output did not take the report
};



// A socket that could not be opened, with who holds its port when known.
struct ListenFailure {
  ListenProblem problem;
  std::optional<std::string> owner;
};

// Standard output and the --output file say why a text did not get out
// ("" when it did): a report that cannot be written ends the run.
struct ListenOutputs {
  std::function<std::string(std::string_view)> out;   // standard output
  std::function<void(std::string_view)> err;          // standard error
  std::function<std::string(std::string_view)> file;  // the --output file; may be empty
};

// Where the listener runs, for the hints it gives.
enum class ListenPlatform { Windows, Other };

class ListenSession {
 public:
  ListenSession(ListenConfig config, std::vector<LocalInterface> local, ListenOutputs outputs);

  // The sockets opened and those that could not be; written at once.
  void start(const std::vector<std::string>& listening, const std::vector<ListenFailure>& failures);
  void onArrival(const Arrival& arrival, TimePoint time);
  // Ends a fold whose two seconds have passed.
  void tick(TimePoint now);
  // The kernel's counts of drops so far, where it tells: raw copies no
  // socket got are the UDP queue's drops while its count covers them.
  void noteDropped(std::optional<DropCounts> total) { dropped_ = total; }
  // The count is reached (never with --count 0), or the report can no
  // longer be written.
  bool done() const { return (config_.count > 0 && matched_ >= config_.count) || outputFailed(); }
  bool outputFailed() const { return !outFailed_.empty() || !fileFailed_.empty(); }

  enum class Ending { Count, Timeout, Interrupt, NoSocket, OutputFailed };
  // Writes the summary; returns the exit status (0 when a matching packet
  // arrived, 1 when none did, 3 when nothing could be listened on, 4 when
  // the report could not be written).
  int finish(Ending ending);

  PacketRecord judge(const Arrival& arrival, TimePoint time) const;

  // Where the system keeps a firewall policy (Windows), how to read it:
  // asked only when a run ends without a matching packet, to say whether
  // the firewall lets the ports in. Nothing to read elsewhere.
  using FirewallReader = std::function<std::optional<tl::expected<FirewallPolicy, std::string>>()>;
  void setFirewall(FirewallReader reader) { firewall_ = std::move(reader); }
  void setPlatform(ListenPlatform platform) { platform_ = platform; }
  // The local time zone's offset at an instant, for the text lines (the
  // JSON keeps UTC); without it the lines show UTC.
  using LocalOffset = std::function<std::int32_t(const TimePoint&)>;
  void setLocalOffset(LocalOffset offset) { localOffset_ = std::move(offset); }

 private:
  void emitJSON(const std::string& line);
  void say(const std::string& text);  // standard output, unless it failed before
  void flushFold();
  void count(PacketRecord& r);  // into the run's counts; a raw copy the queue's drops explain becomes QueueFull
  std::optional<ProbeCount> trackProbe(const PacketRecord& r);
  bool folds(const PacketRecord& r, const Arrival& a, TimePoint time);
  std::uint64_t neverSeen() const;
  std::string summaryJSON(const char* word, int status, const std::optional<FirewallFinding>& firewall) const;
  std::string countsText(Ending ending) const;
  std::string conclusionText(Ending ending, const std::optional<FirewallFinding>& firewall) const;
  std::int64_t notCounted(NotCounted why) const { return notCounted_[static_cast<std::size_t>(why)]; }
  std::string notCountedConclusion(NotCounted why) const;  // its line in the conclusion; "" when none came
  ProbeHearing hearing() const;  // what the sockets opened could receive

  ListenConfig config_;
  std::vector<LocalInterface> local_;
  ListenOutputs outputs_;
  std::vector<std::string> listening_;
  std::vector<ListenFailure> failures_;
  std::int64_t received_ = 0, magic_ = 0, matched_ = 0;
  std::array<std::int64_t, kNotCountedKinds> notCounted_{};  // by NotCounted, None unused
  std::int64_t matchedUnexplained_ = 0;  // counted, seen by --raw only, no reason known
  // Raw copies that the UDP queue's drop count explains: each datagram
  // counted once, as seen.
  std::uint64_t queueFull_ = 0;
  std::string otherCardTarget_, otherCardSeen_;  // of the first such packet, for the conclusion
  std::optional<DropCounts> dropped_;
  // Folding of identical packets from one source within two seconds.
  std::string foldKey_;
  TimePoint foldLast_{};
  std::int64_t folded_ = 0;
  FirewallReader firewall_;
  ListenPlatform platform_ = ListenPlatform::Other;
  LocalOffset localOffset_;
  ProbeTracker probes_;
  std::string outFailed_, fileFailed_;  // why each output failed; "" while it works
};

// The summary's "ended": "count", "timeout", "interrupt", "no-socket",
// "output-failed".
const char* endingWord(ListenSession::Ending ending);

// Waits for arrivals until the count is reached, the timeout passes, an
// interrupt comes or the report cannot be written; returns the exit
// status. `now` stamps the packets; the timeout counts on `monotonic`, which
// a change of the system clock does not move.
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;
int runListenSession(ListenSession& session, PacketSource& source, const ListenConfig& config,
                     const std::function<UtcTime()>& now, const std::function<bool()>& interrupted,
                     const MonotonicClock& monotonic);

// The words of a socket problem, for a person.
std::string describeFailure(const ListenFailure& failure, ListenPlatform platform, bool udpListening);

}  // namespace netrouse
