// systemd .link files as udev applies them when a card appears: the first
// file in file-name order whose [Match] holds (a file of the same name in
// an earlier folder hides a later one, an empty file or a link to
// /dev/null masks it), its drop-ins (<name>.link.d/*.conf) applied after
// it, and the WakeOnLan= they set. Read once per run, matched per card.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collect/linux/owner_basics.h"

namespace netrouse {

// A [Match] section: the conditions this program evaluates, those it
// cannot, and whether udev would ignore the file for having none.
struct LinkMatch {
  struct Condition {
    std::string key;                    // "OriginalName", "MACAddress", "Driver", ...
    std::vector<std::string> patterns;  // globs or addresses; "!" before a negated one
    std::string written;                // as written, for the report
  };
  std::vector<Condition> conditions;
  std::vector<std::string> unevaluated;  // "Path=...", "Property=...": conditions not judged here
  bool ignored = true;                   // no valid condition: udev skips the file
};

// One .link file with its drop-ins, as udev reads them.
struct LinkFile {
  std::string path;
  std::vector<std::string> dropIns;    // applied after the file, in name order
  std::optional<ReadError> error;      // the file or a drop-in could not be read
  std::string errorPath;
  LinkMatch match;
  std::optional<std::uint32_t> wakeOnLan;  // WAKE_* bits; nothing: the card is left as it is
  std::string wakeFile;                    // where the last WakeOnLan= stands
  int wakeLine = 0;
  std::vector<std::string> unknownWakeWords;  // words udev ignores with a warning
};

struct LinkFiles {
  std::vector<LinkFile> files;  // in effect, masking applied, by file name
  std::vector<FolderError> folders;
  std::int64_t newest = 0;      // the latest change of a folder, file or drop-in (seconds since 1970)
};

LinkFiles readLinkFiles(const RootedFiles& files);

// Parsing apart from the disk: a file, then each drop-in in turn.
LinkFile parseLinkFile(std::string path, std::string_view text);
void applyLinkDropIn(LinkFile& file, const std::string& path, std::string_view text);

// One WakeOnLan= assignment as udev takes it: an empty value leaves the
// card alone, "off" clears, known words add to what earlier lines set and
// unknown ones are ignored (so a value of unknown words alone sets off).
std::optional<std::uint32_t> assignWakeOnLan(std::optional<std::uint32_t> current, std::string_view value,
                                             std::vector<std::string>& unknownWords);
// "phy magic" for the bits, in udev's order; "off" for none.
std::string wakeOnLanWords(std::uint32_t bits);

// Whether every condition of [Match] holds for the card.
MatchResult matchLink(const LinkMatch& match, const LinkFacts& link);

// What udev recorded for the card at this boot: the .link file it applied
// (/run/udev/data/n<ifindex>, E:ID_NET_LINK_FILE=).
struct AppliedLink {
  std::string file;
  std::vector<std::string> dropIns;  // where the record names them (newer systemd)
};
std::optional<AppliedLink> appliedLink(const RootedFiles& files, int ifindex);

// The boot's time (/proc/stat btime), seconds since 1970.
std::optional<std::int64_t> bootTime(const RootedFiles& files);

// The .link owners of the card: the file udev applied at this boot; where
// that is unknown, or the files changed after boot (`changed`), the files
// predicted to match.
void linkFileOwners(const LinkFiles& links, const LinkFacts& link, const std::optional<AppliedLink>& applied,
                    bool changed, std::vector<WakeOwnerReport>& owners);

}  // namespace netrouse
