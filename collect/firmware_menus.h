// The start of every firmware record, on either system.
#pragma once

#include "report/report.h"

namespace netrouse {

// No system interface shows the BIOS/UEFI menus, so the wake setting is
// unread and the notes say what to check by hand.
FirmwareReport firmwareMenusUnread();

}  // namespace netrouse
