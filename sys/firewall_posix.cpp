/*
 * Reports that there is no Windows Firewall policy to read.
 */
#include "sys/firewall.h"

namespace netrouse {

std::optional<tl::expected<FirewallPolicy, std::string>> readFirewallPolicy() { return std::nullopt; }

}  // namespace netrouse
