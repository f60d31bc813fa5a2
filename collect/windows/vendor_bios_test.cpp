/*
 * Feeds made-up vendor rows to the BIOS setting reader and checks what comes out, so no WMI query
 * is made here. A row is a class path plus named members, each holding a list of strings, and
 * readVendorSetting() turns it into a setting or into nothing. The tests move from the makers'
 * formats, through the extra fields (source, note, on and off choice), to rows that must be
 * dropped. The last one calls biosSettingStatus() directly, because the status rests on that
 * function's reading of words.
 */
#include "collect/windows/vendor_bios.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

using Items = std::vector<std::string>;

// Members are a vector of pairs whose values are lists, so a single-valued member such as Name is
// still written as a list of one, while PossibleValues can carry several. Both arguments are taken
// by value and moved into the row, which lets the tables below pass temporaries.
VendorBIOSRow row(std::string source, std::vector<std::pair<std::string, Items>> members) {
  return {std::move(source), std::move(members)};
}

// Each maker's documented format, its samples as rows: the current value
// read, and the status judged from it.
TEST(VendorBIOS, DocumentedFormats) {
  // The class path has to be part of every case, because the member names alone do not tell the
  // formats apart: CurrentValue is a word in the HP and attribute rows but a code to look up in
  // the DCIM rows.
  const std::string hp = "root\\hpq\\HP_BIOSSetting";
  const std::string lenovo = "root\\wmi\\Lenovo_BiosSetting";
  const std::string dcim = "root\\dcim\\sysman\\DCIM_BIOSEnumeration";
  const std::string attributes = "root\\dcim\\sysman\\biosattributes\\EnumerationAttribute";
  const Items dellCodes = {"1", "2", "3", "4"};
  // Paired with dellCodes by position: code "2" is at index 1, where this list holds "LAN Only",
  // so the setting reads as "LAN Only" and enabled. Code "1" shows why the lookup must come before
  // the judging: as a bare word "1" means enabled, but here it names "Disabled". Keep both lists
  // the same length and in the same order when adding a choice.
  const Items dellWords = {"Disabled", "LAN Only", "LAN with PXE Boot", "WLAN Only"};
  const struct {
    const char* label;
    VendorBIOSRow row;
    const char* name;
    const char* value;
    const char* status;
  } cases[] = {
      // HP Client Management Interface: the star marks the current choice.
      {"HP star first", row(hp, {{"Name", {"Wake On LAN"}}, {"Value", {"*Enable,Disable"}}}), "Wake On LAN", "Enable",
       "enabled"},
      {"HP star second", row(hp, {{"Name", {"Wake On LAN"}}, {"Value", {"Disable,*Enable"}}}), "Wake On LAN", "Enable",
       "enabled"},
      {"HP a word choice", row(hp, {{"Name", {"Wake On LAN"}}, {"Value", {"Disable,*Boot to Network,Boot to Hard Drive"}}}),
       "Wake On LAN", "Boot to Network", "enabled"},
      {"HP disabled", row(hp, {{"Name", {"Wake On LAN"}}, {"Value", {"*Disable,Boot to Network"}}}), "Wake On LAN",
       "Disable", "disabled"},
      {"HP CurrentValue first", row(hp, {{"Name", {"Wake On LAN"}}, {"Value", {"Disable,*Enable"}}, {"CurrentValue", {"Enable"}}}),
       "Wake On LAN", "Enable", "enabled"},
      {"HP a list without a star", row(hp, {{"Name", {"Wake On LAN"}}, {"Value", {"Disable,Enable"}}}), "Wake On LAN",
       "Disable,Enable", "unknown"},
      {"HP power saving on", row(hp, {{"Name", {"Deep Sleep"}}, {"Value", {"Off,*On"}}}), "Deep Sleep", "On", "enabled"},
      {"HP S5 Maximum Power Savings", row(hp, {{"Name", {"S5 Maximum Power Savings"}}, {"Value", {"Disable,*Enable"}}}),
       "S5 Maximum Power Savings", "Enable", "enabled"},
      {"HP a plain value", row(hp, {{"Name", {"Wake On LAN"}}, {"Value", {"Enable"}}}), "Wake On LAN", "Enable",
       "enabled"},
      // Lenovo: "Name,Value", ThinkStations with ";[Optional:...]".
      {"Lenovo", row(lenovo, {{"CurrentSetting", {"WakeOnLAN,Enable"}}}), "WakeOnLAN", "Enable", "enabled"},
      {"Lenovo ACOnly", row(lenovo, {{"CurrentSetting", {"WakeOnLAN,ACOnly"}}}), "WakeOnLAN", "ACOnly", "enabled"},
      {"ThinkStation", row(lenovo, {{"CurrentSetting", {"WakeOnLAN,Enabled;[Optional:Disabled,Enabled]"}}}), "WakeOnLAN",
       "Enabled", "enabled"},
      {"ThinkStation disabled", row(lenovo, {{"CurrentSetting", {"WakeOnLAN,Disabled;[Optional:Disabled,Enabled]"}}}),
       "WakeOnLAN", "Disabled", "disabled"},
      // Dell Command | Monitor: codes named by their descriptions.
      {"Dell code", row(dcim, {{"AttributeName", {"Wake-On-LAN"}}, {"CurrentValue", {"2"}}, {"PossibleValues", dellCodes},
                               {"PossibleValuesDescription", dellWords}}),
       "Wake-On-LAN", "LAN Only", "enabled"},
      {"Dell code disabled", row(dcim, {{"AttributeName", {"Wake-On-LAN"}}, {"CurrentValue", {"1"}},
                                        {"PossibleValues", dellCodes}, {"PossibleValuesDescription", dellWords}}),
       "Wake-On-LAN", "Disabled", "disabled"},
      {"Dell code that cannot be named", row(dcim, {{"AttributeName", {"Wake-On-LAN"}}, {"CurrentValue", {"9"}},
                                                    {"PossibleValues", dellCodes}, {"PossibleValuesDescription", dellWords}}),
       "Wake-On-LAN", "9", "unknown"},
      {"Dell code 0 is no word", row(dcim, {{"AttributeName", {"Wake-On-LAN"}}, {"CurrentValue", {"0"}}}), "Wake-On-LAN",
       "0", "unknown"},
      {"Dell WLAN only", row(dcim, {{"AttributeName", {"Wake-On-LAN"}}, {"CurrentValue", {"4"}},
                                    {"PossibleValues", dellCodes}, {"PossibleValuesDescription", dellWords}}),
       "Wake-On-LAN", "WLAN Only", "unknown"},
      {"Dell deep sleep code", row(dcim, {{"AttributeName", {"Deep Sleep Control"}}, {"CurrentValue", {"3"}},
                                          {"PossibleValues", {"1", "2", "3"}},
                                          {"PossibleValuesDescription", {"Disabled", "Enabled in S5 only", "Enabled in S4 and S5"}}}),
       "Deep Sleep Control", "Enabled in S4 and S5", "enabled"},
      // Dell's BIOS attributes without Command | Monitor.
      {"Dell attribute", row(attributes, {{"AttributeName", {"WakeOnLan"}}, {"CurrentValue", {"LanWithPxeBoot"}}}),
       "WakeOnLan", "LanWithPxeBoot", "enabled"},
      {"Dell DeepSleepCtrl S5Only", row(attributes, {{"AttributeName", {"DeepSleepCtrl"}}, {"CurrentValue", {"S5Only"}}}),
       "DeepSleepCtrl", "S5Only", "enabled"},
      {"Dell DeepSleepCtrl off", row(attributes, {{"AttributeName", {"DeepSleepCtrl"}}, {"CurrentValue", {"Disabled"}}}),
       "DeepSleepCtrl", "Disabled", "disabled"},
  };
  for (const auto& c : cases) {
    const auto s = readVendorSetting(c.row);
    // A fatal check, since the lines below dereference the optional, which is undefined when it is
    // empty. One row that yields nothing therefore ends the whole test, and the label tells which
    // row it was; the cases after it are not run.
    ASSERT_TRUE(s) << c.label;
    EXPECT_EQ(s->name, c.name) << c.label;
    EXPECT_EQ(s->value, c.value) << c.label;
    // The status is not simply biosSettingStatus() of the value shown. "Disable,Enable" without a
    // star and the unnamed code "0" both hold what that function would take for a disabling word,
    // yet here they must come out as unknown.
    EXPECT_EQ(s->status, c.status) << c.label;
    // The same for all the makers, and also for cases whose status is unknown: it tells where the
    // value came from, not how well it was understood.
    EXPECT_EQ(s->confidence, "vendor-wmi");
  }
}

TEST(VendorBIOS, SourcesNotesAndChoices) {
  auto s = readVendorSetting(row("root\\wmi\\Lenovo_BiosSetting",
                                 {{"CurrentSetting", {"WakeOnLAN,Enabled;[Optional:Disabled,Enabled]"}}}));
  ASSERT_TRUE(s);
  // Lenovo's source is cut down to the class name, whereas the HP source further down keeps its
  // full path. Both forms are fixed by these checks.
  EXPECT_EQ(s->source, "Lenovo_BiosSetting");
  EXPECT_EQ(s->note, "Lenovo current BIOS setting");
  // Both choices come from the "[Optional:Disabled,Enabled]" tail, which is not part of the value
  // itself. The off choice stands first in that list, so position does not decide which is which.
  EXPECT_EQ(s->onChoice, "Enabled");
  EXPECT_EQ(s->offChoice, "Disabled");
  s = readVendorSetting(row("root\\hpq\\HP_BIOSSetting", {{"Name", {"Wake On LAN"}}, {"Value", {"Disable,*Enable"}}}));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->source, "root\\hpq\\HP_BIOSSetting");
  EXPECT_EQ(s->note, "HP current BIOS setting");
  // Choices keep the maker's own spelling, "Enable" here against Lenovo's "Enabled", and lose the
  // star that marks the current one.
  EXPECT_EQ(s->onChoice, "Enable");
  EXPECT_EQ(s->offChoice, "Disable");
  // The current value is Disabled, so the on choice has to be found among the others. WlanOnly
  // comes before LanOnly in the list, which means that taking the first choice other than the off
  // one would give the wrong answer.
  s = readVendorSetting(row("root\\dcim\\sysman\\biosattributes\\EnumerationAttribute",
                            {{"AttributeName", {"WakeOnLan"}}, {"CurrentValue", {"Disabled"}},
                             {"PossibleValue", {"Disabled", "WlanOnly", "LanOnly", "LanWithPxeBoot"}}}));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->note, "Dell BIOS provider present; verify exact menu semantics");
  EXPECT_EQ(s->onChoice, "LanOnly");  // wireless only does not wake the wired card
  EXPECT_EQ(s->offChoice, "Disabled");
}

// What is not a wake or power setting, or not a setting at all, is left out.
TEST(VendorBIOS, LeftOut) {
  const VendorBIOSRow cases[] = {
      row("root\\wmi\\Lenovo_BiosSetting", {{"CurrentSetting", {"Boot Order,A,B"}}}),
      row("root\\wmi\\Lenovo_BiosSetting", {{"CurrentSetting", {"WakeOnLAN"}}}),  // no comma
      row("root\\hpq\\HP_BIOSSetting", {{"Name", {"  "}}, {"Value", {"*Enable"}}}),
      row("root\\hpq\\HP_BIOSSetting", {{"Name", {"Num Lock State at Power-On"}}, {"Value", {"*Off,On"}}}),
      row("root\\cimv2\\Win32_BIOS", {{"Name", {"Wake On LAN"}}}),
  };
  EXPECT_FALSE(readVendorSetting(cases[0]));
  // The name alone would pass as a wake setting, as it does in the Lenovo cases above; the row is
  // dropped because without a comma there is no value to read.
  EXPECT_FALSE(readVendorSetting(cases[1]));
  // A name of blanks counts as no name, even with a well-formed starred value beside it.
  EXPECT_FALSE(readVendorSetting(cases[2]));
  EXPECT_TRUE(readVendorSetting(cases[3]));  // "Power-On" passes the filter, as the name test says
  // The same name is accepted from an HP row. This row has neither a maker's setting class as its
  // source nor any value.
  EXPECT_FALSE(readVendorSetting(cases[4]));
  // The filter reads name and value together.
  EXPECT_TRUE(readVendorSetting(row("root\\hpq\\HP_BIOSSetting", {{"Name", {"Option"}}, {"Value", {"Wake on LAN"}}})));
}

// Values are judged by whole words, without regard to case or outer blanks. "Enabled, Off in S5"
// splits into enabled, off, in and s5; it holds both an enabling and a disabling word, and the
// disabling one decides. "Onboard" is a single word, so the "on" it starts with does not count.
TEST(VendorBIOS, StatusByWords) {
  const struct {
    const char* value;
    const char* status;
  } cases[] = {
      {"Disabled", "disabled"}, {"Disable", "disabled"}, {"Off", "disabled"}, {" 0 ", "disabled"},
      {"FALSE", "disabled"}, {"No", "disabled"},
      {"Enabled", "enabled"}, {"Enable", "enabled"}, {"On", "enabled"}, {"1", "enabled"},
      {"Enabled in S4-S5", "enabled"}, {"yes", "enabled"},
      // Substrings do not count: these are not "no", "on" or "off".
      {"Unknown", "unknown"}, {"Normal", "unknown"}, {"None", "unknown"}, {"Auto", "unknown"},
      {"Onboard", "unknown"}, {"Primary", "unknown"}, {"", "unknown"},
      // The makers' own choices.
      {"LanOnly", "enabled"}, {"lanwithpxeboot", "enabled"}, {"LanWlan", "enabled"}, {"ACOnly", "enabled"},
      {"ACandBattery", "enabled"}, {" Boot to Network ", "enabled"}, {"Boot to Hard Drive", "enabled"},
      {"Follow Boot Order", "enabled"}, {"LAN Only", "enabled"}, {"LAN or WLAN", "enabled"},
      {"LAN with PXE Boot", "enabled"}, {"S5Only", "enabled"}, {"S4AndS5", "enabled"},
      // Wireless only does not wake the wired card.
      {"WlanOnly", "unknown"}, {"WLAN Only", "unknown"},
      // A disabling word wins.
      {"Enabled, Off in S5", "disabled"}, {"Disabled (LanOnly)", "disabled"},
  };
  // The value itself serves as the failure label. The returned std::string is compared with the
  // expected text by content, not by pointer.
  for (const auto& c : cases) EXPECT_EQ(biosSettingStatus(c.value), c.status) << c.value;
}

}  // namespace
}  // namespace netrouse
