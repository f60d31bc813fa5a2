/*
 * Finds an interface's VLAN ID from three kinds of evidence, the strongest first: the adapter's
 * VLAN property, the driver's advanced properties, then the interface name. The first two run a
 * PowerShell script and parse its text; a script that gives no answer or no number leads on to the
 * next step. The first ID found ends the search, and its source and note tell the reader how far
 * to rely on it.
 */
#include "collect/vlan.h"

#include "probe/regex.h"
#include "probe/text_probes.h"
#include "probe/unicode.h"

namespace netrouse {
namespace {

// A digit run's value; beyond 64 bits it is the largest 64-bit value.
std::int64_t digitsValue(std::string_view digits) {
  constexpr std::int64_t kMax = INT64_MAX;
  std::int64_t v = 0;
  for (char c : digits) {
    const int d = c - '0';
    // Tested before multiplying, since signed overflow is undefined. With v at 922337203685477580
    // a 7 still fits and gives exactly the maximum; an 8 lowers the limit to 922337203685477579
    // and saturates.
    if (v > (kMax - d) / 10) return kMax;
    v = v * 10 + d;
  }
  return v;
}

// Group 1 of the pattern must capture digits only, because digitsValue does not check its
// characters.
std::optional<std::int64_t> firstDigits(const boost::regex& pattern, std::string_view text) {
  auto digits = matchGroup(pattern, text, 1);
  return digits ? std::optional<std::int64_t>(digitsValue(*digits)) : std::nullopt;
}

VLANReport outcome(std::optional<std::int64_t> id, const char* source, const char* note) {
  VLANReport v;
  v.Detected = id.has_value();
  v.ID = id;
  v.Source = source;
  v.Note = note;
  return v;
}

}  // namespace

// Sent verbatim, like every script of the program.
const char* const vlanAdapterScriptTemplate =
    "$x=Get-NetAdapterVlan -Name %s -ErrorAction SilentlyContinue; if($x){$x | Format-List}";

// Prints display name, display value and registry keyword with bars between them;
// findWindowsVLANID depends on the value being the second field.
const char* const vlanDriverScriptTemplate =
    "Get-NetAdapterAdvancedProperty -Name %s -ErrorAction SilentlyContinue | Where-Object { "
    "$_.DisplayName -match '(?i)VLAN|802.1Q' -or $_.RegistryKeyword -match '(?i)VLAN' } | "
    "ForEach-Object { \"$($_.DisplayName)|$($_.DisplayValue)|$($_.RegistryKeyword)\" }";

std::optional<std::int64_t> findVLANID(std::string_view text) {
  // A colon or space must stand between the word and the number: "VlanID : 20" and "vlan 20" give
  // 20, while "vlan20" gives nothing. The word boundary keeps out longer words that merely end in
  // "vlan".
  static const boost::regex kVLANID(R"((?i)\bvlan(?:id)?[\t\n\f\r ]*[: ][\t\n\f\r ]*([0-9]+))",
                                    boost::regex::perl);
  return firstDigits(kVLANID, text);
}

// Returns -1 for anything but one to four digits after trimming. A number read lies between 0 and
// 9999, so the two cannot be confused.
std::int64_t parseVLANNumber(std::string_view text) {
  const std::string_view t = trimSpace(text);
  if (t.empty() || t.size() > 4) return -1;
  for (char c : t) {
    if (c < '0' || c > '9') return -1;
  }
  return digitsValue(t);
}

std::optional<std::int64_t> findWindowsVLANID(std::string_view text) {
  for (const std::string_view line : splitLines(text)) {
    const std::size_t bar = line.find('|');
    if (bar == std::string_view::npos) continue;  // fewer than two fields
    const std::size_t next = line.find('|', bar + 1);
    // In "VLAN ID|20|VlanID" the bars are at 7 and 10, so two characters from 8 are read. Without
    // a second bar the rest of the line is the value. A value such as "Enabled" gives -1 and the
    // next line is tried.
    const std::int64_t n = parseVLANNumber(line.substr(bar + 1, next == std::string_view::npos
                                                                    ? std::string_view::npos
                                                                    : next - bar - 1));
    if (n >= 0) return n;
  }
  return std::nullopt;
}

VLANReport detectVLAN(const std::string& interfaceName, const CommandRunner& run) {
  CommandResult adapter = runPowerShell(run, fillScript(vlanAdapterScriptTemplate, interfaceName));
  if (adapter.answered()) {
    if (auto id = findVLANID(adapter.output)) {
      return outcome(id, "Get-NetAdapterVlan",
                     "来自 Windows 网卡 VLAN 属性；交换机端口/VLAN 放行仍需人工确认。");
    }
  }
  // Run only when the first script gave no ID, which spares a second PowerShell call.
  CommandResult driver = runPowerShell(run, fillScript(vlanDriverScriptTemplate, interfaceName));
  if (driver.answered()) {
    if (auto id = findWindowsVLANID(driver.output)) {
      return outcome(id, "Get-NetAdapterAdvancedProperty",
                     "来自 Windows 驱动高级 VLAN 属性；交换机端口/VLAN 放行仍需人工确认。");
    }
  }
  // Digits at the very end of the name, right after a dot or "vlan".
  static const boost::regex kNameVLAN(R"((?i)(?:\.|vlan)([0-9]+)\z)", boost::regex::perl);
  // The end anchor matters: "Ethernet.30" gives 30, but "vlan20 x" gives nothing.
  if (auto id = firstDigits(kNameVLAN, interfaceName)) {
    return outcome(id, "interface-name (inferred)", "仅从接口命名推断，不能替代交换机配置证据。");
  }
  return outcome(std::nullopt, "",
                 "未从本机接口得到 VLAN ID；请核对交换机端口的 access/native VLAN 或 VLAN relay。");
}

}  // namespace netrouse
