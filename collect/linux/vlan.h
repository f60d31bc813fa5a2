// An interface's VLAN on Linux: the kernel's VLAN link, else the name.
#pragma once

#include <string>

#include <tl/expected.hpp>

#include "report/report.h"
#include "sys/rtnetlink.h"

namespace netrouse {

// The kernel's VLAN link, else the name rule.
VLANReport linuxVLAN(const std::string& name, const tl::expected<LinkDetails, std::string>& link);

}  // namespace netrouse
