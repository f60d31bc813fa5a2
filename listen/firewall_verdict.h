// Whether Windows Firewall lets the listener's UDP ports in, judged from
// the policy the system keeps: pure, so every case is a unit test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "sys/firewall.h"

namespace netrouse {

// How inbound UDP to one port fares, worst first. PartlyBlocked: an allow
// rule lets it in but a block rule limited to some addresses, ports or
// interfaces stops it there.
enum class PortPassage { Blocked, NoRule, PartlyBlocked, Conditional, Allowed };

struct PortFinding {
  std::uint16_t port = 0;
  PortPassage passage = PortPassage::NoRule;
  std::string rule;  // the rule that blocks or allows it; "" for none or the default
};

struct FirewallFinding {
  enum class State { Unread, Off, BlocksAll, On };
  State state = State::Unread;
  std::string error;                      // Unread
  std::vector<FirewallProfile> profiles;  // the active profiles (with the firewall on, unless Off)
  std::vector<PortFinding> ports;         // On
  std::string program;                    // for the rule to add
};

// Within the active profiles whose firewall is on: a block rule wins over
// an allow rule (as Windows Firewall applies them); a rule counts for a
// port when it is enabled, inbound, for UDP or any protocol, for one of
// those profiles, for any program or this one and for no service only,
// and its local ports cover the port; it holds only under conditions when
// it names local or remote addresses, remote ports, interfaces or
// interface types. A profile whose default is to allow lets a port
// without a rule in. Each port gets the worst over the profiles.
FirewallFinding judgeFirewall(const tl::expected<FirewallPolicy, std::string>& policy,
                              const std::vector<std::uint16_t>& ports);

// Whether a rule's LocalPorts ("*", "9,7", "1000-2000", empty) covers a
// port; keywords such as "RPC" cover none of ours.
bool localPortsCover(const std::string& localPorts, std::uint16_t port);

// The text lines for a person (each ending in a line feed), with the
// netsh command that adds the missing rule where one is missing.
std::string firewallText(const FirewallFinding& finding);
// The summary's "firewall" member, compact JSON.
std::string firewallJSON(const FirewallFinding& finding);

}  // namespace netrouse
