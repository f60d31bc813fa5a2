#include "collect/linux/link_facts.h"

#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {

bool isPlainInterfaceName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

LinkFacts linkFacts(const RootedFiles& files, const std::string& name, const std::string& mac,
                    const std::string& permanentMAC, const std::string& kind) {
  LinkFacts f;
  f.name = name;
  f.mac = mac;
  f.permanentMAC = permanentMAC;
  f.kind = kind;
  const std::string base = "/sys/class/net/" + name;
  f.driver = files.linkName(base + "/device/driver").value_or("");
  f.renamed = trimmedFirstLine(files, base + "/name_assign_type") == "4";
  if (auto uevent = files.read(base + "/uevent")) {
    for (std::string_view line : splitLines(*uevent)) {
      if (line.substr(0, 8) == "DEVTYPE=") f.type = std::string(trimSpace(line.substr(8)));
    }
  }
  if (f.type.empty()) {
    const std::string type = trimmedFirstLine(files, base + "/type");
    f.type = type == "1" ? "ether" : type == "772" ? "loopback" : type == "32" ? "infiniband" : "";
  }
  return f;
}

std::string addressAssignment(const RootedFiles& files, const std::string& name) {
  const std::string v = trimmedFirstLine(files, "/sys/class/net/" + name + "/addr_assign_type");
  if (v == "0") return "permanent";
  if (v == "1") return "random";
  if (v == "2") return "stolen";
  if (v == "3") return "set";
  return "";
}

}  // namespace netrouse
