// Shell-style patterns as udev, systemd and netplan match interface names
// and drivers with: "*", "?", "[a-z]", "[!0-9]" and "\" before a literal.
#pragma once

#include <string_view>

namespace netrouse {

// Whole-text match; at most (pattern length x text length) steps, however
// many stars the pattern holds.
bool globMatch(std::string_view pattern, std::string_view text);

}  // namespace netrouse
