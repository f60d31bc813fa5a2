/*
 * Gives the collectors read access to the machine's files below a root folder. Each method maps
 * its path through onDisk and reports failure in its return value, as an error, an empty optional
 * or false.
 */
#include "collect/linux/files.h"

#include <algorithm>
#include <filesystem>

#include "util/unicode.h"

namespace fs = std::filesystem;

namespace netrouse {


// Plain joining, because the "/" operator of fs::path would drop the root before an absolute path.
// With the default empty root the path stays as it is.
std::string RootedFiles::onDisk(std::string_view path) const { return root_ + std::string(path); }

tl::expected<std::string, ReadError> RootedFiles::read(std::string_view path) const {
  return readRegularFile(onDisk(path), kFileLimit);
}
tl::expected<std::string, ReadError> RootedFiles::readStart(std::string_view path, std::size_t limit) const {
  return readRegularFile(onDisk(path), std::min(limit, kFileLimit));
}
std::optional<std::string> RootedFiles::firstLine(std::string_view path) const {
  auto text = read(path);
  if (!text) return std::nullopt;
  const std::size_t end = text->find('\n');
  return end == std::string::npos ? *text : text->substr(0, end);
}

bool RootedFiles::exists(std::string_view path) const {
  std::error_code ec;
  // symlink_status does not follow the link, so a dangling link still exists here.
  return fs::exists(fs::symlink_status(onDisk(path), ec)) && !ec;
}

tl::expected<std::vector<std::string>, ReadError> RootedFiles::list(std::string_view folder) const {
  auto names = folderNames(onDisk(folder));
  if (!names) {
    // Only a missing folder counts as empty; a denied one, for example, is passed on as an error.
    if (names.error().problem == ReadProblem::Missing) return std::vector<std::string>();
    return tl::unexpected(names.error());
  }
  // The system returns names in no fixed order.
  std::sort(names->begin(), names->end());
  return names;
}

std::optional<std::string> RootedFiles::linkName(std::string_view path) const {
  std::error_code ec;
  const fs::path target = fs::read_symlink(onDisk(path), ec);
  if (ec) return std::nullopt;
  return target.filename().string();
}

bool RootedFiles::isMask(std::string_view path) const {
  std::error_code ec;
  const fs::path target = fs::read_symlink(onDisk(path), ec);
  // A link is judged by its target alone. For anything else read_symlink fails, and the size test
  // below decides.
  if (!ec) return target == "/dev/null";
  const auto size = fs::file_size(onDisk(path), ec);
  return !ec && size == 0;
}

std::optional<FileStatus> RootedFiles::status(std::string_view path) const { return fileStatus(onDisk(path)); }

std::uint32_t RootedFiles::rootUID() const {
  const auto st = fileStatus(onDisk("/"));
  // Falls back to 0, the real root, when the folder's status cannot be read.
  return st ? st->uid : 0;
}

std::string trimmedFirstLine(const RootedFiles& files, std::string_view path) {
  auto line = files.firstLine(path);
  return line ? std::string(trimSpace(*line)) : "";
}

}  // namespace netrouse
