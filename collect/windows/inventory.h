// The Windows inventory: edition, Secure Boot, fast startup, sleep states,
// wake devices and one row per network adapter, from one PowerShell run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "collect/windows/tool_runner.h"
#include "report/report.h"

namespace netrouse {

extern const char* const windowsInventoryScript;

// Never fails: problems end up as the record's one note.
WindowsReport collectWindowsReport(const CommandRunner& run);

std::vector<WindowsAdapterReport> parseWindowsAdapters(std::string_view raw);

// "DisplayName=DisplayValue" of each advanced wake property, joined by "; ".
std::string parseWindowsAdvanced(std::string_view element);

}  // namespace netrouse
