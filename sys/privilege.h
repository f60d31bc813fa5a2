// Whether this process runs with the system's full rights.
#pragma once

#include <optional>

namespace netrouse {

// Windows: the token's elevation (TokenElevation), so an administrator's
// unelevated console counts as not elevated; POSIX: the effective user is
// root. Absent when the system cannot tell.
std::optional<bool> runsElevated();

}  // namespace netrouse
