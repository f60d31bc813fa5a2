#include "collect/linux/tlp.h"

#include "collect/linux/shell_run.h"

#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

bool isNameChar(char c) { return (c >= 'A' && c <= 'Z') || c == '_'; }
bool isValueChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == ' ' ||
         c == '_' || c == '.' || c == ':';
}

// The assignments of one file into the values, and the WOL_DISABLE lines
// it does not read.
void readFile(const std::string& path, std::string_view text, TLPValue& wol, TLPValue& enable, TLPConfig& c) {
  int number = 0;
  for (std::string_view raw : splitLines(text)) {
    ++number;
    const auto line = parseTLPLine(raw);
    if (!line) {
      // Looks like one, and TLP passes it over: a comment after it,
      // blanks around "=", a blank before it, single quotes.
      if (raw.find("WOL_DISABLE") != std::string_view::npos && trimSpace(raw).substr(0, 1) != "#") {
        c.report.ignoredLines.push_back({path, number});
      }
      continue;
    }
    TLPValue* target = line->name == "WOL_DISABLE" ? &wol : line->name == "TLP_ENABLE" ? &enable : nullptr;
    if (!target) continue;
    target->value = line->append ? target->value + " " + line->value : line->value;
    target->file = path;
    target->line = number;
  }
}

}  // namespace

std::optional<TLPLine> parseTLPLine(std::string_view line) {
  // Trailing white space goes first, as in tlp-readconfs.
  while (!line.empty() && isPatternSpace(line.back())) line.remove_suffix(1);
  std::size_t i = 0;
  while (i < line.size() && isNameChar(line[i])) ++i;
  if (i == 0) return std::nullopt;
  while (i < line.size() && isDecimalDigit(line[i])) ++i;
  TLPLine out;
  out.name = std::string(line.substr(0, i));
  if (line.substr(i, 2) == "+=") {
    out.append = true;
    i += 2;
  } else if (i < line.size() && line[i] == '=') {
    ++i;
  } else {
    return std::nullopt;
  }
  std::string_view value = line.substr(i);
  if (!value.empty() && value.front() == '"') {
    if (value.size() < 2 || value.back() != '"') return std::nullopt;
    value = value.substr(1, value.size() - 2);
  }
  for (char ch : value) {
    if (!isValueChar(ch)) return std::nullopt;
  }
  out.value = std::string(value);
  return out;
}

TLPConfig readTLP(const RootedFiles& files) {
  TLPConfig c;
  TLPReport& t = c.report;
  t.installed = files.exists("/usr/sbin/tlp") || files.exists("/usr/bin/tlp");
  if (!t.installed) return c;
  // TLP 1.3 and later read their files with tlp-readconfs and stop when
  // the defaults file, or both /etc/tlp.conf and /etc/default/tlp, are
  // missing; older ones keep their defaults in the script.
  const bool readconfs = files.exists("/usr/share/tlp/tlp-readconfs");
  t.readsFolder = readconfs;
  if (readconfs && !files.exists("/usr/share/tlp/defaults.conf")) {
    t.missing = "/usr/share/tlp/defaults.conf";
  } else if (readconfs && !files.exists("/etc/tlp.conf") && !files.exists("/etc/default/tlp")) {
    t.missing = "/etc/tlp.conf";
  }
  TLPValue wol{"Y", "", 0}, enable{"1", "", 0};
  std::vector<std::string> paths;
  if (files.exists("/usr/share/tlp/defaults.conf")) paths.push_back("/usr/share/tlp/defaults.conf");
  std::vector<FolderError> errors;
  for (auto& p : allInFolders(files, {"/etc/tlp.d"}, isConfName, errors)) paths.push_back(std::move(p));
  if (files.exists("/etc/tlp.conf")) {
    paths.push_back("/etc/tlp.conf");
  } else if (files.exists("/etc/default/tlp")) {
    paths.push_back("/etc/default/tlp");  // TLP before 1.3
  }
  for (const auto& e : errors) c.unreadable.push_back({e.path, {}, e.error});
  for (const auto& path : paths) {
    auto text = files.read(path);
    if (!text) {
      c.unreadable.push_back({path, {}, text.error()});
      continue;
    }
    readFile(path, *text, wol, enable, c);
  }
  // The defaults file is TLP's own: a value from it is the default.
  const bool fromDefaults = wol.file == "/usr/share/tlp/defaults.conf";
  t.wolDisable = wol.value;
  t.file = fromDefaults ? "" : wol.file;
  t.line = fromDefaults ? 0 : wol.line;
  t.enabled = enable.value == "1";
  c.ethtool = findProgram("ethtool", kSystemPath, files).has_value();
  return c;
}

void tlpOwners(const TLPConfig& tlp, const LinkFacts& link, std::vector<WakeOwnerReport>& owners) {
  const TLPReport& t = tlp.report;
  // TLP takes PCI Ethernet cards only: no USB, no wireless, nothing virtual.
  if (!t.installed || link.pciClass != "0x020000" || link.wireless) return;
  for (const auto& f : tlp.unreadable) owners.push_back(unreadableOwner(WakeOwner::TLP, f.path, *f.error));
  WakeOwnerReport o;
  o.owner = WakeOwner::TLP;
  o.file = t.file;
  o.line = t.line;
  if (!t.file.empty()) o.setting = "WOL_DISABLE=" + t.wolDisable;
  for (const auto& ignored : t.ignoredLines) {
    o.notes.push_back({OwnerReason::TLPLineIgnored, ignored.file + ":" + std::to_string(ignored.line)});
  }
  if (!t.missing.empty()) {
    o.notes.push_back({OwnerReason::TLPConfigMissing, t.missing});
  } else if (!t.enabled) {
    o.notes.push_back({OwnerReason::TLPNotEnabled});
  } else if (t.wolDisable == "Y" && !tlp.ethtool) {
    o.notes.push_back({OwnerReason::TLPDisables});
    o.notes.push_back({OwnerReason::EthtoolMissing, "ethtool"});
  } else if (t.wolDisable == "Y") {
    o.effect = BootWake::Off;
    o.notes.push_back({OwnerReason::TLPDisables});
  } else {
    o.notes.push_back({OwnerReason::TLPLeavesAlone});
  }
  owners.push_back(std::move(o));
}

}  // namespace netrouse
