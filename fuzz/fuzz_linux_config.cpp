// The Linux configuration readers, without the disk: one input parsed as
// every kind of file at once (keyfile, .link and its drop-in, netplan YAML,
// TLP lines, udev rules, interfaces), the owners and the verdict for one
// card from them, and the pure readers of kernel texts.
#include <cstdint>
#include <string>

#include "collect/linux/distribution.h"
#include "collect/linux/gateway.h"
#include "collect/linux/next_boot.h"
#include "util/glob.h"

using namespace netrouse;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  PersistenceConfig config;
  config.files = RootedFiles("/nonexistent-netrouse-fuzz-root");  // no files: the input is all there is
  LinkFile link = parseLinkFile("/etc/systemd/network/50-x.link", text);
  applyLinkDropIn(link, "/etc/systemd/network/50-x.link.d/x.conf", text);
  config.links.files.push_back(std::move(link));
  config.nm.installed = true;
  config.nm.profiles.push_back(parseNMProfile("/etc/NetworkManager/system-connections/x.nmconnection", text));
  config.netplan = parseNetplan({{"/etc/netplan/50-x.yaml", text}});
  config.netplan.installed = true;
  for (const auto& d : config.netplan.ethernets) {
    if (d.id.empty()) __builtin_trap();
  }
  const NetplanOutput rendered = renderNetplan(config.netplan);
  config.links.files.insert(config.links.files.end(), rendered.links.begin(), rendered.links.end());
  config.nm.profiles.insert(config.nm.profiles.end(), rendered.profiles.begin(), rendered.profiles.end());
  for (auto& [number, line] : logicalLines(text)) {
    if (auto tlp = parseTLPLine(line); tlp && tlp->name.empty()) __builtin_trap();
    if (auto rule = parseUdevRule({"/etc/udev/rules.d/70-x.rules", number, line})) config.udev.rules.push_back(*rule);
  }
  config.ifupdown.installed = true;
  parseInterfaces("/etc/network/interfaces", text, config.ifupdown, {});

  LinkFacts card;
  card.name = "enp3s0";
  card.ifindex = 2;
  card.mac = "3c:7c:3f:1a:2b:3c";
  card.permanentMAC = card.mac;
  card.driver = "r8169";
  card.type = "ether";
  card.pciClass = "0x020000";
  const Persistence p = interfacePersistence(config, card);
  if (p.verdict.decider && *p.verdict.decider >= p.owners.size()) __builtin_trap();
  if ((p.verdict.wake == BootWake::None) != !p.verdict.decider) __builtin_trap();

  parseNMNumber(text);
  osReleaseValue(text, "PRETTY_NAME");
  gatewayFromRouteTable(text, "enp3s0");
  const std::size_t half = text.size() / 2;
  globMatch(std::string_view(text).substr(0, half), std::string_view(text).substr(half));
  return 0;
}
