// Which card, source address and next hop the system would use for a
// destination: the route lookup itself (Linux RTM_GETROUTE, Windows
// GetBestRoute2), so that overlapping prefixes are decided as the kernel
// decides them, longest prefix and metrics included.
#pragma once

#include <array>
#include <optional>
#include <string>

#include <tl/expected.hpp>

namespace netrouse {

struct RouteChoice {
  int interfaceIndex = 0;
  std::optional<std::array<std::uint8_t, 4>> source;   // the address it would send from
  std::optional<std::array<std::uint8_t, 4>> gateway;  // the next hop; nothing where the target is on the link
};

// Fails with the system's reason (no route, an unusable system call).
tl::expected<RouteChoice, std::string> routeTo(const std::array<std::uint8_t, 4>& destination);

}  // namespace netrouse
