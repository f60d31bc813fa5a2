// netrouse-relay: wakes the machines its configuration names, for the
// clients its tokens name, the way netrouse-wake does, and says whether
// they woke.
#include <string>

#include "app/machine_wake.h"
#include "relay/relay_program.h"
#include "sys/args.h"
#include "sys/console.h"
#include "sys/hostname.h"
#include "sys/program_start.h"
#include "util/utf8.h"
#include "wake/wake_run.h"

int main(int argc, char** argv) {
  using namespace netrouse;
  // SIGTERM, SIGINT and SIGHUP are the service's own (serve waits for them).
  startProgram(OnInterrupt::End);
  const WakeSystem wake = machineWakeSystem(false);
  RelaySystem system;
  system.out = [](std::string_view t) { return writeStdoutReporting(toValidUtf8(t)); };
  system.err = [](std::string_view t) { writeStderr(toValidUtf8(t)); };
  system.hostName = [] { return hostName().value_or("netrouse-relay"); };
  system.wake = [wake](const WakeConfig& config, const MACBytes& mac) { return performWake(config, {mac}, wake); };
  system.answersNow = [wake](const IPv4& ip, const std::vector<std::uint16_t>& ports) {
    return answersNow(ip, ports, wake.watch);
  };
  return endProgram(runRelay(programArguments(argc, argv), system));
}
