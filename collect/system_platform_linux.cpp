// The Linux program collects Linux evidence.
#include "collect/linux_platform.h"

namespace netrouse {

const Platform& systemPlatform() {
  static const std::unique_ptr<Platform> platform = linuxPlatform(realLinuxSystem());
  return *platform;
}

}  // namespace netrouse
