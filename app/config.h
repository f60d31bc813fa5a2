// The parsed command line. Created once and never changed afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "collect/target_request.h"

namespace netrouse {

struct Config {
  std::string interfaceName;
  std::string targetMAC;
  std::string targetIP;
  std::optional<std::int64_t> targetVLAN;  // absent: not given (a negative value is not one)
  std::string broadcast;
  std::int64_t port = 9;
  bool sendWOL = false;
  bool json = false;
  bool strict = false;
  // --save-evidence FILE: every answer the run used, kept in a new file.
  std::optional<std::string> saveEvidence;
  // --replay FILE: judge a saved run's evidence instead of this machine.
  std::optional<std::string> replay;
};

// True when the operator described a target or asked for a send.
// Texts count as given when their length is not zero, blanks included.
bool hasTargetOptions(const Config& config);

// The target step's input: the target options as typed.
TargetRequest targetRequest(const Config& config);

}  // namespace netrouse
