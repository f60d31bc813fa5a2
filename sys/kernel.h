// The running kernel's name and release, as uname reports them.
#pragma once

#include <string>

namespace netrouse {

// "Linux 6.1.0-18-amd64"; empty when uname fails.
std::string kernelRelease();

}  // namespace netrouse
