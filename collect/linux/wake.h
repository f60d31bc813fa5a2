// An interface's Wake-on-LAN modes as its driver reports them
// (ETHTOOL_GWOL), turned into the wake record.
#pragma once

#include <cstdint>
#include <string>

#include <tl/expected.hpp>

#include "report/report.h"
#include "sys/ethtool.h"

namespace netrouse {

// ethtool's letters for WAKE_* bits ("pumbagsf"), "d" for none.
std::string wakeLetters(std::uint32_t bits);
// The symbolic name of an ETHTOOL_GWOL errno ("EOPNOTSUPP", "EPERM", ...).
std::string wakeErrorName(int error);
// The wake record from ETHTOOL_GWOL's answer or its errno.
WakeReport linuxWake(const tl::expected<WakeModes, int>& modes);

}  // namespace netrouse
