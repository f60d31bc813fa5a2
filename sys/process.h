// Child processes: search-path lookup, and a run with captured output
// under a time limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace netrouse {

// Run first in main: on Windows, DLLs are loaded from System32 only (none
// from the program's own folder, which may be Downloads or a share); an
// interrupt (Ctrl+C, SIGINT, SIGTERM, Ctrl+Break, the console window
// closing) ends the running tool's whole process tree, and on Windows puts
// the console's code page back, before the program exits; a write to a
// closed pipe is an error instead of the end.
void prepareProcess();

// On Windows, DLLs from System32 only; nothing elsewhere. (prepareProcess
// does this too.)
void restrictDllSearch();

// The file that running `name` starts: the directories of PATH in order
// (on Windows with the PATHEXT extensions when the name has none). The
// current directory is never searched; on Windows a program of that name
// in the current directory makes the lookup fail unless PATH yields that
// very file.
std::optional<std::string> findProgram(const std::string& name);

// One of the system's own tools, by its name alone ("powercfg",
// "powershell.exe"). Windows: only the file in the System32 folder
// (Windows PowerShell in its WindowsPowerShell\v1.0 folder there), never
// PATH nor the current folder: an elevated run must not start a program
// that a standard user put into a folder on PATH. Elsewhere, where this
// only serves the test build of the Windows logic: findProgram.
std::optional<std::string> systemToolPath(const std::string& name);

// How long to keep reading after the child has exited while something it
// started still holds the pipes open, before the rest of its process tree
// is terminated; then how long to wait for the pipes to close before
// giving up on them. Together they bound a run beyond its time limit.
inline constexpr std::chrono::milliseconds kDrainGrace{1000};
inline constexpr std::chrono::milliseconds kKillGrace{500};

// At most this much of each output stream is kept, far beyond any real
// answer; the rest is read and dropped, so the child never blocks on a
// full pipe and a tool that prints without end cannot exhaust memory.
inline constexpr std::size_t kOutputLimit = std::size_t{8} << 20;

// How the child's output bytes are to be read. Windows console programs
// write in the console's output code page (the OEM code page when there is
// no console); such output is converted to UTF-8 there. Elsewhere, and for
// programs that write UTF-8, the bytes stay as they are.
// Utf8OrConsoleCodePage: UTF-8 where the bytes are valid UTF-8, else the
// console's code page (a program asked to write UTF-8 that could not).
enum class OutputEncoding { Utf8, ConsoleCodePage, Utf8OrConsoleCodePage };

struct RunOptions {
  OutputEncoding encoding = OutputEncoding::Utf8;
  // Variables of our environment the child does not get (names compared
  // without regard to case on Windows); every other one it inherits.
  std::vector<std::string> withoutEnvironment;
  // Given each piece of standard output as it arrives, as read (before
  // any code-page conversion): a long run can show its progress.
  std::function<void(std::string_view)> onOutput;
};

struct ProcessOutcome {
  std::int64_t exitCode = 0;  // 1 when the time limit ended the child
  bool timedOut = false;      // the time limit ended the child
  std::string out;            // standard output, at most kOutputLimit bytes of it
  std::string err;            // standard error, likewise
};

// Starts `path` with `args` (each reaching the child as one argument),
// standard input the null device, and drains both output streams until
// the child has exited. At the limit the child's whole process tree is
// terminated. Fails with the system's reason when the child cannot be
// started.
tl::expected<ProcessOutcome, std::string> runProcess(const std::string& path,
                                                     const std::vector<std::string>& args,
                                                     std::chrono::milliseconds limit,
                                                     const RunOptions& options = {});

}  // namespace netrouse
