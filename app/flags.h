// Command-line parsing: the nine options, the usage text and the errors.
#pragma once

#include <string>
#include <vector>

#include "app/config.h"

namespace netrouse {

struct FlagParse {
  enum class Outcome { Ok, Help, Error };
  Outcome outcome = Outcome::Ok;
  Config config;
  std::string stderrText;  // message and usage for Help and Error
};

// Parses the arguments that follow the program name.
FlagParse parseFlagArgs(const std::vector<std::string>& args);

std::string usageText();

// Parses the process arguments; on a help request or an error writes the
// usage to standard error and ends the process with status 0 or 2.
Config parseFlags(const std::vector<std::string>& args);

}  // namespace netrouse
