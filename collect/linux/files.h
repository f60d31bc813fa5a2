// The Linux machine's files, read under a root folder: "/" on the machine,
// a fixture tree in tests. Every path handed in is absolute as on the
// machine ("/etc/netplan"); texts shown to the user keep that form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "sys/regular_file.h"

namespace netrouse {

class RootedFiles {
 public:
  explicit RootedFiles(std::string root = "") : root_(std::move(root)) {}

  // The whole file, cut at kFileLimit bytes; only a regular file is read,
  // and nothing blocks. Fails with why: missing, denied, not a regular
  // file, or the system's message.
  tl::expected<std::string, ReadError> read(std::string_view path) const;
  // At most the first `limit` bytes, as read() reads them.
  tl::expected<std::string, ReadError> readStart(std::string_view path, std::size_t limit) const;
  // The file's first line without its line end; nothing when unreadable.
  std::optional<std::string> firstLine(std::string_view path) const;
  bool exists(std::string_view path) const;
  // Names in a folder in byte order; an empty list when it does not exist.
  tl::expected<std::vector<std::string>, ReadError> list(std::string_view folder) const;
  // The last component of a symbolic link's target ("e1000e" for
  // .../driver -> ../../bus/pci/drivers/e1000e); nothing when not a link.
  std::optional<std::string> linkName(std::string_view path) const;
  // Whether the path is a symbolic link to /dev/null or an empty file:
  // what masks a configuration file of the same name.
  bool isMask(std::string_view path) const;
  // Type, mode, owner and time of change, following links.
  std::optional<FileStatus> status(std::string_view path) const;
  // The owner of the root folder stands for root: on the machine they are
  // one, and a test tree belongs to whoever runs the test.
  std::uint32_t rootUID() const;

  static constexpr std::size_t kFileLimit = 1 << 20;

 private:
  std::string onDisk(std::string_view path) const;
  std::string root_;
};

// The file's first line, trimmed; empty when unreadable.
std::string trimmedFirstLine(const RootedFiles& files, std::string_view path);

}  // namespace netrouse
