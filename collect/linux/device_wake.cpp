/*
 * Reads a network device's wake setting from sysfs and its line in the ACPI wakeup table, giving
 * an empty string when the device or its line can't be found.
 */
#include "collect/linux/device_wake.h"

#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {

std::string deviceWakeup(const RootedFiles& files, const std::string& name) {
  return trimmedFirstLine(files, "/sys/class/net/" + name + "/device/power/wakeup");
}

std::string acpiWakeupLine(const RootedFiles& files, const std::string& name) {
  const auto device = files.linkName("/sys/class/net/" + name + "/device");
  if (!device) return "";
  auto table = files.read("/proc/acpi/wakeup");
  if (!table) return "";
  for (std::string_view line : splitLines(*table)) {
    const std::vector<std::string> w = splitWords(line);
    for (const auto& word : w) {
      // Cuts at the first colon only, because the device name has colons too: "pci:0000:00:1f.6"
      // gives "0000:00:1f.6".
      const std::size_t colon = word.find(':');
      if (colon != std::string::npos && word.substr(colon + 1) == *device) return joinTexts(w, " ");
    }
  }
  return "";
}

}  // namespace netrouse
