// The configurations that set Wake-on-LAN on Linux at the next boot or
// connection: read once per run, then matched against each interface.
// Every unreadable file or folder becomes an owner whose effect is
// unknown, with the reason.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collect/linux/files.h"
#include "collect/linux/ini.h"
#include "report/report.h"

namespace netrouse {

// What the configurations match an interface on.
struct LinkFacts {
  std::string name;
  std::string mac;           // current, "aa:bb:cc:dd:ee:ff"
  std::string permanentMAC;  // empty when unknown
  std::string driver;        // empty when the device has none
  std::string type;          // systemd's Type=: "ether", "wlan", "loopback", ...
  std::string kind;          // the link's kind: "vlan", "veth", ...; empty for hardware
  bool renamed = false;      // renamed by udev after the kernel named it
};

// Whether a configuration's match conditions hold for an interface; some
// cannot be judged from here (a name udev gave, a key not evaluated).
enum class Match { Yes, No, CannotJudge };

// A configuration file as read: its entries, or why it could not be.
struct ConfigFile {
  std::string path;
  std::vector<IniEntry> entries;
  std::string error;  // non-empty when unreadable
};

// An unreadable folder among those searched.
struct FolderError {
  std::string path;
  std::string error;
};

// The files of a set of folders where a name in an earlier folder hides
// the same name in later ones and a mask (empty or /dev/null) hides it
// everywhere: paths in file-name order, then folder order.
std::vector<std::string> mergedFolders(const RootedFiles& files, const std::vector<std::string>& folders,
                                       bool (*wanted)(std::string_view name),
                                       std::vector<FolderError>& errors);
// Every wanted file of each folder, folder by folder.
std::vector<std::string> allInFolders(const RootedFiles& files, const std::vector<std::string>& folders,
                                      bool (*wanted)(std::string_view name),
                                      std::vector<FolderError>& errors);
ConfigFile readConfigFile(const RootedFiles& files, const std::string& path);
// A *.conf file that is not hidden.
bool isConfName(std::string_view name);
// An owner whose effect cannot be known, with the reason.
WakeOwnerReport unknownOwner(std::string owner, std::string path, std::string reason);

// --- NetworkManager ---------------------------------------------------

struct NMGlobal {
  std::string value;  // ethernet.wake-on-lan in force; empty when unset
  std::string file;
  int line = 0;
  bool uncertain = false;  // set in a section limited by match-device
};

struct NMConfig {
  bool installed = false;
  std::vector<ConfigFile> profiles;
  std::vector<FolderError> folders;
  NMGlobal global;
  bool leavesIfupdownAlone = false;  // ifupdown plugin with managed=false
};

NMConfig readNetworkManager(const RootedFiles& files);
// `ifupdownStanza`: /etc/network/interfaces configures the interface.
void networkManagerOwners(const NMConfig& nm, const LinkFacts& link, bool ifupdownStanza,
                          std::vector<WakeOwnerReport>& owners);
// NetworkManager's wake-on-lan flags: a number (decimal or 0x hex) or flag
// names ("magic", "default", "ignore", ...); nothing when unreadable.
std::optional<std::uint32_t> parseNMWakeFlags(std::string_view text);
// The effect of a flag value; `Default` for 1, which defers to the global
// setting.
enum class NMWake { Off, On, Ignore, Default };
NMWake nmWakeEffect(std::uint32_t flags);
// Fills in the effect of a profile that defers to the global setting.
void resolveNMDefault(const NMConfig& nm, WakeOwnerReport& owner);

// --- systemd .link files -------------------------------------------------

struct LinkConfig {
  std::vector<ConfigFile> files;  // in effect, masking applied, by file name
  std::vector<FolderError> folders;
};

LinkConfig readLinkFiles(const RootedFiles& files);
void linkFileOwners(const LinkConfig& links, const LinkFacts& link, std::vector<WakeOwnerReport>& owners);

// --- netplan -------------------------------------------------------------

struct NetplanDefinition {
  std::string id;
  std::string file;
  int line = 0;              // the ID's line
  std::string renderer;      // "networkd" or "NetworkManager"
  std::optional<bool> wakeonlan;
  std::string wakeonlanFile;  // a later file may set it for an ID of an earlier one
  int wakeonlanLine = 0;
  std::string matchName;     // glob
  std::string matchMAC;
  std::string matchDriver;   // glob
  bool hasMatch = false;
  bool otherLinkSettings = false;  // set-name or mtu: netplan writes a .link file
};

struct NetplanConfig {
  bool installed = false;
  std::vector<NetplanDefinition> ethernets;
  std::vector<ConfigFile> unreadable;  // files that could not be read or parsed
  std::vector<FolderError> folders;
};

NetplanConfig readNetplan(const RootedFiles& files);
// `renderer`: only the definitions of that renderer.
void netplanOwners(const NetplanConfig& netplan, const NMConfig& nm, const LinkFacts& link,
                   std::string_view renderer, std::vector<WakeOwnerReport>& owners);

// --- TLP -----------------------------------------------------------------

TLPReport readTLP(const RootedFiles& files, std::vector<std::string>& notes);
void tlpOwners(const TLPReport& tlp, const LinkFacts& link, std::vector<WakeOwnerReport>& owners);

// --- udev rules and ifupdown ------------------------------------------------

struct ScriptLine {
  std::string file;
  int line = 0;
  std::string text;
};

struct ScriptConfig {
  std::vector<ScriptLine> udevRules;  // rule lines that run ethtool ... wol
  std::vector<FolderError> folders;
  std::vector<ConfigFile> unreadableRules;
  bool ifupdownInstalled = false;
  bool ethtoolHook = false;  // what carries out "ethernet-wol"
  struct Stanza {
    std::string interface;
    std::string file;
    int line = 0;
    std::vector<ScriptLine> options;  // ethernet-wol and ethtool ... wol lines
  };
  std::vector<Stanza> stanzas;
  std::vector<ConfigFile> unreadableInterfaces;  // ifupdown's own and the files it sources
};

ScriptConfig readScripts(const RootedFiles& files);
bool hasIfupdownStanza(const ScriptConfig& scripts, std::string_view interfaceName);
void udevOwners(const ScriptConfig& scripts, const LinkFacts& link, std::vector<WakeOwnerReport>& owners);
void ifupdownOwners(const ScriptConfig& scripts, const LinkFacts& link,
                    std::vector<WakeOwnerReport>& owners);
// The effect of ethtool's wol letters: on with "g", else off.
BootWake ethtoolLettersEffect(std::string_view letters);

// --- All of them ---------------------------------------------------------------

struct PersistenceConfig {
  NMConfig nm;
  LinkConfig links;
  NetplanConfig netplan;
  TLPReport tlp;
  ScriptConfig scripts;
};

PersistenceConfig readPersistence(const RootedFiles& files, std::vector<std::string>& notes);

// Every owner for the interface, in the order they act at boot: .link
// files and netplan for networkd (udev), udev rules, ifupdown,
// NetworkManager and netplan for it, TLP; and the verdict.
struct NextBootVerdict {
  BootWake wake = BootWake::None;
  std::optional<std::size_t> decider;  // the owner the verdict rests on
};
struct Persistence {
  std::vector<WakeOwnerReport> owners;
  NextBootVerdict verdict;
};
Persistence interfacePersistence(const PersistenceConfig& config, const LinkFacts& link);

// The last owner that decides wins, with one exception: the owners in
// [alternativesBegin, alternativesEnd) are NetworkManager's profiles, of
// which one activates, so when they disagree the outcome is unknown.
NextBootVerdict decideNextBoot(const std::vector<WakeOwnerReport>& owners, std::size_t alternativesBegin,
                               std::size_t alternativesEnd);

}  // namespace netrouse
