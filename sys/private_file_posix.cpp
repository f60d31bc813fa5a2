#include "sys/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "sys/descriptor_posix.h"
#include "sys/errno_text_posix.h"

namespace netrouse {
namespace {

PrivateFileError refused(PrivateFileProblem problem, std::uint32_t mode = 0, std::uint32_t uid = 0) {
  return PrivateFileError{problem, mode, uid, {}};
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A name beside the file that no one else uses: O_EXCL tells.
std::string temporaryName(const std::string& path) {
  std::random_device random;
  std::string name = path + ".new-";
  for (int i = 0; i < 12; ++i) name += "0123456789abcdef"[random() % 16];
  return name;
}

// This user and root, and for root also the owner of the file's folder:
// that user may replace any file in it already, so its file adds no trust
// (this is how root reads a service's state that the service owns).
bool trustedOwner(uid_t owner, const std::string& path) {
  const uid_t self = ::geteuid();
  if (owner == 0 || owner == self) return true;
  if (self != 0) return false;
  struct stat folder {};
  return ::stat(folderOf(path).c_str(), &folder) == 0 && folder.st_uid == owner;
}

}  // namespace

tl::expected<std::string, PrivateFileError> readPrivateFile(const std::string& path, std::size_t limit) {
  // O_NOFOLLOW: a link is refused rather than followed (whoever may change
  // the link could point it anywhere); O_NONBLOCK: a FIFO never waits.
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) {
    const int e = errno;
    if (e == ENOENT || e == ENOTDIR) return tl::unexpected(refused(PrivateFileProblem::Missing));
    if (e == ELOOP || e == ENXIO) return tl::unexpected(refused(PrivateFileProblem::NotRegular));
    return tl::unexpected(PrivateFileError{PrivateFileProblem::Other, 0, 0, errnoText(e)});
  }
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return tl::unexpected(PrivateFileError{PrivateFileProblem::Other, 0, 0, errnoText(errno)});
  const auto mode = static_cast<std::uint32_t>(st.st_mode & 07777);
  const auto uid = static_cast<std::uint32_t>(st.st_uid);
  if (!S_ISREG(st.st_mode)) return tl::unexpected(refused(PrivateFileProblem::NotRegular, mode, uid));
  if ((st.st_mode & 077) != 0) return tl::unexpected(refused(PrivateFileProblem::OpenToOthers, mode, uid));
  if (!trustedOwner(st.st_uid, path)) return tl::unexpected(refused(PrivateFileProblem::WrongOwner, mode, uid));
  if (static_cast<std::uint64_t>(st.st_size) > limit) {
    return tl::unexpected(refused(PrivateFileProblem::TooLarge, mode, uid));
  }
  std::string text;
  char piece[8192];
  while (text.size() <= limit) {
    const ssize_t n = ::read(fd.get(), piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return tl::unexpected(PrivateFileError{PrivateFileProblem::Other, mode, uid, errnoText(errno)});
    if (n == 0) break;
    text.append(piece, static_cast<std::size_t>(n));
  }
  // It grew while being read.
  if (text.size() > limit) return tl::unexpected(refused(PrivateFileProblem::TooLarge, mode, uid));
  return text;
}

tl::expected<void, WriteFailure> writeFileWhole(const std::string& path, std::string_view bytes, FileAccess access,
                                                Replace replace) {
  const mode_t mode = access == FileAccess::OwnerOnly ? 0600 : 0644;
  const std::string folder = folderOf(path);
  // Who will own it: the file's present owner, else its folder's (where
  // root writes it), else this process's user.
  struct stat existing {}, dir {};
  const bool exists = ::lstat(path.c_str(), &existing) == 0;
  if (exists && replace == Replace::Never) return tl::unexpected(WriteFailure{true, path + " 已存在"});
  if (exists && !S_ISREG(existing.st_mode)) return tl::unexpected(WriteFailure{false, path + " 不是普通文件"});
  if (::stat(folder.c_str(), &dir) != 0) return tl::unexpected(WriteFailure{false, folder + "：" + errnoText(errno)});
  const std::string temp = temporaryName(path);
  Descriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd) return tl::unexpected(WriteFailure{false, temp + "：" + errnoText(errno)});
  const auto fail = [&](const std::string& what) {
    const std::string text = what + "：" + errnoText(errno);
    ::unlink(temp.c_str());
    return tl::unexpected(WriteFailure{false, text});
  };
  if (::geteuid() == 0) {
    const uid_t uid = exists ? existing.st_uid : dir.st_uid;
    const gid_t gid = exists ? existing.st_gid : dir.st_gid;
    if (::fchown(fd.get(), uid, gid) != 0) return fail(temp);
  }
  // The umask may have taken bits the file needs (0644's read for others).
  if (::fchmod(fd.get(), mode) != 0) return fail(temp);
  if (!writeAll(fd.get(), bytes)) return fail(temp);
  if (::fsync(fd.get()) != 0) return fail(temp);
  if (::close(fd.release()) != 0) return fail(temp);
  if (replace == Replace::Never) {
    // link fails where the name exists: two starts never both win.
    if (::link(temp.c_str(), path.c_str()) != 0) {
      const bool taken = errno == EEXIST;
      const std::string text = path + "：" + errnoText(errno);
      ::unlink(temp.c_str());
      return tl::unexpected(WriteFailure{taken, text});
    }
    ::unlink(temp.c_str());
  } else if (::rename(temp.c_str(), path.c_str()) != 0) {
    return fail(path);
  }
  // The new name itself survives a crash only once its folder is synced.
  const Descriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folderFd || ::fsync(folderFd.get()) != 0) {
    return tl::unexpected(WriteFailure{false, folder + "：" + errnoText(errno)});
  }
  return {};
}

}  // namespace netrouse
