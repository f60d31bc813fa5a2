/*
 * Asks the interface's driver for its Wake-on-LAN modes with one ioctl; the datagram socket
 * carries no traffic and only gives the ioctl a descriptor.
 */
#include "sys/ethtool.h"

#include "sys/descriptor_posix.h"

#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace netrouse {

tl::expected<WakeModes, int> wakeOnLanModes(const std::string& interfaceName) {
  // The name needs room for its terminating null, which the zeroed ifr supplies: with IFNAMSIZ 16,
  // 15 bytes pass.
  if (interfaceName.empty() || interfaceName.size() >= IFNAMSIZ) return tl::unexpected(ENODEV);
  const Descriptor fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd) return tl::unexpected(errno);
  ethtool_wolinfo wol{};
  wol.cmd = ETHTOOL_GWOL;
  ifreq ifr{};
  std::memcpy(ifr.ifr_name, interfaceName.data(), interfaceName.size());
  ifr.ifr_data = reinterpret_cast<char*>(&wol);
  if (ioctl(fd.get(), SIOCETHTOOL, &ifr) != 0) return tl::unexpected(errno);
  return WakeModes{wol.supported, wol.wolopts};
}

}  // namespace netrouse
