// What the operator said about the machine to wake, as typed: the target
// step's only input besides the collected report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace netrouse {

struct TargetRequest {
  std::string Interface;      // the source interface asked for; empty: choose one
  std::string MAC;            // untrimmed, possibly invalid
  std::string IP;             // untrimmed, possibly invalid
  std::optional<std::int64_t> VLAN;  // absent: not given
  std::string Broadcast;      // replaces the derived broadcast address when not empty
  std::int64_t Port = 9;      // judged by the sender
  bool Send = false;          // send one magic packet
};

}  // namespace netrouse
