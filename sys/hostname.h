// The machine's host name.
#pragma once

#include <optional>
#include <string>

namespace netrouse {

std::optional<std::string> hostName();

}  // namespace netrouse
