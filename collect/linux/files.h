// The Linux machine's files, read under a root folder: "/" on the machine,
// a fixture tree in tests. Every path handed in is absolute as on the
// machine ("/etc/netplan"); texts shown to the user keep that form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "sys/regular_file.h"

namespace netrouse {

// Where the answers about files come from: the disk under a root folder,
// or (--save-evidence, --replay) a recording of those answers.
class FileTree {
 public:
  virtual ~FileTree() = default;
  // At most `limit` bytes of a regular file, read without blocking.
  virtual tl::expected<std::string, ReadError> read(std::string_view path, std::size_t limit) const = 0;
  virtual bool exists(std::string_view path) const = 0;
  // Names in byte order; an empty list when the folder does not exist.
  virtual tl::expected<std::vector<std::string>, ReadError> list(std::string_view folder) const = 0;
  virtual std::optional<std::string> linkName(std::string_view path) const = 0;
  virtual bool isMask(std::string_view path) const = 0;
  virtual std::optional<FileStatus> status(std::string_view path) const = 0;
};

// The disk, every path under `root` ("" for the machine's own "/").
std::shared_ptr<const FileTree> diskTree(std::string root);

class RootedFiles {
 public:
  explicit RootedFiles(std::string root = "") : tree_(diskTree(std::move(root))) {}
  explicit RootedFiles(std::shared_ptr<const FileTree> tree) : tree_(std::move(tree)) {}

  // The whole file, cut at kFileLimit bytes; only a regular file is read,
  // and nothing blocks. Fails with why: missing, denied, not a regular
  // file, or the system's message.
  tl::expected<std::string, ReadError> read(std::string_view path) const { return tree_->read(path, kFileLimit); }
  // At most the first `limit` bytes, as read() reads them.
  tl::expected<std::string, ReadError> readStart(std::string_view path, std::size_t limit) const;
  // The file's first line without its line end; nothing when unreadable.
  std::optional<std::string> firstLine(std::string_view path) const;
  bool exists(std::string_view path) const { return tree_->exists(path); }
  // Names in a folder in byte order; an empty list when it does not exist.
  tl::expected<std::vector<std::string>, ReadError> list(std::string_view folder) const { return tree_->list(folder); }
  // The last component of a symbolic link's target ("e1000e" for
  // .../driver -> ../../bus/pci/drivers/e1000e); nothing when not a link.
  std::optional<std::string> linkName(std::string_view path) const { return tree_->linkName(path); }
  // Whether the path is a symbolic link to /dev/null or an empty file:
  // what masks a configuration file of the same name.
  bool isMask(std::string_view path) const { return tree_->isMask(path); }
  // Type, mode, owner and time of change, following links.
  std::optional<FileStatus> status(std::string_view path) const { return tree_->status(path); }
  // The owner of the root folder stands for root: on the machine they are
  // one, and a test tree belongs to whoever runs the test.
  std::uint32_t rootUID() const;

  const std::shared_ptr<const FileTree>& tree() const { return tree_; }

  static constexpr std::size_t kFileLimit = 1 << 20;

 private:
  std::shared_ptr<const FileTree> tree_;
};

// The file's first line, trimmed; empty when unreadable.
std::string trimmedFirstLine(const RootedFiles& files, std::string_view path);

}  // namespace netrouse
