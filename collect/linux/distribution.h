// The distribution's name from os-release.
#pragma once

#include <string>
#include <string_view>

#include "collect/linux/files.h"

namespace netrouse {

// PRETTY_NAME of /etc/os-release (else /usr/lib/os-release), unquoted.
std::string linuxDistribution(const RootedFiles& files);
// One value of os-release text, unquoted as the shell would.
std::string osReleaseValue(std::string_view text, std::string_view key);

}  // namespace netrouse
