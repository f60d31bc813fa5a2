#include "report/queries.h"

#include "util/address.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

bool containsAny(std::string_view name, std::initializer_list<const char*> parts) {
  const std::string lower = toLower(name);
  for (const char* p : parts) {
    if (lower.find(p) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

// Plain substring tests on purpose: makers name the same setting in many
// ways, so "Interpreter" counting as power saving (it holds "erp") is the
// price of also catching "ErP", "EuP 2013" and "ErP Ready".
bool isWOLSpecificSetting(std::string_view name) {
  return containsAny(name, {"wake", "wol", "magic", "pme", "resume", "power on", "power-on",
                            "pci-e", "pcie"});
}

bool isPowerSavingSetting(std::string_view name) {
  return containsAny(name, {"erp", "deep sleep", "deep power", "energy efficient", "eup"});
}

std::vector<AddressReport> ipv4Addresses(const InterfaceReport& ifc) {
  std::vector<AddressReport> out;
  if (!ifc.addresses) return out;
  for (const auto& a : *ifc.addresses) {
    auto ip = parseIP(a.address);
    if (ip && ipv4Form(*ip)) out.push_back(a);
  }
  return out;
}

const WindowsAdapterReport* findAdapterRow(const WindowsReport& windows, std::string_view name) {
  for (const auto& a : windows.adapters) {
    if (equalFold(a.name, name)) return &a;
  }
  return nullptr;
}

}  // namespace netrouse
