// Files that are one user's alone: the relay's tokens and its TLS key.
// Read only when no one else may read or change them (as ssh treats its
// keys), and replaced whole, never left half written. POSIX only: the
// relay runs on Linux.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace netrouse {

enum class PrivateFileProblem {
  Missing,
  NotRegular,    // a link, folder, FIFO or device
  OpenToOthers,  // the group or others may read or write it
  WrongOwner,    // neither this process's user nor root owns it (nor, for root, the folder's owner)
  TooLarge,
  Other,
};

struct PrivateFileError {
  PrivateFileProblem problem = PrivateFileProblem::Other;
  std::uint32_t mode = 0;  // its permission bits, where it could be seen
  std::uint32_t uid = 0;   // its owner, likewise
  std::string text;        // the system's words, for Other
};

// The bytes of a file that must be private: a regular file reached without
// following a link, with no permission for its group or others, owned by
// this process's user or by root; root also takes a file whose owner owns
// its folder (a service's own state).
tl::expected<std::string, PrivateFileError> readPrivateFile(const std::string& path, std::size_t limit);

enum class FileAccess { OwnerOnly, EveryoneReads };  // 0600, 0644
enum class Replace { Allowed, Never };

// Writes the file whole: a new file beside it, written and synced, then
// moved into place (with Replace::Never an existing file stays and this
// fails with `exists`). A file that existed keeps its owner; a new file,
// written by root, takes the owner of its folder, so that the service
// that owns the folder can read what its administrator wrote.
struct WriteFailure {
  bool exists = false;
  std::string text;
};
tl::expected<void, WriteFailure> writeFileWhole(const std::string& path, std::string_view bytes, FileAccess access,
                                                Replace replace);

}  // namespace netrouse
