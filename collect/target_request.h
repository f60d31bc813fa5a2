// What the operator said about the machine to wake, as typed: the target
// step's only input besides the collected report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace netrouse {

struct TargetRequest {
  std::string interfaceName;      // the source interface asked for; empty: choose one
  std::string mac;            // untrimmed, possibly invalid
  std::string ip;             // untrimmed, possibly invalid
  std::optional<std::int64_t> vlan;  // absent: not given
  std::string broadcast;      // replaces the derived broadcast address when not empty
  std::int64_t port = 9;      // judged by the sender
  bool send = false;          // send one magic packet
};

}  // namespace netrouse
