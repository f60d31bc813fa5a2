#include "app/config.h"

namespace netrouse {

bool hasTargetOptions(const Config& c) {
  return !c.TargetMAC.empty() || !c.TargetIP.empty() || c.TargetVLAN.has_value() ||
         !c.Broadcast.empty() || c.SendWOL;
}

TargetRequest targetRequest(const Config& c) {
  return {.Interface = c.Interface,
          .MAC = c.TargetMAC,
          .IP = c.TargetIP,
          .VLAN = c.TargetVLAN,
          .Broadcast = c.Broadcast,
          .Port = c.Port,
          .Send = c.SendWOL};
}

}  // namespace netrouse
