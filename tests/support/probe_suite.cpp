/*
 * Supplies named probes, which each hand a text to a parser, and named texts shaped to be costly
 * or awkward to parse. The probes share one signature, so a caller can run each of them on each
 * text. They discard what the parsers return, leaving a caller to observe whether a probe
 * finishes, throws or takes too long.
 */
#include "tests/support/probe_suite.h"

#include "collect/windows/arp_neighbor.h"
#include "collect/windows/firmware.h"
#include "collect/windows/vendor_bios.h"
#include "collect/windows/gateway.h"
#include "collect/windows/inventory.h"
#include "collect/windows/ps_json.h"
#include "collect/windows/tool_text.h"
#include "collect/windows/vlan.h"
#include "collect/windows/wake.h"
#include "util/text.h"

namespace netrouse::testing {

std::vector<NamedProbe> allProbes() {
  // Makes a command runner that gives the same text whatever program and arguments it is asked
  // for. It keeps its own copy, so it doesn't depend on the view staying valid.
  auto answer = [](std::string_view text) {
    return [text = std::string(text)](const std::string&, const std::vector<std::string>&, const CommandOptions&) {
      return CommandResult{text, std::nullopt};
    };
  };
  return {
      {"isEnabled/isUnsupported", [](std::string_view t) { isEnabled(t), isUnsupported(t); }},
      // One line as long as the text: powercfg's lines reach it one by one.
      {"matchingLine", [](std::string_view t) { matchingLine({std::string(t)}, {"Ethernet 2", "Intel(R) I219-V"}); }},
      {"findWindowsVLANID", [](std::string_view t) { findWindowsVLANID(t); }},
      {"gatewayFromOutput", [](std::string_view t) { gatewayFromOutput(t); }},
      {"neighborFromOutput", [](std::string_view t) { neighborFromOutput(t); }},
      {"biosSettingStatus", [](std::string_view t) { biosSettingStatus(t); }},
      {"rawStringList", [](std::string_view t) { rawStringList(t); }},
      {"parseInventory", [](std::string_view t) { parseInventory(t); }},
      {"collectWindowsInventory",
       [answer](std::string_view t) { collectWindowsInventory(answer(t), "powercfg.exe", nullptr); }},
      // The text as a section's list, where the readers of each section
      // see it: one probe per section, each timed on its own.
      {"inventory adapters", [](std::string_view t) {
         // The text goes in unquoted, as JSON rather than as a string: "[1e999,1]" becomes a real
         // list, while blanks or words make the whole document malformed.
         parseInventory(R"({"Section":"adapters","Adapters":)" + std::string(t) + "}");
       }},
      {"inventory powercfg lines", [](std::string_view t) {
         parseInventory(R"({"Section":"power","WakeArmed":{"Exit":0,"Lines":)" + std::string(t) + "}}");
       }},
      {"inventory vendor settings", [](std::string_view t) {
         parseInventory(R"({"Section":"vendor-settings","Settings":)" + std::string(t) + "}");
       }},
  };
}

std::vector<NamedText> hostileTexts(std::size_t size) {
  // Appends whole units until the size is reached, so the result can overshoot by less than one
  // unit: size 10 with "1e999," gives 12 characters. The unit must not be empty, or the loop would
  // not end.
  auto repeat = [size](std::string_view unit) {
    std::string out;
    out.reserve(size + unit.size());
    while (out.size() < size) out += unit;
    return out;
  };
  const std::string blanks(size, ' ');
  // Built by appending: GCC 12 warns, wrongly, on "x" + std::string(...).
  auto joined = [](std::initializer_list<std::string_view> parts) {
    // The views may point into temporaries of the call, which live until the full expression ends;
    // the text is copied out before that.
    std::string out;
    for (auto p : parts) out.append(p);
    return out;
  };
  // Long runs of blanks before a mismatch expose a parser that retries from every blank: 1,000
  // blanks then cost about 500,000 steps. The closing "1]" after the big numbers avoids a trailing
  // comma, so that text keeps the form of a JSON array.
  return {
      {"blanks", blanks},
      {"value, blanks, more", joined({"WakeOnMagicPacket : Enabled", blanks, "(policy)"})},
      {"key, blanks, no colon", joined({"WakeOnMagicPacket", blanks, "x"})},
      {"vlan, blanks", joined({"VlanID", blanks, "x"})},
      {"gateway, blanks", joined({"Default Gateway", blanks, "."})},
      {"line feeds", std::string(size, '\n')},
      {"labels", repeat("vlan gateway next hop via ")},
      {"unresolved neighbours", repeat("00-00-00-00-00-00 invalid ")},
      {"list records", repeat("DisplayValue : Enabled\r\nRegistryKeyword : *PMARPOffload\r\n\r\n")},
      {"brackets", std::string(size, '[')},
      {"open string", joined({"\"", std::string(size, 'a')})},
      {"big numbers", joined({"[", repeat("1e999,"), "1]"})},
      {"words", repeat("Enabled Disabled Not ")},
  };
}

}  // namespace netrouse::testing
