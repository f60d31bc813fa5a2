// A name of the relay's (a target's, a token's): it stands in URLs
// (/v1/wake/NAME) and in log lines, so letters, digits, ".", "_" and "-"
// only, at most 64, and not "." or "..".
#pragma once

#include <string_view>

namespace netrouse {

bool isRelayName(std::string_view name);

}  // namespace netrouse
