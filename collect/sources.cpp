/*
 * Binds each collection source to the real system call wrapper; nothing is queried here, since
 * every member is a callable that runs when the collector invokes it.
 */
#include "collect/sources.h"

#include "sys/build_target.h"
#include "sys/hostname.h"
#include "sys/privilege.h"

namespace netrouse {

Sources systemSources() {
  Sources s;
  s.system = [] { return HostSystem{buildOS(), buildArch()}; };
  s.hostName = hostName;
  s.now = utcNow;
  s.listInterfaces = listInterfaces;
  s.interfaceAddresses = interfaceAddresses;
  s.interfaceGateways = interfaceGateways;
  s.neighborTable = neighborTable;
  s.elevated = runsElevated;
  s.firmwareType = systemFirmwareType;
  return s;
}

}  // namespace netrouse
