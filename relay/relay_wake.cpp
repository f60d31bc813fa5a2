#include "relay/relay_wake.h"

namespace netrouse {

WakeConfig wakeConfigFor(const RelayTarget& target, const WakeAsk& ask) {
  WakeConfig config;  // netrouse-wake's defaults: three packets per way, 100 ms apart
  config.targets = {hardwareAddrText(std::vector<std::uint8_t>(target.mac.begin(), target.mac.end()))};
  config.ip = target.ip;
  config.interfaces = target.interfaces;
  config.ports = target.ports;
  config.password = target.password;
  config.waitSeconds = target.ip ? ask.waitSeconds : 0;
  config.checkTcp = ask.checkTcp;
  config.json = true;
  return config;
}

}  // namespace netrouse
