/*
 * Flattens a folder tree into one sorted list. listFolder starts walk at depth 0, and walk calls
 * itself for each sub-folder, all calls appending to the same vector.
 */
#include "sys/directory.h"

#include <algorithm>

#include "sys/directory_items.h"

namespace netrouse {
namespace {

// Deeper than any fetch layout: a bound on a strange tree.
constexpr int kMaxDepth = 32;

tl::expected<void, std::string> walk(const std::string& folder, std::vector<FolderEntry>& out, int depth) {
  auto items = folderItems(folder);
  if (!items) return tl::unexpected(items.error());
  // The paths share the folder's prefix, so comparing them whole orders by name, byte by byte.
  std::sort(items->begin(), items->end(), [](const FolderItem& a, const FolderItem& b) { return a.path < b.path; });
  for (const auto& item : *items) {
    switch (item.kind) {
      case FolderItemKind::FolderLink:
        break;
      case FolderItemKind::Folder:
        // Folders at depth 32 are still read; one below them is listed as not regular. A failed
        // walk has appended nothing, since it fails only before its loop.
        if (depth >= kMaxDepth || !walk(item.path, out, depth + 1)) out.push_back({item.path, false});
        break;
      case FolderItemKind::File:
        out.push_back({item.path, true});
        break;
      case FolderItemKind::Other:
        out.push_back({item.path, false});
        break;
    }
  }
  return {};
}

}  // namespace

tl::expected<std::vector<FolderEntry>, std::string> listFolder(const std::string& folder) {
  std::vector<FolderEntry> out;
  if (auto r = walk(folder, out, 0); !r) return tl::unexpected(r.error());
  return out;
}

}  // namespace netrouse
