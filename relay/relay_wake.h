// A relay target and what a request asked, as the run netrouse-wake would
// make of the same command line: the configuration decides the MAC, the
// address, the cards, the ports and the password; the request only the
// wait and which of the configured checks.
#pragma once

#include <vector>

#include "relay/relay_config.h"
#include "relay/relay_request.h"
#include "wake/options.h"

namespace netrouse {

WakeConfig wakeConfigFor(const RelayTarget& target, const WakeAsk& ask);

}  // namespace netrouse
