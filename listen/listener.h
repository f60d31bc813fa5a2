// The listener's run: each arrival judged, reported and counted, repeats
// folded, and a summary at the end. Pure apart from the outputs it is
// given, so tests feed it arrivals directly.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/magic_packet.h"
#include "listen/options.h"
#include "report/report.h"
#include "sys/clock.h"
#include "sys/firewall.h"
#include "sys/listen.h"
#include "sys/netif.h"

namespace netrouse {

// One of this machine's interfaces, to tell whether a target MAC is ours
// and whether a destination is a broadcast address.
struct LocalInterface {
  std::string name;
  std::vector<std::uint8_t> mac;
  std::vector<std::uint8_t> permanentMac;  // empty where the system does not tell
  std::vector<AddressEntry> addresses;
};

// A socket that could not be opened, with who holds its port when known.
struct ListenFailure {
  ListenProblem problem;
  std::optional<std::string> owner;
};

struct ListenOutputs {
  std::function<void(std::string_view)> out;   // standard output
  std::function<void(std::string_view)> err;   // standard error
  std::function<void(std::string_view)> file;  // the --output file; may be empty
};

// What one arrival was, as reported.
struct PacketRecord {
  TimePoint time;
  std::string transport;        // "udp4", "udp6", "ethertype-0x0842"
  std::string source;           // IP address; empty for a bare frame
  std::uint16_t sourcePort = 0;
  std::string sourceMAC;        // frames only
  std::string destination;      // IP address, or the MAC of a bare frame
  std::string destinationKind;  // "broadcast", "multicast", "unicast"; "" when not told
  std::uint16_t port = 0;
  std::string interfaceName;
  std::optional<std::uint16_t> vlan;
  std::size_t length = 0;
  MagicPayload magic;
  std::string targetMAC;
  std::string localInterface;  // the interface whose MAC the target is
  std::string localMatch;      // "current" or "permanent" address
  bool counted = false;        // a magic packet for --mac (or any, without it)
};

class ListenSession {
 public:
  ListenSession(ListenConfig config, std::vector<LocalInterface> local, ListenOutputs outputs);

  // The sockets opened and those that could not be; written at once.
  void start(const std::vector<std::string>& listening, const std::vector<ListenFailure>& failures);
  void onArrival(const Arrival& arrival, TimePoint time);
  // Ends a fold whose two seconds have passed.
  void tick(TimePoint now);
  bool done() const { return matched_ >= config_.count; }

  enum class Ending { Count, Timeout, Interrupt, NoSocket };
  // Writes the summary; returns the exit status (0 when a matching packet
  // arrived, 1 when none did, 3 when nothing could be listened on).
  int finish(Ending ending);

  PacketRecord judge(const Arrival& arrival, TimePoint time) const;

  // Where the system keeps a firewall policy (Windows), how to read it:
  // asked only when a run ends without a matching packet, to say whether
  // the firewall lets the ports in. Nothing to read elsewhere.
  using FirewallReader = std::function<std::optional<tl::expected<FirewallPolicy, std::string>>()>;
  void setFirewall(FirewallReader reader) { firewall_ = std::move(reader); }

 private:
  void emitJSON(const std::string& line);
  void flushFold();

  ListenConfig config_;
  std::vector<LocalInterface> local_;
  ListenOutputs outputs_;
  std::vector<std::string> listening_;
  std::vector<ListenFailure> failures_;
  std::int64_t received_ = 0, magic_ = 0, matched_ = 0;
  // Folding of identical packets from one source within two seconds.
  std::string foldKey_;
  TimePoint foldLast_{};
  std::int64_t folded_ = 0;
  FirewallReader firewall_;
};

// Waits for arrivals until the count is reached, the timeout passes or an
// interrupt comes; returns the exit status.
int runListenSession(ListenSession& session, PacketSource& source, const ListenConfig& config,
                     const std::function<UtcTime()>& now, const std::function<bool()>& interrupted);

// The words of a socket problem, for a person.
std::string describeFailure(const ListenFailure& failure);

}  // namespace netrouse
