// Child processes: search-path lookup, and a run with captured output
// under a time limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace netrouse {

// The file that running `name` starts: the directories of PATH in order
// (on Windows with the PATHEXT extensions when the name has none). The
// current directory is never searched; on Windows a program of that name
// in the current directory makes the lookup fail unless PATH yields that
// very file.
std::optional<std::string> findProgram(const std::string& name);

// How long to keep reading after the child has exited while something it
// started still holds the pipes open, before the rest of its process tree
// is terminated; then how long to wait for the pipes to close before
// giving up on them. Together they bound a run beyond its time limit.
inline constexpr std::chrono::milliseconds kDrainGrace{1000};
inline constexpr std::chrono::milliseconds kKillGrace{500};

struct ProcessOutcome {
  std::int64_t exitCode = 0;  // 1 when the time limit ended the child
  std::string out;            // standard output bytes, as written
  std::string err;            // standard error bytes, as written
};

// Starts `path` with `args` (each reaching the child as one argument),
// standard input the null device, and drains both output streams until
// the child has exited. At the limit the child's whole process tree is
// terminated. Fails with the system's reason when the child cannot be
// started.
tl::expected<ProcessOutcome, std::string> runProcess(const std::string& path,
                                                     const std::vector<std::string>& args,
                                                     std::chrono::milliseconds limit);

}  // namespace netrouse
