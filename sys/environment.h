// A variable of the program's environment, as UTF-8.
#pragma once

#include <optional>
#include <string>

namespace netrouse {

std::optional<std::string> environmentVariable(const char* name);

}  // namespace netrouse
