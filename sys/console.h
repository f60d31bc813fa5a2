// Standard output and standard error. Texts are UTF-8; a console gets them
// as Unicode characters, a file or pipe gets the bytes unchanged.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace netrouse {

// Write errors are ignored: there is nowhere left to report them.
void writeStdout(std::string_view text);
void writeStderr(std::string_view text);

// When a write that the reader does not take gives up: never (nullopt), or
// at that instant — past it, a reader that is slow but reading is still
// waited for, as long as it takes some bytes every kStalledReader.
using WriteDeadline = std::optional<std::chrono::steady_clock::time_point>;
inline constexpr std::chrono::seconds kStalledReader{2};
// Why such a write gave up, in the same words on every system.
inline constexpr const char* kWriteInterrupted = "已中断（读取方没有在读）";
inline constexpr const char* kWriteTimeUp = "到时间时读取方仍没有读取";

// Standard output for a program that must know its report got out: the
// reason when not all of the text was written (a full disk, a closed pipe,
// a dropped terminal, an interrupt while the reader has stalled, or a
// reader stalled past `giveUpAt`), "" when it was.
std::string writeStdoutReporting(std::string_view text, WriteDeadline giveUpAt = std::nullopt);

// Descriptors 0, 1 and 2 that the starting shell left closed are opened on
// the null device, so that no file the program opens later takes their
// place (and gets the report meant for standard output). Elsewhere than
// POSIX nothing to do.
void reserveStandardDescriptors();

// Standard error is a console (a terminal), where someone watches: the
// place for progress that a log file or pipe should not get.
bool stderrIsConsole();

// Windows: the program is the only process on its console and both reads
// and writes it (nothing redirected): it was started by a double click,
// and its window closes the moment it ends. A shell shares its console
// (cmd.exe, PowerShell, Windows Terminal's shell). Elsewhere false.
bool consoleOfItsOwn();
// Until a key is pressed on the console, at most `limit`; false when the
// wait ended otherwise (the limit, an interrupt, no console).
bool waitForKey(std::chrono::seconds limit);

}  // namespace netrouse
