// PowerShell's JSON: the inventory document, adapters, advanced
// properties, string lists and the vendor BIOS settings.
#include <cstdint>
#include <string>

#include "collect/windows/firmware.h"
#include "collect/windows/ps_json.h"
#include "collect/windows/inventory.h"

using namespace netrouse;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  rawObjectList(text);
  rawStringList(text);
  // What parses writes back as JSON that parses to the same value.
  if (auto value = parseJSON(text)) {
    auto again = parseJSON(dumpJSON(*value));
    if (!again || dumpJSON(*again) != dumpJSON(*value)) __builtin_trap();
  }
  parseWindowsAdapters(text);
  parseWindowsAdvanced(text);
  CommandRunner answer = [&](const std::string&, const std::vector<std::string>&) {
    return CommandResult{text, std::nullopt};
  };
  WindowsReport w = collectWindowsReport(answer);
  if (w.notes.size() > 1) __builtin_trap();  // never more than one note
  for (const auto& s : detectWindowsBIOSSettings(answer)) {
    if (s.name.empty()) __builtin_trap();
  }
  return 0;
}
