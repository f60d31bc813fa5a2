// Windows Firewall as the system keeps it: which profiles are active, how
// each treats inbound traffic, and the inbound rules. Read, never changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace netrouse {

enum class FirewallProfile { Domain, Private, Public };

struct FirewallProfileState {
  FirewallProfile profile = FirewallProfile::Private;
  bool enabled = false;
  bool blockAllInbound = false;      // "block all incoming connections", allowed apps included
  bool defaultInboundAllow = false;  // inbound without a rule is allowed
};

struct FirewallRule {
  std::string name;
  bool enabled = false;
  bool inbound = false;
  bool allow = false;                 // else block
  int protocol = 0;                   // 17 UDP, 6 TCP, 256 any
  std::string localPorts;             // "*", "9,7,1000-2000", or a keyword ("RPC"); empty: any
  std::vector<FirewallProfile> profiles;
  std::string application;            // empty: any program
  std::string serviceName;            // non-empty: only for services ("*": any service)
  std::string localAddresses;         // "*" or empty: every address of this machine
  std::string remoteAddresses;        // "*" or empty: any sender
  std::string remotePorts;            // "*" or empty: any source port
  std::string interfaceTypes;         // "All" or empty: every interface type
  std::vector<std::string> interfaces;  // empty: every interface; else these by name
};

struct FirewallPolicy {
  std::vector<FirewallProfileState> active;  // the profiles now in force
  std::vector<FirewallRule> rules;           // inbound rules only
  std::string program;                       // this program's own full path
};

// Windows: through INetFwPolicy2, failing with the system's message.
// Elsewhere nothing to read: std::nullopt (the host firewall is not the
// Windows one, and the listener does not judge it).
std::optional<tl::expected<FirewallPolicy, std::string>> readFirewallPolicy();

}  // namespace netrouse
