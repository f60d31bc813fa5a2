/*
 * Builds the WakeSystem that ties the wake code to the real machine: interfaces, routes, channels,
 * probes, console and clocks. Little happens while it is built: the target system and the hosts
 * file path are settled then, and the other members are functions that do their work when called.
 * The interruptible flag decides one thing, which pause function the watch gets.
 */
#include "app/machine_wake.h"

#include <chrono>
#include <random>
#include <thread>

#include "report/time_point.h"
#include "sys/build_target.h"
#include "sys/clock.h"
#include "sys/console.h"
#include "sys/environment.h"
#include "sys/hosts_file.h"
#include "sys/https_client.h"
#include "sys/interrupt.h"
#include "sys/netif.h"
#include "sys/process.h"
#include "sys/route_lookup.h"
#include "util/utf8.h"

namespace netrouse {
namespace {

// A card whose addresses cannot be read stays in the result with an empty address list; a failed
// listing of the interfaces is what fails the call.
tl::expected<std::vector<WakeInterface>, std::string> machineInterfaces() {
  auto list = listInterfaces();
  if (!list) return tl::unexpected(list.error());
  std::vector<WakeInterface> out;
  for (auto& ifc : *list) {
    WakeInterface w{ifc, interfaceAddresses(ifc).value_or(std::vector<AddressEntry>{})};
    out.push_back(std::move(w));
  }
  return out;
}

// Sleeps in short steps so that Ctrl+C ends a pause at once.
bool pauseUnlessInterrupted(std::chrono::milliseconds length) {
  // The end is fixed once on the steady clock, so oversleeping in single steps does not add up and
  // a change of the wall clock does not move it.
  const auto end = std::chrono::steady_clock::now() + length;
  while (!interrupted()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return true;
    // Sleeps for the time left or 20 ms, whichever is less: a 50 ms pause takes steps of about 20,
    // 20 and 10 ms.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(20)));
  }
  return false;
}

bool pauseWhole(std::chrono::milliseconds length) {
  std::this_thread::sleep_for(length);
  return true;
}

}  // namespace

WakeSystem machineWakeSystem(bool interruptible) {
  WakeSystem system;
  system.windows = std::string_view(buildOS()) == "windows";
  // ethers(5) is a Unix file; Windows keeps none.
  system.systemEthers = system.windows ? "" : "/etc/ethers";
  system.hostsFile = hostsFilePath();
  system.readFile = readRegularFile;
  system.interfaces = machineInterfaces;
  system.route = [](const IPv4& ip) { return routeTo(ip); };
  system.open = openChannel;
  // Sixteen random hex digits, 64 bits in all, drawn afresh on each call.
  system.probeId = [] {
    std::random_device random;
    std::string id;
    for (int i = 0; i < 16; ++i) id += "0123456789abcdef"[random() % 16];
    return id;
  };
  system.wallClockMs = [] { return unixMillis(timePointOf(utcNow())); };
  system.watch.neighbors = neighborTable;
  system.watch.openEcho = openEchoProbe;
  system.watch.startTcp = startTcpProbe;
  system.watch.now = [] { return std::chrono::steady_clock::now(); };
  system.watch.pause = interruptible ? pauseUnlessInterrupted : pauseWhole;
  system.out = [](std::string_view t) { return writeStdoutReporting(toValidUtf8(t)); };
  system.err = [](std::string_view t) { writeStderr(toValidUtf8(t)); };
  system.https = httpsCall;
  system.environment = environmentVariable;
  return system;
}

}  // namespace netrouse
