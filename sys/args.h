// The program's command-line arguments as UTF-8 texts.
#pragma once

#include <string>
#include <vector>

namespace netrouse {

// The arguments after the program name.
std::vector<std::string> programArguments(int argc, char** argv);

}  // namespace netrouse
