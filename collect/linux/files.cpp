#include "collect/linux/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "util/unicode.h"

namespace fs = std::filesystem;

namespace netrouse {
namespace {

std::string reason(const std::error_code& ec) {
  if (ec == std::errc::no_such_file_or_directory) return "不存在";
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) {
    return "没有读取权限";
  }
  return ec.message();
}

}  // namespace

std::string RootedFiles::onDisk(std::string_view path) const { return root_ + std::string(path); }

tl::expected<std::string, std::string> RootedFiles::read(std::string_view path) const {
  errno = 0;
  std::ifstream in(onDisk(path), std::ios::binary);
  if (!in) return tl::unexpected(reason(std::error_code(errno ? errno : ENOENT, std::generic_category())));
  // In small pieces: most files are a line long, and a buffer of the
  // whole limit would cost more than the reading.
  std::string text;
  char piece[8192];
  while (text.size() < kFileLimit) {
    in.read(piece, static_cast<std::streamsize>(std::min(sizeof piece, kFileLimit - text.size())));
    text.append(piece, static_cast<std::size_t>(in.gcount()));
    if (!in) break;
  }
  if (in.bad()) return tl::unexpected(reason(std::error_code(errno ? errno : EIO, std::generic_category())));
  return text;
}

std::optional<std::string> RootedFiles::firstLine(std::string_view path) const {
  auto text = read(path);
  if (!text) return std::nullopt;
  const std::size_t end = text->find('\n');
  return end == std::string::npos ? *text : text->substr(0, end);
}

bool RootedFiles::exists(std::string_view path) const {
  std::error_code ec;
  return fs::exists(fs::symlink_status(onDisk(path), ec)) && !ec;
}

tl::expected<std::vector<std::string>, std::string> RootedFiles::list(std::string_view folder) const {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(onDisk(folder), ec);
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return names;
  if (ec) return tl::unexpected(reason(ec));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return tl::unexpected(reason(ec));
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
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
  if (!ec) return target == "/dev/null";
  const auto size = fs::file_size(onDisk(path), ec);
  return !ec && size == 0;
}

std::string trimmedFirstLine(const RootedFiles& files, std::string_view path) {
  auto line = files.firstLine(path);
  return line ? std::string(trimSpace(*line)) : "";
}

}  // namespace netrouse
