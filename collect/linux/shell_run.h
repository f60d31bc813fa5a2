// What a shell script run at boot does to Wake-on-LAN: the ethtool writes
// it runs, in order, as its caller runs it (arguments, environment, PATH,
// user), following the files it sources, the scripts and functions it
// calls and run-parts folders. Conditions on what the caller passes are
// evaluated; what cannot be known (a condition on the running system, a
// loop, a variable nobody sets here, a file that cannot be read, a script
// read only in part) makes the writes after it doubtful, named with its
// place, never silent.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "collect/linux/files.h"
#include "collect/linux/shell_script.h"

namespace netrouse {

using ShellValue = std::optional<std::string>;  // nothing: not known here

// How the caller runs the script.
struct ShellCall {
  std::vector<ShellValue> arguments;  // $1, $2, ...
  std::vector<std::pair<std::string, ShellValue>> environment;  // what the caller sets
  bool environmentComplete = false;  // nothing else is set (else other variables are not known)
  std::vector<std::string> path;     // PATH, where the environment does not set it
};

// Why a write may not happen, or may write something else.
enum class ShellDoubt {
  None,
  Condition,    // detail: the condition as written
  Loop,         // detail: the loop as written
  Variable,     // detail: the word whose value is not known
  Unread,       // detail: the file that cannot be read
  Interpreter,  // detail: the interpreter, which this program does not read
  Stopped,      // detail: why the script cannot be read to the end
};

// Why a write never happens.
enum class ShellNever {
  No,
  AfterExit,      // the script has ended before the line
  NoProgram,      // detail of the write's program: not where the command looks for it
  NoInterpreter,  // the script cannot be started: no #! line, or its interpreter is missing
};

struct ShellWrite {
  std::string file;
  int line = 0;
  std::string text;  // the command as written
  ShellValue program, device, letters;
  ShellNever never = ShellNever::No;
  ShellDoubt doubt = ShellDoubt::None;
  std::string doubtDetail, doubtFile;
  int doubtLine = 0;
};

// How a program file is started: directly (execve: without a #! line it
// cannot run), or by a shell, which reads such a file as a shell script.
enum class ShellStart { Exec, FromShell };

// The writes of a script text (file and line name where it stands).
std::vector<ShellWrite> scriptTextWrites(std::string_view text, const std::string& file, const ShellCall& call,
                                         const RootedFiles& files);
// The writes of a command line run by "/bin/sh -c" (cron's commands,
// ifupdown's options); `line` is where it stands in `file`.
std::vector<ShellWrite> commandLineWrites(std::string_view command, const std::string& file, int line,
                                          const ShellCall& call, const RootedFiles& files);
// The writes of a program file started with these arguments; a script in
// a language this program does not read is a doubtful write where it
// mentions ethtool.
std::vector<ShellWrite> programFileWrites(const std::string& path, const ShellCall& call, ShellStart start,
                                          const RootedFiles& files);
// The writes of one command's words, as systemd or udev run them: no
// shell between, the first word the program.
std::vector<ShellWrite> commandWordsWrites(const std::vector<ShellValue>& words, const std::string& file, int line,
                                           const std::string& text, const ShellCall& call, const RootedFiles& files);

// What a shell or the kernel finds for a program name: the path as given
// when it holds a "/", else the first folder of PATH that has it.
std::optional<std::string> findProgram(const std::string& name, const std::vector<std::string>& path,
                                       const RootedFiles& files);

// The names run-parts runs (Debian's, without --lsbsysinit or --regex):
// letters, digits, "_" and "-" only. cron's /etc/cron.d and ifupdown's
// source-directory take the same.
bool isRunPartsName(std::string_view name);

// Systemd's and Debian's usual PATH.
inline const std::vector<std::string> kSystemPath = {"/usr/local/sbin", "/usr/local/bin", "/usr/sbin",
                                                     "/usr/bin",        "/sbin",           "/bin"};

}  // namespace netrouse
