// The computer makers' BIOS classes, read as each maker documents its
// format, into one setting with its current value, status and choices.
//
// HP (HP Client Management Interface technical white paper, "HP_BIOSEnumeration"):
//   CurrentValue holds the current choice; Value lists every choice with an
//   asterisk on the current one ("Disable,*Enable"). A list without a star
//   names no current choice: unknown.
// Lenovo (Lenovo "WMI BIOS Deployment Guide", Lenovo_BiosSetting; Linux's
//   think-lmi, commit 8a02d70679fc "Add possible_values for ThinkStation"):
//   CurrentSetting is "Name,Value", and on ThinkStations
//   "Name,Value;[Optional:Choice1,Choice2]": the value stops at ";".
// Dell Command | Monitor (Reference Guide, DCIM_BIOSEnumeration):
//   CurrentValue holds codes that PossibleValues lists and
//   PossibleValuesDescription names, index for index; a code that cannot be
//   named is unknown.
// Dell BIOS attributes without Command | Monitor (2018 and later commercial
//   PCs, "Dell Client BIOS WMI": root\dcim\sysman\biosattributes,
//   EnumerationAttribute): AttributeName, CurrentValue in words,
//   PossibleValue the choices.
#pragma once

#include <optional>

#include "collect/windows/inventory.h"
#include "report/report.h"

namespace netrouse {

// The setting of one row, with its status judged; nothing where the row is
// not a wake or power setting (or has no name).
std::optional<BIOSSettingReport> readVendorSetting(const VendorBIOSRow& row);

// "disabled", "enabled" or "unknown" for a setting's current value, by its
// words (runs of letters or digits) and the makers' own choice names.
std::string biosSettingStatus(std::string_view value);

}  // namespace netrouse
