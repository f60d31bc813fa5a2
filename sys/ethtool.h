// Linux: a network interface's Wake-on-LAN modes, asked of its driver.
#pragma once

#include <cstdint>
#include <string>

#include <tl/expected.hpp>

namespace netrouse {

// The kernel's WAKE_* bits, in the order of ethtool's letters "pumbagsf".
enum WakeModeBit : std::uint32_t {
  kWakePhy = 1 << 0,
  kWakeUnicast = 1 << 1,
  kWakeMulticast = 1 << 2,
  kWakeBroadcast = 1 << 3,
  kWakeARP = 1 << 4,
  kWakeMagic = 1 << 5,
  kWakeMagicSecure = 1 << 6,
  kWakeFilter = 1 << 7,
};

struct WakeModes {
  std::uint32_t supported = 0;
  std::uint32_t enabled = 0;
};

// ETHTOOL_GWOL. Fails with the request's errno: EOPNOTSUPP when the driver
// offers no Wake-on-LAN, EPERM without CAP_NET_ADMIN, ENODEV when the
// interface is gone.
tl::expected<WakeModes, int> wakeOnLanModes(const std::string& interfaceName);

}  // namespace netrouse
