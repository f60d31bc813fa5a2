// The system and processor this program was built for, as the report
// names them, and which build of which version it is.
#pragma once

namespace netrouse {

// "windows", "linux" or "unknown".
const char* buildOS();
// "amd64", "arm64" or "unknown".
const char* buildArch();
// The version this program is ("0.2.0") and the day it was built
// ("2027-01-04", from SOURCE_DATE_EPOCH where that is set).
const char* buildVersion();
const char* buildDate();

}  // namespace netrouse
