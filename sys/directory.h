// The files under a folder, for programs that take a folder of documents.
#pragma once

#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace netrouse {

struct FolderEntry {
  std::string path;  // the folder's path joined with the names below it
  bool regular = false;  // a regular file; anything else (a FIFO, a device) is listed, not read
};

// Every entry below `folder` that is not itself a folder, depth first in
// name order; links to folders are not followed (no loops). Fails with the
// system's message when `folder` cannot be read; a sub-folder that cannot
// be read is listed as an entry that is not regular.
tl::expected<std::vector<FolderEntry>, std::string> listFolder(const std::string& folder);

// Whether the path names a folder (following links).
bool isFolder(const std::string& path);

}  // namespace netrouse
