// Linux evidence: ioctl and rtnetlink through sys/, everything else from
// files under a root folder. No child process is started.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "collect/linux/files.h"
#include "collect/linux/network_manager.h"
#include "collect/system_evidence.h"
#include "sys/ethtool.h"
#include "sys/rtnetlink.h"

namespace netrouse {

// The kernel queries the Linux evidence needs; tests put their own in.
struct LinuxSystem {
  RootedFiles files;
  std::function<tl::expected<WakeModes, int>(const std::string&)> wakeOnLan;
  std::function<std::vector<std::uint8_t>(const std::string&)> permanentAddress;
  std::function<tl::expected<std::map<std::string, LinkDetails>, std::string>()> links;
  std::function<tl::expected<std::vector<NeighborEntry>, std::string>()> neighbors;
  std::function<std::string()> kernel;
  NMKeyfileRead nmKeyfile;  // NetworkManager's own keyfile reader, where it can be loaded
};

// This machine's kernel and files under "/".
LinuxSystem realLinuxSystem();

std::unique_ptr<SystemEvidence> linuxEvidence(LinuxSystem system);

}  // namespace netrouse
