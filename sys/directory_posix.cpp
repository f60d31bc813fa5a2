/*
 * Reads one folder and gives each item a kind, so that a walk can tell folders to enter from links
 * to leave alone.
 */
#include "sys/directory.h"
#include "sys/errno_text_posix.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "sys/directory_items.h"

namespace netrouse {
namespace {

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

// lstat comes first because stat would show a link to a folder as the folder itself; only links
// need the second look.
FolderItemKind kindOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return FolderItemKind::Other;
  if (S_ISDIR(st.st_mode)) return FolderItemKind::Folder;
  if (S_ISREG(st.st_mode)) return FolderItemKind::File;
  if (!S_ISLNK(st.st_mode)) return FolderItemKind::Other;
  // A link to a file is read as the file; a link to a folder is not followed.
  struct stat target {};
  if (stat(path.c_str(), &target) != 0) return FolderItemKind::Other;
  if (S_ISDIR(target.st_mode)) return FolderItemKind::FolderLink;
  return S_ISREG(target.st_mode) ? FolderItemKind::File : FolderItemKind::Other;
}

}  // namespace

tl::expected<std::vector<FolderItem>, std::string> folderItems(const std::string& folder) {
  // Closed on each return by DirCloser, which unique_ptr does not call for a null pointer.
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return tl::unexpected(errnoText(errno));
  std::vector<FolderItem> items;
  while (const dirent* e = readdir(dir.get())) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // Adds a slash only where none ends the path: "a" and "a/" both give "a/b".
    const std::string path = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name;
    items.push_back({path, kindOf(path)});
  }
  return items;
}

// Follows links, so a path that kindOf calls FolderLink is a folder here.
bool isFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace netrouse
