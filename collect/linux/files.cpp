/*
 * Answers questions about files from the disk, with every path placed under one root folder.
 * RootedFiles passes its calls to a FileTree, here DiskTree, and builds its helpers on those same
 * calls, so they work alike on a disk or a recording.
 */
#include "collect/linux/files.h"

#include <algorithm>
#include <filesystem>

#include "util/unicode.h"

namespace fs = std::filesystem;

namespace netrouse {


namespace {

class DiskTree : public FileTree {
 public:
  explicit DiskTree(std::string root) : root_(std::move(root)) {}

  tl::expected<std::string, ReadError> read(std::string_view path, std::size_t limit) const override {
    return readRegularFile(onDisk(path), limit);
  }
  // The link itself is examined, not its target, so a dangling link still exists.
  bool exists(std::string_view path) const override {
    std::error_code ec;
    return fs::exists(fs::symlink_status(onDisk(path), ec)) && !ec;
  }
  tl::expected<std::vector<std::string>, ReadError> list(std::string_view folder) const override {
    auto names = folderNames(onDisk(folder));
    if (!names) {
      // Only a missing folder becomes an empty list; a denied one stays an error.
      if (names.error().problem == ReadProblem::Missing) return std::vector<std::string>();
      return tl::unexpected(names.error());
    }
    std::sort(names->begin(), names->end());
    return names;
  }
  std::optional<std::string> linkName(std::string_view path) const override {
    std::error_code ec;
    const fs::path target = fs::read_symlink(onDisk(path), ec);
    if (ec) return std::nullopt;
    return target.filename().string();
  }
  bool isMask(std::string_view path) const override {
    std::error_code ec;
    const fs::path target = fs::read_symlink(onDisk(path), ec);
    // The target is compared as written in the link, without the root folder in front.
    if (!ec) return target == "/dev/null";
    const auto size = fs::file_size(onDisk(path), ec);
    return !ec && size == 0;
  }
  std::optional<FileStatus> status(std::string_view path) const override { return fileStatus(onDisk(path)); }

 private:
  // Plain joining: "/tmp/t" and "/etc/netplan" give "/tmp/t/etc/netplan", whereas fs::path's "/"
  // operator would drop the root before an absolute path.
  std::string onDisk(std::string_view path) const { return root_ + std::string(path); }
  std::string root_;
};

}  // namespace

std::shared_ptr<const FileTree> diskTree(std::string root) { return std::make_shared<DiskTree>(std::move(root)); }

// A larger limit is lowered to kFileLimit: 5000000 becomes 1048576.
tl::expected<std::string, ReadError> RootedFiles::readStart(std::string_view path, std::size_t limit) const {
  return tree_->read(path, std::min(limit, kFileLimit));
}

std::optional<std::string> RootedFiles::firstLine(std::string_view path) const {
  auto text = read(path);
  if (!text) return std::nullopt;
  const std::size_t end = text->find('\n');
  return end == std::string::npos ? *text : text->substr(0, end);
}

std::uint32_t RootedFiles::rootUID() const {
  const auto st = status("/");
  return st ? st->uid : 0;
}

std::string trimmedFirstLine(const RootedFiles& files, std::string_view path) {
  auto line = files.firstLine(path);
  return line ? std::string(trimSpace(*line)) : "";
}

}  // namespace netrouse
