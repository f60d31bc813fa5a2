// PowerShell's JSON: the inventory's sections, adapters, advanced
// properties, string lists and the makers' BIOS rows.
#include <cstdint>
#include <string>

#include "collect/windows/ps_json.h"
#include "collect/windows/inventory.h"
#include "collect/windows/vendor_bios.h"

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
  // The text as the whole output, and as each section's list.
  CommandRunner answer = [&](const std::string&, const std::vector<std::string>&, const CommandOptions&) {
    return CommandResult{text, std::nullopt};
  };
  const std::string asLists = R"({"Section":"adapters","Adapters":)" + text + "}\n" +
                              R"({"Section":"power","WakeArmed":{"Exit":0,"Lines":)" + text + "}}\n" +
                              R"({"Section":"vendor-settings","Settings":)" + text + "}";
  for (const WindowsInventory& inv : {collectWindowsInventory(answer, "powercfg.exe", nullptr), parseInventory(asLists)}) {
    if (inv.adapters.size() != inv.report.adapters.size()) __builtin_trap();
    // Every maker's row is read to a named setting with a status word, or left out.
    for (const auto& row : inv.vendorBIOS) {
      const auto s = readVendorSetting(row);
      if (s && (s->name.empty() || (s->status != "enabled" && s->status != "disabled" && s->status != "unknown"))) {
        __builtin_trap();
      }
    }
    for (std::size_t i = 0; i < inv.received.size(); ++i) {  // each section counts once
      for (std::size_t j = i + 1; j < inv.received.size(); ++j) {
        if (inv.received[i] == inv.received[j]) __builtin_trap();
      }
    }
  }
  return 0;
}
