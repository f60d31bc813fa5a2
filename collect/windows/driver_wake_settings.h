// The driver settings beside the magic packet that decide whether and when
// a Windows adapter wakes the machine, found by their registry keyword (or,
// for drivers that name them so, their English display name), each with
// the documentation it rests on in driver_wake_settings.cpp.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "collect/windows/inventory.h"
#include "report/report.h"

namespace netrouse {

// The settings of the table found among an adapter's driver properties,
// with their state judged.
std::vector<WakeReport::DriverSetting> driverWakeSettings(const std::vector<AdapterProperty>& properties);

// Why the adapter's power-management values cannot be trusted, from
// AllowComputerToTurnOffDevice and the PnPCapabilities value; empty when
// nothing says so.
std::string untrustedPowerManagement(const std::string& allowTurnOff, const std::vector<AdapterProperty>& properties);

}  // namespace netrouse
