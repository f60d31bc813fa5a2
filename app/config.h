// The parsed command line. Created once and never changed afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "collect/target_request.h"

namespace netrouse {

struct Config {
  std::string Interface;
  std::string TargetMAC;
  std::string TargetIP;
  std::optional<std::int64_t> TargetVLAN;  // absent: not given (a negative value is not one)
  std::string Broadcast;
  std::int64_t Port = 9;
  bool SendWOL = false;
  bool JSON = false;
  bool Strict = false;
};

// True when the operator described a target or asked for a send.
// Texts count as given when their length is not zero, blanks included.
bool hasTargetOptions(const Config& config);

// The target step's input: the target options as typed.
TargetRequest targetRequest(const Config& config);

}  // namespace netrouse
