/*
 * Gathers what sysfs says about one network interface into a LinkFacts, on top of what the kernel
 * already reported through KnownLink. Values in KnownLink win, and the index and type files are
 * consulted where it holds 0. The name goes straight into paths under /sys/class/net, so it should
 * be one that isPlainInterfaceName accepts.
 */
#include "collect/linux/link_facts.h"

#include <algorithm>

#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {

bool isPlainInterfaceName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

namespace {

// systemd's Type= for an interface without DEVTYPE, from ARPHRD_*.
std::string typeOf(std::uint16_t hardwareType) {
  switch (hardwareType) {
    case 1: return "ether";
    case 32: return "infiniband";
    case 772: return "loopback";
    default: return "";
  }
}

}  // namespace

LinkFacts linkFacts(const RootedFiles& files, const KnownLink& known) {
  LinkFacts f;
  f.name = known.name;
  f.mac = known.mac;
  f.permanentMAC = known.permanentMAC;
  f.kind = known.kind;
  f.ifindex = known.index;
  const std::string base = "/sys/class/net/" + known.name;
  // The kernel's value 4 means that userspace renamed the interface, so its present name is not
  // the one the kernel gave.
  f.renamed = trimmedFirstLine(files, base + "/name_assign_type") == "4";
  if (auto uevent = files.read(base + "/uevent")) {
    for (std::string_view line : splitLines(*uevent)) {
      if (line.substr(0, 8) == "DEVTYPE=") f.type = std::string(trimSpace(line.substr(8)));
      // Where rtnetlink did not say (a test tree), the index from here.
      if (f.ifindex == 0 && line.substr(0, 8) == "IFINDEX=") {
        const std::string_view digits = trimSpace(line.substr(8));
        // At most nine digits are accepted, so the number fits an int.
        if (!digits.empty() && digits.size() < 10 && std::all_of(digits.begin(), digits.end(), isDecimalDigit)) {
          f.ifindex = static_cast<int>(saturatingDecimal(digits));
        }
      }
    }
  }
  // DEVTYPE, read above, comes before the hardware type: a wireless card reports hardware type 1
  // too and would otherwise become "ether".
  if (f.type.empty()) f.type = typeOf(known.hardwareType);
  if (f.type.empty() && known.hardwareType == 0) {
    const std::string type = trimmedFirstLine(files, base + "/type");
    if (!type.empty() && type.size() < 6 && std::all_of(type.begin(), type.end(), isDecimalDigit)) {
      f.type = typeOf(static_cast<std::uint16_t>(saturatingDecimal(type)));
    }
  }
  f.wireless = f.type == "wlan";
  f.device = files.exists(base + "/device");
  if (!f.device) return f;  // virtual: no driver, no bus, no PCI class
  f.driver = files.linkName(base + "/device/driver").value_or("");
  f.pciClass = trimmedFirstLine(files, base + "/device/class");
  // TLP's test for a wireless card.
  f.wireless = f.wireless || files.exists(base + "/device/ieee80211");
  // The subsystems of the device and the devices above it, as
  // SUBSYSTEMS== in a udev rule sees them.
  std::string device = base + "/device";
  // Each "/.." climbs one device from where the "device" link leads. The climb ends at the first
  // level without a subsystem, or after eight levels, and a subsystem met twice is listed once,
  // nearest first.
  for (int depth = 0; depth < 8; ++depth, device += "/..") {
    auto subsystem = files.linkName(device + "/subsystem");
    if (!subsystem) break;
    if (std::find(f.parentSubsystems.begin(), f.parentSubsystems.end(), *subsystem) == f.parentSubsystems.end()) {
      f.parentSubsystems.push_back(*subsystem);
    }
  }
  return f;
}

// An absent file or another value gives an empty string, so the caller can tell "not known" from
// the four words.
std::string addressAssignment(const RootedFiles& files, const std::string& name) {
  const std::string v = trimmedFirstLine(files, "/sys/class/net/" + name + "/addr_assign_type");
  if (v == "0") return "permanent";
  if (v == "1") return "random";
  if (v == "2") return "stolen";
  if (v == "3") return "set";
  return "";
}

}  // namespace netrouse
