#include "collect/sources.h"

#include "collect/platform.h"
#include "sys/hostname.h"

namespace netrouse {

Sources systemSources() {
  Sources s;
  s.platform = &systemPlatform();
  s.hostName = hostName;
  s.now = utcNow;
  s.listInterfaces = listInterfaces;
  s.interfaceAddresses = interfaceAddresses;
  s.run = runCommand;
  s.send = sendDatagram;
  return s;
}

}  // namespace netrouse
