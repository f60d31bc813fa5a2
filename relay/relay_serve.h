// netrouse-relay serve: the configuration, the tokens and the identity
// read, the service listening, until SIGTERM (or SIGINT) ends it after the
// requests in progress; SIGHUP reads the configuration and the tokens anew
// without dropping those requests (a file that no longer reads keeps the
// old ones, said on standard error).
#pragma once

#include <string>

#include "relay/relay_program.h"

namespace netrouse {

int serveRelay(const std::string& configPath, const RelaySystem& system);

}  // namespace netrouse
