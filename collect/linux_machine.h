// Linux evidence read from sysfs, procfs and /etc: pure readings of file
// contents and of the kernel's answers, apart from the reading itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "collect/linux_files.h"
#include "collect/linux_owners.h"
#include "collect/neighbor.h"
#include "report/report.h"
#include "sys/ethtool.h"
#include "sys/rtnetlink.h"

namespace netrouse {

// PRETTY_NAME of /etc/os-release (else /usr/lib/os-release), unquoted.
std::string linuxDistribution(const RootedFiles& files);
std::string osReleaseValue(std::string_view text, std::string_view key);

// /sys/power/state and /sys/power/mem_sleep into the record.
void readSleepStates(const RootedFiles& files, LinuxReport& record);

// BIOS identity from DMI; boot mode from /sys/firmware/efi.
FirmwareReport linuxFirmware(const RootedFiles& files);

// ethtool's letters for WAKE_* bits ("pumbagsf"), "d" for none.
std::string wakeLetters(std::uint32_t bits);
// The symbolic name of an ETHTOOL_GWOL errno ("EOPNOTSUPP", "EPERM", ...).
std::string wakeErrorName(int error);
// The wake record from ETHTOOL_GWOL's answer or its errno.
WakeReport linuxWake(const tl::expected<WakeModes, int>& modes);

// The kernel's VLAN link, else the name rule.
VLANReport linuxVLAN(const std::string& name, const tl::expected<LinkDetails, std::string>& link);

// The default IPv4 gateway of an interface in /proc/net/route's text: the
// up gateway route to 0.0.0.0/0 with the lowest metric.
std::string gatewayFromRouteTable(std::string_view table, std::string_view interfaceName);

// The entry for an IPv4 address (4 bytes) in the neighbour table.
Neighbor neighborFromTable(const tl::expected<std::vector<NeighborEntry>, std::string>& table,
                           const std::vector<std::uint8_t>& address);
std::string neighborStateWord(std::uint16_t state);

// A name the kernel could have given: no "/", not "." or "..".
bool isPlainInterfaceName(std::string_view name);

// The facts of /sys/class/net/<name> that configurations match on.
LinkFacts linkFacts(const RootedFiles& files, const std::string& name, const std::string& mac,
                    const std::string& permanentMAC, const std::string& kind);

// device/power/wakeup ("enabled", "disabled"; empty when absent) and the
// device's line of /proc/acpi/wakeup (blanks collapsed; empty when not
// listed).
std::string deviceWakeup(const RootedFiles& files, const std::string& name);
std::string acpiWakeupLine(const RootedFiles& files, const std::string& name);
// addr_assign_type in words: "permanent", "random", "stolen", "set".
std::string addressAssignment(const RootedFiles& files, const std::string& name);

}  // namespace netrouse
