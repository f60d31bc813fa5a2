// netrouse-relay's configuration: where it listens, where its tokens and
// its certificate are, its limits, and the only machines it wakes. An INI
// file read strictly: a line that is no section, comment or "key = value",
// an unknown key or a bad value stops the start, named with its file and
// line.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "util/address.h"
#include "util/relay_name.h"
#include "wake/plan.h"

namespace netrouse {

inline constexpr const char* kDefaultRelayConfig = "/etc/netrouse/relay.conf";

// A machine the relay may wake: everything a request could otherwise name
// (its MAC, address, ports, password) is here and only here.
struct RelayTarget {
  std::string name;
  MACBytes mac{};
  std::optional<TargetAddress> ip;        // ip = 192.0.2.20/24
  std::vector<std::string> interfaces;    // interface =, comma-separated
  std::vector<std::uint16_t> ports{9};    // ports =
  std::vector<std::uint8_t> password;     // password = SecureOn, a.b.c.d or a MAC
  std::vector<std::uint16_t> checkTcp;    // check = tcp:PORT; "icmp": none (ICMP and the neighbour always)
};

struct RelayLimits {
  int maxConnections = 64;                  // connections open at once
  int maxWaits = 16;                        // wakes in progress at once
  int maxWaitSeconds = 300;                 // a request's "wait" at most
  int defaultWaitSeconds = 60;              // a request that names no wait (a target with an ip)
  int targetIntervalSeconds = 30;           // a target woken at most once per this many seconds
  int tokenRequestsPerMinute = 60;          // each token's requests
  std::size_t maxHeaderBytes = 8192;        // request line and headers
  std::size_t maxBodyBytes = 4096;
  std::chrono::seconds headerTimeout{10};   // to send the request line and headers
  std::chrono::seconds bodyTimeout{10};     // to send the body after them
};

struct RelayConfig {
  std::string file;  // where it was read from, for messages
  std::string listenHost = "0.0.0.0";
  std::uint16_t listenPort = 8443;
  bool tls = true;  // off only on a loopback address, behind the admin's own proxy
  std::string tokens = "/var/lib/netrouse-relay/tokens";  // the service's state folder: its alone, and writable
  std::string certificate, key;  // both or neither; neither: a self-signed pair beside the tokens
  RelayLimits limits;
  std::vector<RelayTarget> targets;

  const RelayTarget* target(std::string_view name) const;
};

tl::expected<RelayConfig, std::string> parseRelayConfig(std::string_view text, const std::string& file);

}  // namespace netrouse
