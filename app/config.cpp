/*
 * Tells whether a target was described and packs its options for the target step; interface and
 * port alone do not count as a target.
 */
#include "app/config.h"

namespace netrouse {

bool hasTargetOptions(const Config& c) {
  return !c.targetMAC.empty() || !c.targetIP.empty() || c.targetVLAN.has_value() ||
         !c.broadcast.empty() || c.sendWOL;
}

TargetRequest targetRequest(const Config& c) {
  return {.interfaceName = c.interfaceName,
          .mac = c.targetMAC,
          .ip = c.targetIP,
          .vlan = c.targetVLAN,
          .broadcast = c.broadcast,
          .port = c.port,
          .send = c.sendWOL};
}

}  // namespace netrouse
