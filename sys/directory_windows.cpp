#include "sys/directory.h"

#include <windows.h>

#include <algorithm>

#include "sys/wide.h"

namespace netrouse {
namespace {

tl::expected<void, std::string> walk(const std::string& folder, std::vector<FolderEntry>& out, int depth) {
  WIN32_FIND_DATAW data;
  const std::string base = folder + (folder.empty() || folder.back() == '\\' || folder.back() == '/' ? "" : "\\");
  HANDLE find = FindFirstFileW(toWide(base + "*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return tl::unexpected(systemMessage(GetLastError()));
  struct Entry {
    std::string name;
    DWORD attributes;
  };
  std::vector<Entry> entries;
  do {
    const std::string name = fromWide(data.cFileName);
    if (name != "." && name != "..") entries.push_back({name, data.dwFileAttributes});
  } while (FindNextFileW(find, &data));
  FindClose(find);
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  for (const auto& e : entries) {
    const std::string path = base + e.name;
    if (e.attributes & FILE_ATTRIBUTE_DIRECTORY) {
      // Junctions and folder links are not followed (no loops).
      if (e.attributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
      if (depth >= 32 || !walk(path, out, depth + 1)) out.push_back({path, false});
    } else {
      out.push_back({path, (e.attributes & FILE_ATTRIBUTE_DEVICE) == 0});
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

bool isFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(toWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace netrouse
