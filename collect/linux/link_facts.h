// What sysfs tells about a network interface: the facts configurations
// match on, and how its address was given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "collect/linux/files.h"
#include "collect/linux/owner_basics.h"

namespace netrouse {

// A name the kernel could have given: no "/", not "." or "..".
bool isPlainInterfaceName(std::string_view name);

// What the kernel already said about the interface (rtnetlink, ethtool).
struct KnownLink {
  std::string name;
  std::string mac;
  std::string permanentMAC;
  std::string kind;
  int index = 0;
  std::uint16_t hardwareType = 0;  // ARPHRD_*; 0 when unknown
};

// With the facts of /sys/class/net/<name> that configurations match on.
// A virtual interface (no device/) is spared the device's files.
LinkFacts linkFacts(const RootedFiles& files, const KnownLink& known);

// addr_assign_type in words: "permanent", "random", "stolen", "set".
std::string addressAssignment(const RootedFiles& files, const std::string& name);

}  // namespace netrouse
