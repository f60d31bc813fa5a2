// netrouse-wake --via: the wake asked of a relay on the target's own
// segment, its answer printed as netrouse-wake prints its own run, with
// the relay named, and the same exit statuses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "wake/options.h"
#include "wake/wake_program.h"

namespace netrouse {

struct RelayUrl {
  bool tls = true;
  std::string host;  // an IPv6 address without its brackets
  std::uint16_t port = 443;
};

// "https://HOST[:PORT][/]"; "http://" only to a loopback address (a relay
// behind the administrator's own proxy on this machine): the token never
// crosses a network in the clear.
tl::expected<RelayUrl, std::string> parseRelayUrl(std::string_view text);

// The environment variable that may hold the token.
inline constexpr const char* kRelayTokenVariable = "NETROUSE_RELAY_TOKEN";

int wakeViaRelay(const WakeConfig& config, const WakeSystem& system);

}  // namespace netrouse
