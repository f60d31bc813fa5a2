// A relay's answer to a wake, read back into the run it reports: the same
// members netrouse-wake --json writes (the relay made them with the same
// code), so the client prints it as netrouse-wake prints its own. What
// does not read as such a run (a member of the wrong kind, a result that
// its own members contradict) is no answer at all.
#pragma once

#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "wake/wake_report.h"

namespace netrouse {

struct RelayReply {
  std::string target;   // the relay's name for it
  std::string address;  // its address, where the relay has one
  WakeRun run;
  std::string error;    // a wake that sent nothing: why
};

tl::expected<RelayReply, std::string> readRelayReply(std::string_view json);

}  // namespace netrouse
