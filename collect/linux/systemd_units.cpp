/*
 * Works out from the files on disk which systemd units a boot pulls in, what they run and which
 * waits for which. readSystemdUnits starts at the default target and feeds a queue with the names
 * each unit pulls; Loader turns a name into a parsed unit and stores it in the shared
 * SystemdUnits. addOrder must run after that, because it keeps an order only between units that
 * were reached, and orderedBefore then searches the result. readUnits uses the same Loader for
 * single names outside a boot. Exec lines are stored as written and become words only in
 * parseExecLine, where an empty optional stands for a word that is not known.
 */
#include "collect/linux/systemd_units.h"

#include <algorithm>
#include <deque>

#include "collect/linux/udev_rules.h"
#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

// The folders the next boot loads units from, first wins. /run is gone;
// what a generator makes there again is added by name (Generated).
const std::vector<std::string> kUnitFolders = {"/etc/systemd/system", "/usr/local/lib/systemd/system",
                                               "/usr/lib/systemd/system", "/lib/systemd/system"};

// A boot that pulls in more units than this is not followed further.
constexpr std::size_t kUnitLimit = 2000;

// Marks a specifier whose value is not known, until the words are split.
constexpr char kUnknownMark = '\x01';

// Takes the text after the last dot, so "eth0.100.device" gives "device"; a name without a dot
// gives an empty string.
std::string suffixOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? "" : std::string(name.substr(dot + 1));
}

// "wol@eth0.service" -> "wol@.service"; empty for a name without instance.
std::string templateOf(std::string_view name) {
  const std::size_t at = name.find('@');
  const std::size_t dot = name.rfind('.');
  // In "wol@.service" the dot follows the @ directly (3 + 1 == 4), so a template is not given as a
  // template of itself.
  if (at == std::string_view::npos || dot == std::string_view::npos || dot < at || at + 1 == dot) return "";
  return std::string(name.substr(0, at + 1)) + std::string(name.substr(dot));
}

std::string instanceOf(std::string_view name) {
  const std::size_t at = name.find('@');
  const std::size_t dot = name.rfind('.');
  if (at == std::string_view::npos || dot == std::string_view::npos || dot < at) return "";
  return std::string(name.substr(at + 1, dot - at - 1));
}

// Whatever is not one of these four words counts as true, an empty value included.
bool isFalse(std::string_view v) {
  const std::string t = toLower(trimSpace(v));
  return t == "no" || t == "false" || t == "0" || t == "off";
}

// systemd's specifiers that follow from the unit's name; others are not
// known here.
std::string expandSpecifiers(std::string_view value, std::string_view unitName) {
  const std::string name(unitName);
  const std::size_t dot = name.rfind('.');
  const std::string withoutSuffix = dot == std::string::npos ? name : name.substr(0, dot);
  const std::size_t at = withoutSuffix.find('@');
  const std::string prefix = at == std::string::npos ? withoutSuffix : withoutSuffix.substr(0, at);
  const std::string instance = instanceOf(name);
  // A template itself has no instance yet: what %i stands for is not known.
  const bool isTemplate = name.find("@.") != std::string::npos;
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A percent sign at the very end has nothing to select and stays as it is.
    if (value[i] != '%' || i + 1 >= value.size()) {
      out += value[i];
      continue;
    }
    const char c = value[++i];
    switch (c) {
      case '%': out += '%'; break;
      case 'i':
        if (isTemplate) {
          out += kUnknownMark;
        } else {
          out += instance;
        }
        break;
      case 'I':
        if (isTemplate) {
          out += kUnknownMark;
        } else {
          out += unescapeInstance(instance);
        }
        break;
      case 'n': out += name; break;
      case 'N': out += withoutSuffix; break;
      case 'p': out += prefix; break;
      case 'P': out += unescapeInstance(prefix); break;
      // The mark keeps the place of the unknown value, so that splitUnitWords can give up just the
      // word it falls in and leave the other words usable.
      default: out += kUnknownMark; break;
    }
  }
  return out;
}

// Words as systemd's extract_first_word splits them with quotes and C
// escapes; a word holding kUnknownMark is not known.
std::vector<ShellValue> splitUnitWords(std::string_view text) {
  std::vector<ShellValue> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isPatternSpace(text[i])) ++i;
    if (i >= text.size()) break;
    std::string w;
    // Holds the quote character that is open, or 0. A quote may open and close inside a word, so
    // a"b c"d is the one word "ab cd".
    char quote = 0;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (quote) {
        if (c == quote) {
          quote = 0;
        } else if (c == '\\' && i + 1 < text.size()) {
          w += text[++i];
        } else {
          w += c;
        }
        continue;
      }
      if (isPatternSpace(c)) break;
      if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '\\' && i + 1 < text.size()) {
        w += text[++i];
      } else {
        w += c;
      }
    }
    // One mark spoils the whole word, since the known rest of it would be a wrong value.
    if (w.find(kUnknownMark) != std::string::npos) {
      words.emplace_back(std::nullopt);
    } else {
      // A pair of quotes with nothing between them still arrives here and gives an empty word,
      // which counts as an argument.
      words.emplace_back(std::move(w));
    }
  }
  return words;
}

// KEY=VALUE lines of an EnvironmentFile=.
void readEnvironmentFile(std::string_view text, std::vector<std::pair<std::string, ShellValue>>& out) {
  for (auto& [number, line] : logicalLines(text)) {
    (void)number;
    const std::string_view t = trimSpace(line);
    if (t.empty() || t[0] == '#' || t[0] == ';') continue;
    const std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = trimSpace(t.substr(0, eq));
    if (key.starts_with("export ")) key = trimSpace(key.substr(7));
    std::string_view value = trimSpace(t.substr(eq + 1));
    // Quotes are removed only as a matching pair around the whole value; the length check keeps a
    // single quote character from being taken for both ends.
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
      value = value.substr(1, value.size() - 2);
    }
    // A key given twice is added twice. The later one counts, because parseExecLine searches the
    // list from its end.
    out.emplace_back(std::string(key), std::string(value));
  }
}

// Finds, reads and stores units by name. It remembers folder listings, answered names and names
// that cannot start for as long as it lives, so one Loader should serve a whole run. It holds
// references to the files and to the SystemdUnits it fills, and both must outlive it.
class Loader {
 public:
  Loader(const RootedFiles& files, SystemdUnits& out) : files_(files), out_(out) {}

  // The file that defines a name in the first folder that has it: masked,
  // an alias (a link to another name), or the fragment.
  struct Found {
    std::string path;
    bool masked = false;
    // Empty when the file is not an alias.
    std::string aliasOf;
  };
  // The first folder that has the name decides alone: a mask in /etc/systemd/system hides a
  // fragment of the same name in /usr/lib/systemd/system. Templates are not tried here; loadNew
  // asks for them by their own name.
  std::optional<Found> lookup(const std::string& name) {
    for (const auto& folder : kUnitFolders) {
      if (!inFolder(folder, name)) continue;
      const std::string path = folder + "/" + name;
      Found f;
      f.path = path;
      // Tested before the link, since a mask is usually a link itself, to /dev/null, and must not
      // be followed as an alias.
      if (files_.isMask(path)) {
        f.masked = true;
        return f;
      }
      // A link to a file of the same name elsewhere is not an alias, and a target without a dot
      // cannot be a unit name; in both cases the link is treated as the fragment.
      if (const auto target = files_.linkName(path); target && *target != name && target->find('.') != std::string::npos) {
        f.aliasOf = *target;
      }
      return f;
    }
    return std::nullopt;
  }

  // Whether a folder holds a name: each folder is listed once, so the
  // hundreds of names boot pulls in cost no search of their own.
  bool inFolder(const std::string& folder, const std::string& name) {
    auto it = listings_.find(folder);
    if (it == listings_.end()) {
      std::set<std::string> names;
      // Where /lib is a link into /usr (Debian since 12), its folder is
      // /usr/lib's, already listed.
      const bool merged = folder.rfind("/lib/", 0) == 0 && files_.linkName("/lib");
      if (!merged) {
        // A folder that cannot be listed is remembered as empty, so it counts as holding no names.
        if (auto list = files_.list(folder)) names.insert(list->begin(), list->end());
      }
      it = listings_.emplace(folder, std::move(names)).first;
    }
    return it->second.count(name) > 0;
  }

  // The drop-ins of a name (and its template and type), later folders
  // hidden by earlier ones of the same file name, in file-name order.
  std::vector<std::string> dropIns(const SystemdUnit& u) {
    std::vector<std::string> folders;
    const std::string tmpl = templateOf(u.name);
    for (const std::string& base : {suffixOf(u.name), tmpl, u.name}) {
      if (base.empty()) continue;
      for (const auto& f : kUnitFolders) {
        if (inFolder(f, base + ".d")) folders.push_back(f + "/" + base + ".d");
      }
    }
    if (folders.empty()) return {};
    std::vector<FolderError> ignored;
    return mergedFolders(files_, folders, isConfName, ignored);
  }

  // Adds one file's settings to u. It runs for the fragment and again for each drop-in on the same
  // unit, so lists grow and single values are replaced. The section starts empty in every file,
  // and lines before the first header are ignored.
  void parse(SystemdUnit& u, const std::string& path, std::string_view text) {
    std::string section;
    for (auto& [number, raw] : logicalLines(text)) {
      const std::string_view line = trimPatternSpace(raw);
      if (line.empty() || line[0] == '#' || line[0] == ';') continue;
      if (line[0] == '[') {
        // For "[Service]" the bracket is at 8, so 7 characters are taken from position 1; without
        // a closing bracket the rest of the line is the name.
        section = std::string(line.substr(1, line.find(']') - 1));
        continue;
      }
      const std::size_t eq = line.find('=');
      if (eq == std::string_view::npos) continue;
      const std::string key(trimPatternSpace(line.substr(0, eq)));
      const std::string value(trimPatternSpace(line.substr(eq + 1)));
      if (section == "Unit") {
        unitKey(u, key, value);
      } else if (section == "Service") {
        serviceKey(u, key, value, path, number);
      }
    }
  }

  void unitKey(SystemdUnit& u, const std::string& key, const std::string& value) {
    auto names = [&](std::vector<std::string>& list) {
      // Names are appended, so a drop-in adds to the fragment's lists, and an empty value adds
      // nothing.
      for (auto& w : splitWords(expandSpecifiers(value, u.name))) list.push_back(std::move(w));
    };
    if (key == "After") {
      names(u.after);
    } else if (key == "Before") {
      names(u.before);
    } else if (key == "Wants" || key == "Requires" || key == "BindsTo") {
      // The three keys share one list: it tells what gets pulled in, not whether the unit fails
      // without it.
      names(u.pulls);
    } else if (key == "DefaultDependencies") {
      u.defaultDependencies = !isFalse(value);
    } else if (key.rfind("Condition", 0) == 0 || key.rfind("Assert", 0) == 0) {
      condition(u, key, value);
    }
  }

  // The conditions on files, which the next boot sees as they are now;
  // others are not evaluated.
  void condition(SystemdUnit& u, const std::string& key, const std::string& value) {
    const std::string written = key + "=" + value;
    // An empty value drops the results gathered so far, which lets a drop-in cancel the conditions
    // of the fragment.
    if (value.empty()) {
      u.conditionFails.clear();
      u.conditionUnknown.clear();
      return;
    }
    std::string_view v = value;
    // With a leading | it is enough that one of the conditions so marked holds, so one alone
    // cannot decide; it is noted as unknown.
    if (v[0] == '|') {
      if (u.conditionUnknown.empty()) u.conditionUnknown = written;
      return;
    }
    const bool negated = v[0] == '!';
    if (negated) v.remove_prefix(1);
    const std::string path(v);
    // Cuts off "Condition" (9 characters) or "Assert" (6), so that ConditionPathExists and
    // AssertPathExists are both handled as PathExists.
    const std::string kind = key.substr(key.rfind("Condition", 0) == 0 ? 9 : 6);
    // These trees are filled anew at each boot, so what they hold now says nothing about the next
    // one. Values that are not absolute paths, such as those of conditions on other things than
    // files, are sorted out here too.
    const bool volatilePath = path.rfind("/run/", 0) == 0 || path.rfind("/sys/", 0) == 0 ||
                              path.rfind("/proc/", 0) == 0 || path.rfind("/dev/", 0) == 0 || path.empty() ||
                              path[0] != '/';
    // Stays empty for a kind that is not listed below, which then counts as unknown. A path that
    // does not exist gives false, not unknown.
    std::optional<bool> holds;
    if (!volatilePath) {
      const auto st = files_.status(path);
      if (kind == "PathExists") holds = files_.exists(path);
      if (kind == "PathIsDirectory") holds = st && st->directory;
      if (kind == "FileIsExecutable") holds = st && st->regular && (st->mode & 0111);
      if (kind == "FileNotEmpty") holds = st && st->regular && !files_.isMask(path);
    }
    if (!holds) {
      if (u.conditionUnknown.empty()) u.conditionUnknown = written;
      return;
    }
    // The condition fails when the two are equal: "!/etc/x" fails if /etc/x exists (true and
    // true), "/etc/x" if it does not (false and false). Only the first failure is kept.
    if (*holds == negated && u.conditionFails.empty()) u.conditionFails = written;
  }

  void serviceKey(SystemdUnit& u, const std::string& key, const std::string& value, const std::string& path, int line) {
    if (key == "Type") {
      u.type = value;
    } else if (key == "User") {
      u.user = value;
    } else if (key == "ExecStartPre" || key == "ExecStart" || key == "ExecStartPost") {
      if (value.empty()) {  // an empty assignment resets the list
        // Only commands of the same key go: "ExecStart=" in a drop-in removes the fragment's
        // ExecStart lines but leaves its ExecStartPre.
        u.exec.erase(std::remove_if(u.exec.begin(), u.exec.end(), [&](const UnitExec& e) { return e.key == key; }),
                     u.exec.end());
        return;
      }
      // The value is kept as written, with its file and line; prefixes, specifiers and variables
      // are left to parseExecLine.
      u.exec.push_back({key, path, line, value});
    } else if (key == "Environment") {
      for (const auto& w : splitUnitWords(expandSpecifiers(value, u.name))) {
        if (!w) continue;
        const std::size_t eq = w->find('=');
        if (eq != std::string::npos) u.environment.emplace_back(w->substr(0, eq), w->substr(eq + 1));
      }
    } else if (key == "EnvironmentFile") {
      std::string file = expandSpecifiers(value, u.name);
      // A leading dash, as in "-/etc/default/wol", allows the file to be missing; it is not part
      // of the path.
      const bool optional = !file.empty() && file[0] == '-';
      if (optional) file.erase(0, 1);
      auto text = files_.read(file);
      if (text) {
        readEnvironmentFile(*text, u.environment);
      } else if (text.error().problem == ReadProblem::Missing) {
        // systemd refuses to start the service without it.
        if (!optional && u.conditionFails.empty()) u.conditionFails = "EnvironmentFile=" + value;
      } else {
        // The file is there but could not be read, so a variable found nowhere else may have been
        // set in it. parseExecLine then gives such a variable as unknown instead of empty.
        u.environmentKnown = false;
      }
    }
  }

  // Collects the entries of the .wants and .requires folders of a unit and of its template. Unlike
  // a fragment, these add up over all unit folders, and a name linked in two of them appears
  // twice.
  std::vector<std::string> folderEntries(const std::string& name) {
    std::vector<std::string> pulled;
    const std::string tmpl = templateOf(name);
    for (const std::string& base : {name, tmpl}) {
      if (base.empty()) continue;
      for (const auto& folder : kUnitFolders) {
        for (const char* kind : {".wants", ".requires"}) {
          if (!inFolder(folder, base + kind)) continue;
          auto names = files_.list(folder + "/" + base + kind);
          if (!names) {
            // The folder was listed in its parent but cannot be read itself; the error goes into
            // the result, so that the missing names can be explained.
            out_.folders.push_back({folder + "/" + base + kind, names.error()});
            continue;
          }
          for (auto& n : *names) {
            // A template named in a template's folder takes the instance of
            // the unit that pulls it ("bar@.service" -> "bar@eth0.service").
            const std::size_t at = n.find('@');
            if (base == tmpl && at != std::string::npos && at + 1 < n.size() && n[at + 1] == '.') {
              n.insert(at + 1, instanceOf(name));
            }
            pulled.push_back(n);
          }
        }
      }
    }
    return pulled;
  }

  // Gives the name a request ends at, which differs from the requested one for an alias, or
  // nothing when the unit is masked or defined nowhere. Callers must go on with the returned name.
  std::optional<std::string> load(const std::string& requested) {
    // A name asked for again (a unit many others pull in) is answered from
    // what was found the first time.
    if (auto known = resolved_.find(requested); known != resolved_.end()) return known->second;
    auto answer = loadNew(requested);
    // The answer is stored even when it is nothing, so a missing unit is searched for only once.
    resolved_.emplace(requested, answer);
    return answer;
  }

  std::optional<std::string> loadNew(const std::string& requested) {
    std::string name = requested;
    // Aliases lead to the unit they name (a few steps at most).
    std::optional<Found> found = lookup(name);
    // The limit ends a chain of links that leads back to itself.
    for (int hops = 0; found && !found->aliasOf.empty() && hops < 8; ++hops) {
      name = found->aliasOf;
      found = lookup(name);
    }
    if (out_.units.count(name) || masked_.count(name)) return name;
    SystemdUnit u;
    u.name = name;
    const std::string tmpl = templateOf(name);
    if (!found && !tmpl.empty()) found = lookup(tmpl);
    if (found && found->masked) {
      masked_.insert(name);
      return std::nullopt;
    }
    // A name no file defines cannot be started ("not-found"), unless a
    // generator made it.
    if (!found) {
      // A generated unit counts only when no unit folder has the name. It is taken over as it was
      // given, without drop-ins or .wants folders.
      if (generated_) {
        for (const auto& g : *generated_) {
          if (g.name != name) continue;
          out_.units.emplace(name, g);
          return name;
        }
      }
      masked_.insert(name);
      return std::nullopt;
    }
    u.fragment = found->path;
    // The fragment has to come before the drop-ins, since these override its values and may reset
    // its lists.
    readInto(u, found->path);
    for (const auto& d : dropIns(u)) {
      u.dropIns.push_back(d);
      readInto(u, d);
    }
    for (auto& n : folderEntries(name)) u.pulls.push_back(std::move(n));
    out_.units.emplace(name, std::move(u));
    return name;
  }

  void readInto(SystemdUnit& u, const std::string& path) {
    auto text = files_.read(path);
    if (!text) {
      // Only the first error is kept. The unit stays in the result with whatever could be read.
      if (!u.error) {
        u.error = text.error();
        u.errorPath = path;
      }
      return;
    }
    parse(u, path, *text);
  }

  std::set<std::string> masked_;  // masked, or defined by no file: never started
  // Set by readSystemdUnits only, and not owned; when null, as for readUnits, a name without a
  // file is simply not found.
  const std::vector<SystemdUnit>* generated_ = nullptr;

 private:
  // Unit folder to the names in it, filled by inFolder on first use.
  std::map<std::string, std::set<std::string>> listings_;
  // Requested name to the answer of loadNew, aliases included.
  std::map<std::string, std::optional<std::string>> resolved_;
  const RootedFiles& files_;
  SystemdUnits& out_;
};

// The first folder that has default.target decides. A link gives the name it leads to, for example
// graphical.target, and a plain file stands for itself.
std::string defaultTarget(const RootedFiles& files) {
  for (const auto& folder : kUnitFolders) {
    const std::string path = folder + "/default.target";
    if (!files.exists(path)) continue;
    if (auto target = files.linkName(path)) return *target;
    return "default.target";
  }
  return "default.target";
}

// The order systemd adds by itself: a unit with default dependencies
// after sysinit.target and basic.target; a target with default
// dependencies after what it pulls in, unless either side says
// DefaultDependencies=no or the unit is ordered before the target.
void addOrder(SystemdUnits& s) {
  // Maps a unit to the units it waits for. After= is entered as it stands and Before= turned
  // round: a unit A with Before=B becomes an entry A under B.
  auto& waits = s.waitsFor;
  for (const auto& [name, u] : s.units) {
    for (const auto& a : u.after) {
      if (s.reached(a)) waits[name].insert(a);
    }
    for (const auto& b : u.before) {
      if (s.reached(b)) waits[b].insert(name);
    }
    const bool target = suffixOf(name) == "target";
    if (u.defaultDependencies && !target) {
      for (const char* t : {"sysinit.target", "basic.target"}) {
        if (s.reached(t) && name != t) waits[name].insert(t);
      }
    }
  }
  for (const auto& [name, u] : s.units) {
    if (suffixOf(name) != "target" || !u.defaultDependencies) continue;
    for (const auto& p : u.pulls) {
      const SystemdUnit* pulled = s.find(p);
      if (!pulled || !pulled->defaultDependencies || p == name) continue;
      // Where the files already place the target first, the automatic order would contradict them
      // and close a circle.
      const bool targetFirst = std::find(u.before.begin(), u.before.end(), p) != u.before.end() ||
                               std::find(pulled->after.begin(), pulled->after.end(), name) != pulled->after.end();
      if (!targetFirst) waits[name].insert(p);
    }
  }
}

}  // namespace

const SystemdUnit* SystemdUnits::find(std::string_view name) const {
  auto it = units.find(std::string(name));
  return it == units.end() ? nullptr : &it->second;
}

// Searches breadth first from the later unit back through what it waits for. If c waits for b and
// b for a, a comes before c although no file says so directly. A unit is not before itself, and a
// unit that was not reached has no order.
bool SystemdUnits::orderedBefore(std::string_view earlier, std::string_view later) const {
  if (earlier == later || !reached(earlier) || !reached(later)) return false;
  std::set<std::string> seen;
  std::deque<std::string> queue{std::string(later)};
  while (!queue.empty()) {
    const std::string u = queue.front();
    queue.pop_front();
    auto it = waitsFor.find(u);
    if (it == waitsFor.end()) continue;
    for (const auto& w : it->second) {
      if (w == earlier) return true;
      // Each unit is queued once, so the search ends even when the order runs in a circle.
      if (seen.insert(w).second) queue.push_back(w);
    }
  }
  return false;
}

// systemd holds back the units ordered after a oneshot service until its commands are done, and
// after a forking one until the started process has exited. For other types this gives false, as
// for a unit that is not known.
bool SystemdUnits::waitsForExecStart(std::string_view name) const {
  const SystemdUnit* u = find(name);
  return u && (u->type == "oneshot" || u->type == "forking");
}

bool hasUnitFile(const RootedFiles& files, std::string_view name) {
  return std::any_of(kUnitFolders.begin(), kUnitFolders.end(),
                     [&](const std::string& f) { return files.exists(f + "/" + std::string(name)); });
}

SystemdUnits readSystemdUnits(const RootedFiles& files, const Generated& generated) {
  SystemdUnits s;
  s.present = files.exists("/usr/lib/systemd/systemd") || files.exists("/lib/systemd/systemd");
  // Without the systemd program the unit files mean nothing for the boot, so the result stays
  // empty apart from present.
  if (!s.present) return s;
  Loader loader(files, s);
  loader.generated_ = &generated.units;
  s.generated = generated.units;
  s.generatorSkipped = generated.skipped;
  s.defaultTarget = defaultTarget(files);
  std::deque<std::string> queue{s.defaultTarget};
  while (!queue.empty() && s.units.size() < kUnitLimit) {
    const std::string requested = queue.front();
    queue.pop_front();
    const auto name = loader.load(requested);
    if (!name) continue;
    SystemdUnit& u = s.units.at(*name);
    // Adds what a generator would link into this target's .wants folder; the search keeps a name
    // that is already pulled from being listed twice.
    for (const auto& [unit, target] : generated.wants) {
      if (target == *name && std::find(u.pulls.begin(), u.pulls.end(), unit) == u.pulls.end()) u.pulls.push_back(unit);
    }
    // Services pull in sysinit.target by their default dependencies.
    if (u.defaultDependencies && suffixOf(*name) == "service") u.pulls.push_back("sysinit.target");
    for (const auto& p : u.pulls) {
      if (!s.units.count(p) && !loader.masked_.count(p)) queue.push_back(p);
    }
  }
  // Only now is it known which units are reached, and orders that touch any other unit are
  // dropped.
  addOrder(s);
  return s;
}

namespace {
// Declared ahead because readUnits calls it before its definition; it is a separate overload of
// the public readUnit.
SystemdUnit readUnit(Loader& loader, SystemdUnits& scratch, const RootedFiles& files, const std::string& name);
}  // namespace

// Gives one unit for each name, in the order asked. All names share one Loader, so each unit
// folder is listed once for the whole call.
std::vector<SystemdUnit> readUnits(const RootedFiles& files, const std::vector<std::string>& names) {
  SystemdUnits scratch;
  Loader loader(files, scratch);
  std::vector<SystemdUnit> out;
  for (const auto& name : names) out.push_back(readUnit(loader, scratch, files, name));
  return out;
}

SystemdUnit readUnit(const RootedFiles& files, const std::string& name) { return readUnits(files, {name})[0]; }

namespace {

SystemdUnit readUnit(Loader& loader, SystemdUnits& scratch, const RootedFiles& files, const std::string& name) {
  if (const auto loaded = loader.load(name)) return scratch.units.at(*loaded);
  // Masked (or defined nowhere): what the file the mask hides would run,
  // so the report can name it.
  SystemdUnit masked;
  // The requested name is kept. fragment stays empty when no folder holds anything but a mask for
  // it.
  masked.name = name;
  masked.masked = true;
  for (const auto& folder : kUnitFolders) {
    const std::string path = folder + "/" + name;
    // Passes over the mask and goes on to the folders behind it, the first real file being the one
    // the mask hides. Its drop-ins are not applied.
    if (!files.exists(path) || files.isMask(path)) continue;
    masked.fragment = path;
    loader.readInto(masked, path);
    break;
  }
  return masked;
}

}  // namespace

// Lists the services in the two folders meant for local additions, those in /etc first. A folder
// that cannot be listed is passed over.
std::vector<std::string> localServiceNames(const RootedFiles& files) {
  std::vector<std::string> names;
  for (const char* folder : {"/etc/systemd/system", "/usr/local/lib/systemd/system"}) {
    auto list = files.list(folder);
    if (!list) continue;
    for (auto& n : *list) {
      // The suffix test comes first and ensures that n is not empty when n[0] is read. A name
      // found in both folders is listed once.
      if (n.ends_with(".service") && n[0] != '.' && std::find(names.begin(), names.end(), n) == names.end()) {
        names.push_back(std::move(n));
      }
    }
  }
  return names;
}

// Undoes systemd's escaping of paths in unit names: a dash stands for a slash, and a real dash is
// written \x2d. "dev-disk\x2d1" becomes "dev/disk-1".
std::string unescapeInstance(std::string_view instance) {
  std::string out;
  for (std::size_t i = 0; i < instance.size(); ++i) {
    if (instance[i] == '-') {
      out += '/';
    } else if (instance[i] == '\\' && i + 3 < instance.size() && instance[i + 1] == 'x') {
      const std::string hex(instance.substr(i + 2, 2));
      out += static_cast<char>(std::stoi(hex, nullptr, 16));
      // Together with the loop's own step this passes the four characters of the escape.
      i += 3;
    } else {
      out += instance[i];
    }
  }
  return out;
}

std::optional<ExecCommand> parseExecLine(std::string_view value, std::string_view unitName,
                                         const std::vector<std::pair<std::string, ShellValue>>& environment,
                                         bool environmentKnown) {
  ExecCommand c;
  bool separateArgv0 = false, substitute = true;
  std::size_t i = 0;
  // The prefixes may come in any number and order before the program. + and ! are passed over,
  // since they change the rights the command runs with and not its words.
  while (i < value.size() && std::string_view("-@:+!").find(value[i]) != std::string_view::npos) {
    if (value[i] == '-') c.ignoreFailure = true;
    if (value[i] == '@') separateArgv0 = true;
    if (value[i] == ':') substitute = false;
    ++i;
  }
  std::vector<ShellValue> words = splitUnitWords(expandSpecifiers(value.substr(i), unitName));
  if (words.empty()) return std::nullopt;
  // After @ the second word is the name the program sees as its own, not an argument: "@/bin/sh sh
  // -c x" runs /bin/sh with -c and x.
  if (separateArgv0 && words.size() > 1) words.erase(words.begin() + 1);
  if (!substitute) {
    c.words = std::move(words);
    return c;
  }
  auto variable = [&](const std::string& name) -> ShellValue {
    // Searched from the end, so the last assignment of a variable wins.
    for (auto it = environment.rbegin(); it != environment.rend(); ++it) {
      if (it->first == name) return it->second;
    }
    // A variable that is not set is empty only if the whole environment could be read; otherwise
    // it may have a value that was not seen.
    return environmentKnown ? ShellValue("") : std::nullopt;
  };
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (!words[k]) {
      c.words.emplace_back(std::nullopt);
      continue;
    }
    const std::string& w = *words[k];
    // "$VAR" as a whole word (not the program) becomes its words.
    if (k > 0 && w.size() > 1 && w[0] == '$' && w[1] != '{') {
      // With OPTS set to "-s eth0" the word $OPTS becomes two arguments, and with an empty value
      // it disappears altogether.
      const ShellValue v = variable(w.substr(1));
      if (!v) {
        c.words.emplace_back(std::nullopt);
      } else {
        for (auto& piece : splitWords(*v)) c.words.emplace_back(std::move(piece));
      }
      continue;
    }
    // "${VAR}" within a word, without splitting.
    std::string out;
    bool known = true;
    for (std::size_t p = 0; p < w.size(); ++p) {
      if (w[p] == '$' && p + 1 < w.size() && w[p + 1] == '{') {
        const std::size_t close = w.find('}', p + 2);
        // Without a closing brace the rest of the word is kept literally.
        if (close == std::string::npos) {
          out += w.substr(p);
          break;
        }
        const ShellValue v = variable(w.substr(p + 2, close - p - 2));
        // One unknown variable makes the whole word unknown, whatever text stands around it.
        if (!v) known = false;
        out += v.value_or("");
        // The loop's own step then moves past the closing brace.
        p = close;
      } else {
        out += w[p];
      }
    }
    // Stays one word even if a value holds spaces: with IFACE set to eth0, "wol-${IFACE}.conf"
    // gives "wol-eth0.conf".
    c.words.emplace_back(known ? ShellValue(out) : std::nullopt);
  }
  return c;
}

}  // namespace netrouse
