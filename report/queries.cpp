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
//
// A name that only says "wake", "resume" or "power on by" must also name
// the wired network: makers have many wake settings that are not the
// card's (Dell's "USB Wake Support" and "WakeOnDock", HP's "Num Lock State
// at Power-On", "Wake unit from sleep when lid is opened"), and one of those
// turned off is no reason for a failed wake on LAN.
bool isWOLSpecificSetting(std::string_view name) {
  if (containsAny(name, {"wol", "magic", "pme", "pci-e", "pcie"})) return true;
  if (!containsAny(name, {"wake", "resume", "power on by", "power-on by"})) return false;
  const std::string lower = toLower(name);
  for (std::size_t at = lower.find("lan"); at != std::string::npos; at = lower.find("lan", at + 1)) {
    if (at == 0 || lower[at - 1] != 'w') return true;  // "LAN", not "WLAN"
  }
  return containsAny(name, {"network", "ethernet", "nic", "pci"});
}

bool isPowerSavingSetting(std::string_view name) {
  // "deepsleep": Dell's DeepSleepCtrl (Dell Command | Configure, Power
  // Management: Disabled, S5Only, S4AndS5). "s5 maximum power saving": HP's
  // S5 Maximum Power Savings, which cuts power to the board in S5 (HP
  // BIOS Configuration Utility user guide).
  return containsAny(name, {"erp", "deep sleep", "deepsleep", "deep power", "energy efficient", "eup",
                            "s5 maximum power saving"});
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
