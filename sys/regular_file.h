// Reading files that may be anything: only regular files are read, and
// nothing blocks. A FIFO, a socket or a device node among configuration
// files (or a name that links to one) is an error of its own kind, never a
// hang.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace netrouse {

enum class ReadProblem { Missing, Denied, NotRegular, Other };

struct ReadError {
  ReadProblem problem = ReadProblem::Other;
  std::string message;  // the system's words, for Other
};

// The file's bytes, at most `limit` of them.
tl::expected<std::string, ReadError> readRegularFile(const std::string& path, std::size_t limit);

struct FileStatus {
  bool regular = false;
  bool directory = false;
  std::uint32_t mode = 0;  // the permission bits
  std::uint32_t uid = 0;
  std::int64_t modified = 0;  // seconds since 1970
  std::uint64_t size = 0;     // bytes
};

// What stat says, following links; nothing when it fails. POSIX only: the
// Linux collectors are its users.
std::optional<FileStatus> fileStatus(const std::string& path);

// The names in a folder, "." and ".." left out, in no order; a folder that
// does not exist (or is no folder) fails as Missing. POSIX only, as above.
tl::expected<std::vector<std::string>, ReadError> folderNames(const std::string& path);

}  // namespace netrouse
