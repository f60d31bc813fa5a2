#include "sys/ethtool.h"

#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace netrouse {

tl::expected<WakeModes, int> wakeOnLanModes(const std::string& interfaceName) {
  if (interfaceName.empty() || interfaceName.size() >= IFNAMSIZ) return tl::unexpected(ENODEV);
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return tl::unexpected(errno);
  ethtool_wolinfo wol{};
  wol.cmd = ETHTOOL_GWOL;
  ifreq ifr{};
  std::memcpy(ifr.ifr_name, interfaceName.data(), interfaceName.size());
  ifr.ifr_data = reinterpret_cast<char*>(&wol);
  const int result = ioctl(fd, SIOCETHTOOL, &ifr);
  const int error = errno;
  close(fd);
  if (result != 0) return tl::unexpected(error);
  return WakeModes{wol.supported, wol.wolopts};
}

}  // namespace netrouse
