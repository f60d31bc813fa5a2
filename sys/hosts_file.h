// Where the system keeps its hosts file: /etc/hosts, or on Windows
// %SystemRoot%\System32\drivers\etc\hosts.
#pragma once

#include <string>

namespace netrouse {

std::string hostsFilePath();

}  // namespace netrouse
