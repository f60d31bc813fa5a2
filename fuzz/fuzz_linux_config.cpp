// The Linux configuration readers: one input as every kind of file at
// once (keyfile, .link, netplan YAML, TLP, udev rule, interfaces), then the
// verdict for one card, and the pure readers of kernel texts.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "collect/linux/distribution.h"
#include "collect/linux/gateway.h"
#include "collect/linux/owners.h"
#include "util/glob.h"

using namespace netrouse;
namespace fs = std::filesystem;

namespace {

// Never destroyed, so the removal at exit can still name it.
const fs::path& root() {
  static const fs::path* const dir = [] {
    auto* d = new fs::path(fs::temp_directory_path() / ("netrouse-fuzz-root-" + std::to_string(getpid())));
    for (const char* program : {"/usr/sbin/NetworkManager", "/usr/sbin/netplan", "/usr/sbin/tlp", "/sbin/ifup",
                                "/etc/network/if-pre-up.d/ethtool"}) {
      const std::string full = d->string() + program;
      fs::create_directories(full.substr(0, full.rfind('/')));
      std::ofstream{full};
    }
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(root(), ec);
    });
    return d;
  }();
  return *dir;
}

void put(const std::string& path, const std::string& text) {
  const std::string full = root().string() + path;
  fs::create_directories(full.substr(0, full.rfind('/')));
  std::ofstream(full, std::ios::binary) << text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const char* path : {"/etc/NetworkManager/system-connections/x.nmconnection",
                           "/etc/NetworkManager/conf.d/x.conf", "/etc/systemd/network/50-x.link",
                           "/etc/netplan/50-x.yaml", "/etc/tlp.conf", "/etc/udev/rules.d/70-x.rules",
                           "/etc/network/interfaces"}) {
    put(path, text);
  }
  std::vector<std::string> notes;
  const PersistenceConfig config = readPersistence(RootedFiles(root().string()), notes);
  LinkFacts link;
  link.name = "enp3s0";
  link.mac = "3c:7c:3f:1a:2b:3c";
  link.permanentMAC = link.mac;
  link.driver = "r8169";
  link.type = "ether";
  const Persistence p = interfacePersistence(config, link);
  if (p.verdict.decider && *p.verdict.decider >= p.owners.size()) __builtin_trap();
  if ((p.verdict.wake == BootWake::None) != !p.verdict.decider) __builtin_trap();

  parseNMWakeFlags(text);
  osReleaseValue(text, "PRETTY_NAME");
  gatewayFromRouteTable(text, "enp3s0");
  const std::size_t half = text.size() / 2;
  globMatch(std::string_view(text).substr(0, half), std::string_view(text).substr(half));
  return 0;
}
