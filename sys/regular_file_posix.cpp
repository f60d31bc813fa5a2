#include "sys/regular_file.h"
#include "sys/errno_text_posix.h"

#include <fcntl.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sys/descriptor_posix.h"

namespace netrouse {
namespace {

ReadError errorOf(int error) {
  if (error == ENOENT || error == ENOTDIR) return {ReadProblem::Missing, ""};
  if (error == EACCES || error == EPERM) return {ReadProblem::Denied, ""};
  if (error == ENXIO) return {ReadProblem::NotRegular, ""};  // a socket
  return {ReadProblem::Other, errnoText(error)};
}

}  // namespace

tl::expected<std::string, ReadError> readRegularFile(const std::string& path, std::size_t limit) {
  // A device is not even opened: opening some (a tape) acts on them.
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) return tl::unexpected(errorOf(errno));
  if (!S_ISREG(before.st_mode)) return tl::unexpected(ReadError{ReadProblem::NotRegular, ""});
  // O_NONBLOCK: should it have become a FIFO since, opening it without a
  // writer must not wait for one; fstat then tells.
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return tl::unexpected(errorOf(errno));
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return tl::unexpected(errorOf(errno));
  if (!S_ISREG(st.st_mode)) return tl::unexpected(ReadError{ReadProblem::NotRegular, ""});
  // In small pieces: most files are a line long, and a buffer of the
  // whole limit would cost more than the reading.
  std::string text;
  char piece[8192];
  while (text.size() < limit) {
    const ssize_t n = ::read(fd.get(), piece, std::min(sizeof piece, limit - text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return tl::unexpected(errorOf(errno));
    if (n == 0) break;
    text.append(piece, static_cast<std::size_t>(n));
  }
  return text;
}

std::optional<FileStatus> fileStatus(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileStatus{S_ISREG(st.st_mode), S_ISDIR(st.st_mode), static_cast<std::uint32_t>(st.st_mode & 07777),
                    static_cast<std::uint32_t>(st.st_uid), static_cast<std::int64_t>(st.st_mtime),
                    static_cast<std::uint64_t>(st.st_size)};
}

tl::expected<std::vector<std::string>, ReadError> folderNames(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return tl::unexpected(errorOf(errno));
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int failed = errno;
  ::closedir(dir);
  if (failed != 0) return tl::unexpected(errorOf(failed));
  return names;
}

}  // namespace netrouse
