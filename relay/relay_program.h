// netrouse-relay from its arguments to its exit status: serve, pin, and
// the token commands. The system is reached through the seams.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "relay/relay_service.h"
#include "util/flag_parser.h"

namespace netrouse {

// netrouse-relay's exit statuses (its usage, the manual and the README).
struct RelayExit {
  static constexpr int Done = 0;        // the command did what it says; serve: ended on SIGTERM
  static constexpr int Failed = 1;      // a file, the configuration, the tokens, the network
  static constexpr int UsageError = 2;  // the command line
};

enum class RelayCommand { Serve, Pin, TokenAdd, TokenList, TokenRevoke };

struct RelayCommandLine {
  std::string config = kDefaultRelayConfig;
  RelayCommand command = RelayCommand::Serve;
  std::string name;                  // token add / revoke
  bool allTargets = true;            // token add without --targets
  std::vector<std::string> targets;  // token add --targets
};

CommandLine<RelayCommandLine> parseRelayArgs(const std::vector<std::string>& args);
std::string relayUsage();

struct RelaySystem {
  // Standard output: "" when all of the text was written, else why not.
  std::function<std::string(std::string_view)> out;
  std::function<void(std::string_view)> err;
  std::function<std::string()> hostName;  // the self-signed certificate's name
  // The service's blocking work (see RelaySeams).
  std::function<tl::expected<WakeRun, WakeRefusal>(const WakeConfig&, const MACBytes&)> wake;
  std::function<std::optional<Sighting>(const IPv4&, const std::vector<std::uint16_t>&)> answersNow;
};

int runRelay(const std::vector<std::string>& args, const RelaySystem& system);

}  // namespace netrouse
