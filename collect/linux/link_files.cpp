/*
 * Works out which systemd .link file decides Wake-on-LAN for an interface at boot, and reports it
 * with the reasons. readLinkFiles collects the files in order, building each with parseLinkFile
 * and then applyLinkDropIn; matchLink tests one against the LinkFacts. linkFileOwners takes the
 * file udev recorded, as read by appliedLink, if that still holds, and otherwise has
 * predictedOwners find the first match. Order matters throughout: the first matching file wins,
 * and within a file later lines add to or clear earlier ones. A match that cannot be judged makes
 * the outcome unknown unless it would change nothing.
 */
#include "collect/linux/link_files.h"

#include <algorithm>

#include "util/address.h"
#include "util/glob.h"
#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

// The order is the precedence: a file in /etc hides one of the same name in /run or /usr.
// readLinkFiles derives the drop-in folders from this list, so they follow the same order.
const std::vector<std::string> kLinkFolders = {"/etc/systemd/network", "/run/systemd/network",
                                               "/usr/local/lib/systemd/network", "/usr/lib/systemd/network",
                                               "/lib/systemd/network"};

// The suffix test comes first, so name[0] is never read from an empty name.
bool isLinkName(std::string_view name) { return name.ends_with(".link") && name[0] != '.'; }

// udev's names for the WAKE_* bits, in ethtool's order.
constexpr std::pair<const char*, std::uint32_t> kWakeWords[] = {
    {"phy", 1u << 0},       {"unicast", 1u << 1}, {"multicast", 1u << 2}, {"broadcast", 1u << 3},
    {"arp", 1u << 4},       {"magic", 1u << 5},   {"secureon", 1u << 6},
};
// Must stay the bit of "magic" in kWakeWords, since linkOwner decides between On and Off by it.
constexpr std::uint32_t kWakeMagic = 1u << 5;

// The keys matched by globs, a leading "!" negating every word of the
// assignment, as udev's config_parse_match_strv and _ifnames do.
bool isGlobKey(std::string_view key) {
  return key == "OriginalName" || key == "Driver" || key == "Type" || key == "Kind";
}
bool isAddressKey(std::string_view key) { return key == "MACAddress" || key == "PermanentMACAddress"; }

// Keeps one condition per key, so that repeated lines of a key add to one list. The pointer is
// good until the next condition is added, as the vector may then move.
LinkMatch::Condition* conditionFor(LinkMatch& m, const std::string& key) {
  for (auto& c : m.conditions) {
    if (c.key == key) return &c;
  }
  m.conditions.push_back({key, {}, ""});
  return &m.conditions.back();
}

// Patterns of one key are alternatives, while matchLink wants every key to hold: "Driver=r8169"
// followed by "Driver=igb" accepts either driver, but adding "Type=ether" narrows the match.
void addMatch(LinkMatch& m, const IniEntry& e) {
  if (!isGlobKey(e.key) && !isAddressKey(e.key)) {
    // Conditions this program does not evaluate still make the file count.
    if (!e.value.empty()) m.unevaluated.push_back(e.key + "=" + e.value);
    return;
  }
  // The condition may be left without patterns, after an empty assignment or one whose words are
  // no addresses. finishMatch has to remove it, or a cleared "MACAddress=" would match no
  // interface at all.
  LinkMatch::Condition* c = conditionFor(m, e.key);
  if (e.value.empty()) {  // an empty assignment clears the list
    c->patterns.clear();
    c->written.clear();
    return;
  }
  std::string_view value = e.value;
  const bool invert = isGlobKey(e.key) && value[0] == '!';
  if (invert) value.remove_prefix(1);
  for (auto& word : splitWords(value)) {
    if (isAddressKey(e.key)) {
      // A word that is no address (a "!" included) is ignored.
      auto mac = normalizeMAC(word);
      if (mac) c->patterns.push_back(*mac);
      continue;
    }
    // The one leading "!" is put before each word, so "Driver=!r8169 igb" becomes "!r8169" and
    // "!igb".
    c->patterns.push_back(invert ? "!" + word : word);
  }
  c->written += (c->written.empty() ? "" : " ") + e.key + "=" + e.value;
}

// Needed after the last [Match] line of a file and again after a drop-in's. A file left with no
// condition is marked ignored, and matchLink then answers No instead of letting it match every
// interface.
void finishMatch(LinkMatch& m) {
  m.conditions.erase(std::remove_if(m.conditions.begin(), m.conditions.end(),
                                    [](const LinkMatch::Condition& c) { return c.patterns.empty(); }),
                     m.conditions.end());
  m.ignored = m.conditions.empty() && m.unevaluated.empty();
}

// Every [Link] WakeOnLan= of one file, in order.
void applyWakeLines(LinkFile& f, const std::string& path, const std::vector<IniEntry>& entries) {
  // The value carries over from line to line and from the file into its drop-ins. Path and line
  // follow the last assignment, so the report points to the place that had the final say.
  for (const auto& e : entries) {
    if (e.section != "Link" || e.key != "WakeOnLan") continue;
    f.wakeOnLan = assignWakeOnLan(f.wakeOnLan, e.value, f.unknownWakeWords);
    f.wakeFile = path;
    f.wakeLine = e.line;
  }
}

// systemd's test of a pattern list: a negated pattern that matches fails
// it; else, with any plain pattern, one must match.
bool patternsHold(const std::vector<std::string>& patterns, const std::string& subject) {
  // With only "!igb", the driver "r8169" passes because no plain pattern asks for a match. With
  // "r8169 e1000e", the driver "igb" fails. A negated match ends the test even if a plain pattern
  // matched before it.
  bool positive = false, matched = false;
  for (const auto& p : patterns) {
    const bool negated = !p.empty() && p[0] == '!';
    const std::string_view glob = negated ? std::string_view(p).substr(1) : std::string_view(p);
    positive = positive || !negated;
    if (globMatch(glob, subject)) {
      if (negated) return false;
      matched = true;
    }
  }
  return !positive || matched;
}

Match testCondition(const LinkMatch::Condition& c, const LinkFacts& link, bool& renamed) {
  if (c.key == "OriginalName") {
    if (!link.renamed) return patternsHold(c.patterns, link.name) ? Match::Yes : Match::No;
    // The kernel's name is gone: only a list that holds for any name says.
    if (std::find(c.patterns.begin(), c.patterns.end(), "*") != c.patterns.end() &&
        std::none_of(c.patterns.begin(), c.patterns.end(), [](const std::string& p) { return p[0] == '!'; })) {
      return Match::Yes;
    }
    // Tells matchLink why the answer is open, so that the report can name the rename as the
    // reason.
    renamed = true;
    return Match::CannotJudge;
  }
  if (c.key == "MACAddress") {
    // The comparison is exact text, so link.mac must be written in the form normalizeMAC gives the
    // patterns.
    return std::find(c.patterns.begin(), c.patterns.end(), link.mac) != c.patterns.end() ? Match::Yes : Match::No;
  }
  if (c.key == "PermanentMACAddress") {
    // Without a permanent address (a veth) nothing matches it.
    return !link.permanentMAC.empty() &&
                   std::find(c.patterns.begin(), c.patterns.end(), link.permanentMAC) != c.patterns.end()
               ? Match::Yes
               : Match::No;
  }
  // The subject can be empty, as the driver of a virtual interface is: "Driver=!igb" then holds
  // and "Driver=igb" does not.
  const std::string& subject = c.key == "Driver" ? link.driver : c.key == "Type" ? link.type : link.kind;
  return patternsHold(c.patterns, subject) ? Match::Yes : Match::No;
}

std::string fileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

WakeOwnerReport linkOwner(const LinkFile& f) {
  WakeOwnerReport o;
  o.owner = WakeOwner::SystemdLink;
  o.file = f.wakeOnLan ? f.wakeFile : f.path;
  o.line = f.wakeOnLan ? f.wakeLine : 0;
  if (f.wakeOnLan) {
    o.setting = "WakeOnLan=" + wakeOnLanWords(*f.wakeOnLan);
    o.effect = (*f.wakeOnLan & kWakeMagic) ? BootWake::On : BootWake::Off;
  }
  if (!f.dropIns.empty()) o.notes.push_back({OwnerReason::LinkDropIns, joinTexts(f.dropIns, ", ")});
  if (!f.unknownWakeWords.empty()) {
    o.notes.push_back({OwnerReason::LinkUnknownWakeWords, joinTexts(f.unknownWakeWords, " ")});
  }
  return o;
}

// Prediction: the files in order until one surely matches. Files that may
// match come first: whether they do changes nothing when each would set
// what the sure match sets; else nothing can be known.
void predictedOwners(const LinkFiles& links, const LinkFacts& link, std::vector<WakeOwnerReport>& owners,
                     const std::vector<OwnerNote>& lead) {
  // An empty winner means that no sure match has been found yet. winnerAt and uncertain hold
  // positions in owners, not pointers, because the vector grows during the loop and may already
  // hold reports from before.
  std::string winner;
  std::optional<std::size_t> winnerAt;
  std::vector<std::size_t> uncertain;
  for (const auto& f : links.files) {
    if (f.error) {
      // It may be the first match: as uncertain as one not judged.
      if (winner.empty()) {
        uncertain.push_back(owners.size());
        owners.push_back(unreadableOwner(WakeOwner::SystemdLink, f.errorPath, *f.error));
      }
      continue;
    }
    const MatchResult m = matchLink(f.match, link);
    if (m.match == Match::No) continue;
    WakeOwnerReport o = linkOwner(f);
    if (!winner.empty()) {
      // Listed because it looks as if it applied, and it does not.
      if (f.wakeOnLan) {
        o.notes.insert(o.notes.begin(), {OwnerReason::LinkBeatenBy, winner});
        o.effect = BootWake::None;
        owners.push_back(std::move(o));
      }
      continue;
    }
    o.notes.insert(o.notes.begin(), lead.begin(), lead.end());
    if (m.match == Match::CannotJudge) {
      o.notes.push_back(m.reason ? OwnerNote{*m.reason} : OwnerNote{OwnerReason::LinkMatchNotJudged, "[Match] " + m.condition});
      uncertain.push_back(owners.size());
      owners.push_back(std::move(o));
      continue;
    }
    // Placed right after the lead notes, so the reader first learns why this is a prediction and
    // then why this file was chosen.
    o.notes.insert(o.notes.begin() + static_cast<std::ptrdiff_t>(lead.size()),
                   {uncertain.empty() ? OwnerReason::LinkFirstMatch : OwnerReason::LinkFirstSureMatch});
    winnerAt = owners.size();
    owners.push_back(std::move(o));
    winner = fileName(f.path);
  }
  // For example, take two uncertain files, the first On and the second Off, before a sure match
  // that is Off. The first becomes Unknown, the second is harmless and becomes None, and the sure
  // match gives up its effect below. Without a sure match, the uncertain files are compared with
  // None.
  const BootWake sure = winnerAt ? owners[*winnerAt].effect : BootWake::None;
  bool known = true;
  for (std::size_t i : uncertain) {
    if (owners[i].effect == sure) {
      owners[i].effect = BootWake::None;
      owners[i].notes.push_back({OwnerReason::LinkMatchHarmless});
    } else if (known) {
      known = false;
      owners[i].effect = BootWake::Unknown;
    } else {
      owners[i].effect = BootWake::None;  // the first such file already says unknown
    }
  }
  // One report speaks for the whole outcome, so the winner's effect must go, or it would stand
  // beside the Unknown as if it were settled.
  if (!known && winnerAt) {
    owners[*winnerAt].effect = BootWake::None;
    owners[*winnerAt].notes.push_back({OwnerReason::LinkWinnerUncertain});
  }
}

}  // namespace

// No value means "not set" and 0 means "off", and the two must stay apart. "phy" and then "magic"
// give 1 and then 33; a later "off" gives 0, and an empty value returns to not set. "off" has this
// meaning only when it stands alone: in "off magic" it lands among the unknown words and the
// result is 32.
std::optional<std::uint32_t> assignWakeOnLan(std::optional<std::uint32_t> current, std::string_view value,
                                             std::vector<std::string>& unknownWords) {
  value = trimSpace(value);
  if (value.empty()) return std::nullopt;
  if (value == "off") return 0u;
  std::uint32_t added = 0;
  for (const auto& word : splitWords(value)) {
    bool known = false;
    for (const auto& [name, bit] : kWakeWords) {
      if (word == name) {
        added |= bit;
        known = true;
      }
    }
    if (!known) unknownWords.push_back(word);
  }
  return current ? (*current | added) : added;
}

// Words come out in table order whatever order the file used, so 33 reads "phy magic".
std::string wakeOnLanWords(std::uint32_t bits) {
  std::vector<std::string> words;
  for (const auto& [name, bit] : kWakeWords) {
    if (bits & bit) words.emplace_back(name);
  }
  return words.empty() ? "off" : joinTexts(words, " ");
}

LinkFile parseLinkFile(std::string path, std::string_view text) {
  LinkFile f;
  f.path = std::move(path);
  const std::vector<IniEntry> entries = parseIni(text);
  for (const auto& e : entries) {
    if (e.section == "Match") addMatch(f.match, e);
  }
  finishMatch(f.match);
  applyWakeLines(f, f.path, entries);
  return f;
}

// Expects a file already built by parseLinkFile, and drop-ins in their merged order, since each
// one builds on the state the previous one left.
void applyLinkDropIn(LinkFile& f, const std::string& path, std::string_view text) {
  const std::vector<IniEntry> entries = parseIni(text);
  // A drop-in's [Match] adds to the file's, like a later line would.
  bool matched = false;
  for (const auto& e : entries) {
    if (e.section == "Match") {
      addMatch(f.match, e);
      matched = true;
    }
  }
  // A drop-in can change the verdict on the whole match: "Driver=" clears a file's only condition
  // and leaves it ignored, and a new condition brings an ignored file back.
  if (matched) finishMatch(f.match);
  applyWakeLines(f, path, entries);
  f.dropIns.push_back(path);
}

// A No from any condition settles the matter, so the loop goes on after a condition that cannot be
// judged. The first such condition is the one kept for the report.
MatchResult matchLink(const LinkMatch& match, const LinkFacts& link) {
  if (match.ignored) return {Match::No, "[Match]", std::nullopt};
  MatchResult result;
  for (const auto& c : match.conditions) {
    bool renamed = false;
    const Match m = testCondition(c, link, renamed);
    if (m == Match::No) return {Match::No, c.written, std::nullopt};
    if (m == Match::CannotJudge && result.match == Match::Yes) {
      result = {Match::CannotJudge, c.written,
                renamed ? std::optional<OwnerReason>(OwnerReason::LinkOriginalNameRenamed) : std::nullopt};
    }
  }
  // Conditions not evaluated matter only once all the others hold; they turn a Yes into
  // CannotJudge and never undo a No.
  if (result.match == Match::Yes && !match.unevaluated.empty()) {
    result = {Match::CannotJudge, match.unevaluated[0], std::nullopt};
  }
  return result;
}

namespace {

// /run is gone at reboot; netplan's generator writes its files there again
// at every boot.
bool goneAtReboot(const std::string& path) {
  // "/run/systemd/network/10-netplan-enp3s0.link" therefore counts as staying, while
  // "/run/systemd/network/50-wol.link" counts as gone.
  return path.rfind("/run/", 0) == 0 && fileName(path).rfind("10-netplan-", 0) != 0;
}

}  // namespace

LinkFiles readLinkFiles(const RootedFiles& files) {
  LinkFiles c;
  auto note = [&](std::string_view path) {
    if (auto st = files.status(path)) c.newest = std::max(c.newest, st->modified);
  };
  // The folders' own times count too, because removing a file leaves no file time behind but does
  // change the folder's.
  for (const auto& folder : kLinkFolders) note(folder);
  // Drop-ins by name across the folders, an earlier folder's hiding a
  // later one's of the same name.
  for (const auto& path : mergedFolders(files, kLinkFolders, isLinkName, c.folders, goneAtReboot)) {
    note(path);
    std::vector<std::string> dropInFolders;
    for (const auto& folder : kLinkFolders) dropInFolders.push_back(folder + "/" + fileName(path) + ".d");
    std::vector<FolderError> unlisted;  // a drop-in folder that cannot be listed adds nothing
    const std::vector<std::string> dropIns = mergedFolders(files, dropInFolders, isConfName, unlisted, goneAtReboot);
    auto text = files.read(path);
    if (!text) {
      LinkFile f;
      // The unreadable file keeps its place in the order, since it might be the first match;
      // predictedOwners depends on seeing it there.
      f.path = f.errorPath = path;
      f.error = text.error();
      c.files.push_back(std::move(f));
      continue;
    }
    LinkFile f = parseLinkFile(path, *text);
    for (const auto& dropIn : dropIns) {
      note(dropIn);
      note(dropIn.substr(0, dropIn.rfind('/')));
      auto d = files.read(dropIn);
      if (!d) {
        // The file is now only partly assembled. predictedOwners and linkFileOwners check the
        // error before they use its settings, and errorPath names the drop-in, not the file.
        f.error = d.error();
        f.errorPath = dropIn;
        break;
      }
      applyLinkDropIn(f, dropIn, *d);
    }
    c.files.push_back(std::move(f));
  }
  return c;
}

// udev keeps its record of a network interface under "n" and the index, so index 2 is read from
// "/run/udev/data/n2". An index of 0 means it is not known, and nothing is looked up.
std::optional<AppliedLink> appliedLink(const RootedFiles& files, int ifindex) {
  if (ifindex <= 0) return std::nullopt;
  auto record = files.read("/run/udev/data/n" + std::to_string(ifindex));
  if (!record) return std::nullopt;
  AppliedLink a;
  for (std::string_view line : splitLines(*record)) {
    if (line.starts_with("E:ID_NET_LINK_FILE=")) a.file = std::string(line.substr(19));
    if (line.starts_with("E:ID_NET_LINK_FILE_DROPINS=")) {
      std::string_view list = line.substr(27);
      while (!list.empty()) {
        const std::size_t colon = list.find(':');
        // Empty pieces are skipped, so "a::b:" gives "a" and "b".
        if (colon != 0) a.dropIns.emplace_back(list.substr(0, colon));
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
      }
    }
  }
  if (a.file.empty()) return std::nullopt;
  return a;
}

// Reads the boot moment, in seconds since 1970, from the "btime" line. A malformed number gives
// nothing rather than 0, which would pass for a real time.
std::optional<std::int64_t> bootTime(const RootedFiles& files) {
  auto stat = files.read("/proc/stat");
  if (!stat) return std::nullopt;
  for (std::string_view line : splitLines(*stat)) {
    if (!line.starts_with("btime ")) continue;
    const std::string_view digits = trimSpace(line.substr(6));
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDecimalDigit)) return std::nullopt;
    return saturatingDecimal(digits);
  }
  return std::nullopt;
}

// Folders that could not be listed are reported first, in either case. If udev's record holds and
// changed is false, the recorded file alone is reported, without matching it again; otherwise the
// files are judged afresh.
void linkFileOwners(const LinkFiles& links, const LinkFacts& link, const std::optional<AppliedLink>& applied,
                    bool changed, std::vector<WakeOwnerReport>& owners) {
  for (const auto& folder : links.folders) {
    owners.push_back(unreadableOwner(WakeOwner::SystemdLink, folder.path, folder.error));
  }
  if (applied && !changed) {
    for (const auto& f : links.files) {
      if (f.path != applied->file) continue;
      if (f.error) {
        owners.push_back(unreadableOwner(WakeOwner::SystemdLink, f.errorPath, *f.error));
        return;
      }
      WakeOwnerReport o = linkOwner(f);
      o.notes.insert(o.notes.begin(), {OwnerReason::LinkAppliedAtBoot});
      owners.push_back(std::move(o));
      return;
    }
    // The file udev applied is gone: the next boot will differ.
  }
  // These notes say why udev's record was not followed. A file that will vanish at reboot is the
  // more specific reason and is tested first; without a record there is no note.
  std::vector<OwnerNote> lead;
  if (applied && goneAtReboot(applied->file)) {
    lead.push_back({OwnerReason::LinkGoneAtReboot, applied->file});
  } else if (applied) {
    lead.push_back({OwnerReason::LinkChangedSinceBoot});
  }
  predictedOwners(links, link, owners, lead);
}

}  // namespace netrouse
