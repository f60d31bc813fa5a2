// netrouse-listen: run on the machine to be woken, while it is awake, to
// see whether magic packets reach it, and what they carry. It sends
// nothing and writes nothing but its report (and --output, when asked).
#include <chrono>

#include "listen/listen_program.h"
#include "sys/args.h"
#include "sys/build_target.h"
#include "sys/console.h"
#include "sys/file.h"
#include "sys/firewall.h"
#include "sys/interrupt.h"
#include "sys/netif.h"
#include "sys/process.h"
#include "sys/program_start.h"
#include "util/utf8.h"

int main(int argc, char** argv) {
  using namespace netrouse;
  startProgram(OnInterrupt::SetFlag);
  ListenSystem system;
  system.rawRefused = kRawFramesRefused;
  system.platform = std::string_view(buildOS()) == "windows" ? ListenPlatform::Windows : ListenPlatform::Other;
  system.openOutput = OutputFile::open;
  system.interfaces = []() -> tl::expected<std::vector<LocalInterface>, std::string> {
    auto list = listInterfaces();
    if (!list) return tl::unexpected(list.error());
    std::vector<LocalInterface> local;
    for (const auto& ifc : *list) {
      local.push_back({ifc.name, ifc.hardwareAddr, permanentAddress(ifc),
                       interfaceAddresses(ifc).value_or(std::vector<AddressEntry>{})});
    }
    return local;
  };
  system.openSource = openPacketSource;
  system.portOwner = udpPortOwner;
  system.firewall = readFirewallPolicy;
  system.now = utcNow;
  system.localOffset = localOffsetSeconds;
  system.monotonic = [] { return std::chrono::steady_clock::now(); };
  system.interrupted = interrupted;
  system.out = [](std::string_view t, WriteDeadline giveUpAt) { return writeStdoutReporting(toValidUtf8(t), giveUpAt); };
  system.err = [](std::string_view t) { writeStderr(toValidUtf8(t)); };
  return endProgram(runListen(programArguments(argc, argv), system));
}
