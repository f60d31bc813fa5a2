// Command-line parsing: the nine options, the usage text and the errors.
#pragma once

#include <string>
#include <vector>

#include "app/config.h"
#include "util/flag_parser.h"

namespace netrouse {

// Parses the arguments that follow the program name.
CommandLine<Config> parseFlagArgs(const std::vector<std::string>& args);

std::string usageText();

}  // namespace netrouse
