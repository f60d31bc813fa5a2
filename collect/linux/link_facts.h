// What sysfs tells about a network interface: the facts configurations
// match on, and how its address was given.
#pragma once

#include <string>
#include <string_view>

#include "collect/linux/files.h"
#include "collect/linux/owners.h"

namespace netrouse {

// A name the kernel could have given: no "/", not "." or "..".
bool isPlainInterfaceName(std::string_view name);

// The facts of /sys/class/net/<name> that configurations match on.
LinkFacts linkFacts(const RootedFiles& files, const std::string& name, const std::string& mac,
                    const std::string& permanentMAC, const std::string& kind);

// addr_assign_type in words: "permanent", "random", "stolen", "set".
std::string addressAssignment(const RootedFiles& files, const std::string& name);

}  // namespace netrouse
