// Reading one Windows Firewall rule through its COM interface; apart from
// sys/firewall_windows.cpp so that the reading runs in tests on a
// scripted rule (Wine's firewall has no rules to enumerate).
#pragma once

#include <windows.h>
#include <netfw.h>

#include "sys/firewall.h"

namespace netrouse {

struct FirewallProfileBit {
  FirewallProfile profile;
  NET_FW_PROFILE_TYPE2 bit;
};
inline constexpr FirewallProfileBit kFirewallProfileBits[] = {{FirewallProfile::Domain, NET_FW_PROFILE2_DOMAIN},
                                                              {FirewallProfile::Private, NET_FW_PROFILE2_PRIVATE},
                                                              {FirewallProfile::Public, NET_FW_PROFILE2_PUBLIC}};

// The rule's members as typed data. A member that limits where the rule
// holds and cannot be read becomes "?", a limit, so an unreadable rule is
// never taken as letting everything in.
FirewallRule firewallRuleOf(INetFwRule* rule);

}  // namespace netrouse
