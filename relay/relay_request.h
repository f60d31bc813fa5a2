// What a request to the relay asks, read strictly: the path names a route
// and at most a configured target (never a MAC, an address or a port), the
// token comes from the Authorization header, a wake's body may ask only
// for a wait and for one of the target's configured checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "relay/relay_config.h"

namespace netrouse {

enum class RelayRoute {
  Page,         // GET /: the page for phones
  PageScript,   // GET /relay.js
  PageStyle,    // GET /relay.css
  ListTargets,  // GET /v1/targets
  ShowTarget,   // GET /v1/targets/{target}
  Wake,         // POST /v1/wake/{target}
  Unknown,
};

struct RoutedRequest {
  RelayRoute route = RelayRoute::Unknown;
  std::string target;        // ShowTarget, Wake
  bool methodFits = true;    // false: the path is known, the method is not its
  const char* allow = "";    // the method the path takes, for 405's Allow
};

// Only exact paths: no percent escapes, dot segments, doubled slashes or
// queries are decoded into something else; such a path is Unknown.
RoutedRequest routeRequest(std::string_view method, std::string_view target);
// Whether the route needs a token (the page and its files do not: they
// hold nothing but the code that asks for one).
bool needsToken(RelayRoute route);

// The token of "Authorization: Bearer TOKEN" (RFC 6750's token68); nothing
// for any other form.
std::optional<std::string_view> bearerToken(std::string_view authorization);

// A wake's body may carry the token instead of the header ("token"): a
// client that cannot see the server's key before its headers go (WinHTTP)
// sends the body only once it has. Nothing: no such member.
std::optional<std::string> bodyToken(std::string_view body);

struct WakeAsk {
  std::int64_t waitSeconds = 0;
  std::vector<std::uint16_t> checkTcp;  // the target's configured ports, or those asked of them
};

// The body of POST /v1/wake/{target}: empty, or a JSON object with
// "wait" (0 to the limit), "check" ("icmp" or "tcp:PORT" of a port the
// target's configuration names) and the token. Any other member is
// refused, so a request cannot name what only the configuration may.
tl::expected<WakeAsk, std::string> parseWakeAsk(std::string_view body, const RelayTarget& target,
                                                const RelayLimits& limits);

}  // namespace netrouse
