// The system and processor this program was built for, as the report
// names them.
#pragma once

namespace netrouse {

// "windows", "linux" or "unknown".
const char* buildOS();
// "amd64", "arm64" or "unknown".
const char* buildArch();

}  // namespace netrouse
