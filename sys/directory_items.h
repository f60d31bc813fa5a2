// One folder's items as each system lists them; the walk over them
// (order, depth bound, links to folders) is shared in directory.cpp.
#pragma once

#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace netrouse {

enum class FolderItemKind {
  File,        // a regular file, or a link to one
  Folder,      // walked into
  FolderLink,  // a link or junction to a folder: not followed (no loops)
  Other,       // a FIFO, a device, a dangling link, one that cannot be examined
};

struct FolderItem {
  std::string path;  // the folder's path joined with the item's name
  FolderItemKind kind = FolderItemKind::Other;
};

// The items of `folder` in no particular order, "." and ".." left out;
// the system's message when it cannot be read.
tl::expected<std::vector<FolderItem>, std::string> folderItems(const std::string& folder);

}  // namespace netrouse
