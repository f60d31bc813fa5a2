/*
 * Lists one folder through the Windows find functions, converting names between UTF-8 and wide
 * characters. The kind of each item comes from the attributes delivered with its name, so no item
 * is opened or queried again.
 */
#include "sys/directory.h"

#include <windows.h>

#include "sys/directory_items.h"
#include "sys/wide.h"

namespace netrouse {
namespace {

FolderItemKind kindOf(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    // Junctions and folder links are not followed (no loops).
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? FolderItemKind::FolderLink : FolderItemKind::Folder;
  }
  return (attributes & FILE_ATTRIBUTE_DEVICE) ? FolderItemKind::Other : FolderItemKind::File;
}

}  // namespace

tl::expected<std::vector<FolderItem>, std::string> folderItems(const std::string& folder) {
  WIN32_FIND_DATAW data;
  // Serves as search pattern and as prefix of each path, so both use the same separator.
  const std::string base = folder + (folder.empty() || folder.back() == '\\' || folder.back() == '/' ? "" : "\\");
  HANDLE find = FindFirstFileW(toWide(base + "*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return tl::unexpected(systemMessage(GetLastError()));
  std::vector<FolderItem> items;
  // FindFirstFileW has already delivered the first item, so it is handled before asking for the
  // next.
  do {
    const std::string name = fromWide(data.cFileName);
    if (name != "." && name != "..") items.push_back({base + name, kindOf(data.dwFileAttributes)});
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return items;
}

bool isFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(toWide(path).c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace netrouse
