/*
 * Finds configuration files across folders, reads them, and turns failures into data that reports
 * can show. Both searches share one walk in the order the folders are given; the merging one adds
 * precedence and masks on top. A folder that cannot be listed goes to the caller's error list,
 * while a file's read error stays with its ConfigFile, from which an owner of unknown effect can
 * be made.
 */
#include "collect/linux/owner_basics.h"

#include <algorithm>
#include <map>

namespace netrouse {

// The suffix test must come first: it ensures name[0] exists. A file called just ".conf" counts as
// hidden.
bool isConfName(std::string_view name) { return name.ends_with(".conf") && name[0] != '.'; }

namespace {

// Each wanted name of each folder, folder by folder; a folder that cannot
// be listed is recorded and passed over.
template <typename Visit>
void eachWanted(const RootedFiles& files, const std::vector<std::string>& folders,
                bool (*wanted)(std::string_view name), std::vector<FolderError>& errors, Visit visit) {
  for (const auto& folder : folders) {
    auto names = files.list(folder);
    if (!names) {
      errors.push_back({folder, names.error()});
      continue;
    }
    for (const auto& name : *names) {
      if (wanted(name)) visit(folder, name);
    }
  }
}

}  // namespace

// The first folder to settle a name wins, yet the result is sorted by name: 20-b.conf from the
// first folder comes after 10-a.conf from the second.
std::vector<std::string> mergedFolders(const RootedFiles& files, const std::vector<std::string>& folders,
                                       bool (*wanted)(std::string_view name), std::vector<FolderError>& errors,
                                       bool (*skip)(const std::string& path)) {
  std::map<std::string, std::string> chosen;  // name -> path; sorted by name
  std::vector<std::string> masked;
  eachWanted(files, folders, wanted, errors, [&](const std::string& folder, const std::string& name) {
    // Masked names are remembered apart from chosen ones; otherwise a later folder would bring a
    // masked file back.
    if (chosen.count(name) || std::find(masked.begin(), masked.end(), name) != masked.end()) return;
    const std::string path = folder + "/" + name;
    // This comes before the mask check and records nothing, so a skipped file or mask leaves the
    // name open to later folders.
    if (skip && skip(path)) return;
    if (files.isMask(path)) {
      masked.push_back(name);
    } else {
      chosen.emplace(name, path);
    }
  });
  std::vector<std::string> paths;
  for (auto& [name, path] : chosen) paths.push_back(std::move(path));
  return paths;
}

// Nothing is hidden here: a name present in two folders gives two paths.
std::vector<std::string> allInFolders(const RootedFiles& files, const std::vector<std::string>& folders,
                                      bool (*wanted)(std::string_view name),
                                      std::vector<FolderError>& errors) {
  std::vector<std::string> paths;
  eachWanted(files, folders, wanted, errors,
             [&](const std::string& folder, const std::string& name) { paths.push_back(folder + "/" + name); });
  return paths;
}

ConfigFile readConfigFile(const RootedFiles& files, const std::string& path) {
  ConfigFile f;
  f.path = path;
  auto text = files.read(path);
  if (text) {
    f.entries = parseIni(*text);
  } else {
    // Entries stay empty here as well, so check the error before taking a file as having no
    // settings.
    f.error = text.error();
  }
  return f;
}

OwnerNote unreadableNote(const ReadError& error) {
  switch (error.problem) {
    case ReadProblem::Missing: return {OwnerReason::UnreadableMissing};
    case ReadProblem::Denied: return {OwnerReason::UnreadableDenied};
    case ReadProblem::NotRegular: return {OwnerReason::UnreadableNotRegular};
    case ReadProblem::Other: break;
  }
  // Only this catch-all reason carries the error's message; the others say enough by themselves.
  return {OwnerReason::UnreadableOther, error.message};
}

WakeOwnerReport unreadableOwner(WakeOwner owner, std::string path, const ReadError& error) {
  WakeOwnerReport o;
  o.owner = owner;
  o.file = std::move(path);
  // Unknown, not None: None would be passed over and let an earlier owner's setting stand as
  // certain.
  o.effect = BootWake::Unknown;
  o.notes.push_back(unreadableNote(error));
  return o;
}

}  // namespace netrouse
