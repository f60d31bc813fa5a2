/*
 * Reads a file on Windows up to a byte limit and sorts system error codes into ReadProblem kinds.
 * The path is opened first and the open handle's type checked next, so the check and the reads
 * concern the same object. Handle closes it on every way out.
 */
#include "sys/regular_file.h"

#include <windows.h>

#include <algorithm>

#include "sys/wide.h"

namespace netrouse {
namespace {

ReadError errorOf(DWORD error) {
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) {
    return {ReadProblem::Missing, ""};
  }
  if (error == ERROR_ACCESS_DENIED) return {ReadProblem::Denied, ""};
  return {ReadProblem::Other, systemMessage(error)};
}

struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  // Copying is ruled out because two owners would close the same handle twice.
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  explicit Handle(HANDLE handle) : h(handle) {}
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

}  // namespace

tl::expected<std::string, ReadError> readRegularFile(const std::string& path, std::size_t limit) {
  // A directory opens only with FILE_FLAG_BACKUP_SEMANTICS, so it fails
  // here; a pipe or a device is refused by its type before any read.
  const Handle file(CreateFileW(toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.h == INVALID_HANDLE_VALUE) {
    // Saved first, since the attribute query below can overwrite the thread's last error.
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(toWide(path).c_str());
    // Opening a folder this way typically fails with access denied, which errorOf would report as
    // Denied.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return tl::unexpected(ReadError{ReadProblem::NotRegular, ""});
    }
    return tl::unexpected(errorOf(error));
  }
  if (GetFileType(file.h) != FILE_TYPE_DISK) return tl::unexpected(ReadError{ReadProblem::NotRegular, ""});
  std::string text;
  char piece[8192];
  while (text.size() < limit) {
    DWORD n = 0;
    // With a limit of 10000, full reads ask for 8192 bytes and then 1808.
    const DWORD want = static_cast<DWORD>(std::min(sizeof piece, limit - text.size()));
    if (!ReadFile(file.h, piece, want, &n, nullptr)) return tl::unexpected(errorOf(GetLastError()));
    // A successful read of zero bytes is the end of the file.
    if (n == 0) break;
    text.append(piece, n);
  }
  return text;
}

}  // namespace netrouse
