// Standard output and standard error. Texts are UTF-8; a console gets them
// as Unicode characters, a file or pipe gets the bytes unchanged.
#pragma once

#include <string_view>

namespace netrouse {

// Write errors are ignored: there is nowhere left to report them.
void writeStdout(std::string_view text);
void writeStderr(std::string_view text);

// Standard error is a console (a terminal), where someone watches: the
// place for progress that a log file or pipe should not get.
bool stderrIsConsole();

}  // namespace netrouse
