#include "sys/directory.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace netrouse {
namespace {

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

tl::expected<void, std::string> walk(const std::string& folder, std::vector<FolderEntry>& out, int depth) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return tl::unexpected(std::string(std::strerror(errno)));
  std::vector<std::string> names;
  while (const dirent* e = readdir(dir.get())) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    const std::string path = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
      out.push_back({path, false});
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      // A link to a file is read as the file; a link to a folder is not followed.
      struct stat target {};
      if (stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) continue;
      out.push_back({path, stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode)});
    } else if (S_ISDIR(st.st_mode)) {
      // Deeper than any fetch layout: a bound on a strange tree.
      if (depth >= 32 || !walk(path, out, depth + 1)) out.push_back({path, false});
    } else {
      out.push_back({path, S_ISREG(st.st_mode)});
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
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace netrouse
