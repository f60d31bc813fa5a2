// What every reader of the Linux owners of Wake-on-LAN shares: the facts
// an interface is matched on, the one match result, the configuration
// folders with their precedence, and the owner for a file that cannot be
// read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collect/linux/files.h"
#include "collect/linux/ini.h"
#include "report/report.h"

namespace netrouse {

// What configurations match an interface on.
struct LinkFacts {
  std::string name;
  int ifindex = 0;
  std::string mac;           // current, "aa:bb:cc:dd:ee:ff"
  std::string permanentMAC;  // empty when the device has none (a veth) or it is unknown
  std::string driver;        // empty when the device has none
  std::string type;          // systemd's Type=: "ether", "wlan", "loopback", ...
  std::string kind;          // the link's kind: "vlan", "veth", ...; empty for hardware
  bool renamed = false;      // renamed after the kernel named it (name_assign_type 4)
  bool device = false;       // a device below it (sysfs device/): not a virtual interface
  std::string pciClass;      // the device's PCI class ("0x020000"); empty without one
  bool wireless = false;     // the device has a wireless PHY
  std::vector<std::string> parentSubsystems;  // the subsystems above the device: "pci", "usb", ...
};

// Whether a configuration's conditions hold for an interface; some cannot
// be judged from here.
enum class Match { Yes, No, CannotJudge };

struct MatchResult {
  Match match = Match::Yes;
  std::string condition;              // for No and CannotJudge: the condition as written that decided
  std::optional<OwnerReason> reason;  // why it cannot be judged, where more than the condition says
};

// A configuration file as read: its entries, or why it could not be.
struct ConfigFile {
  std::string path;
  std::vector<IniEntry> entries;
  std::optional<ReadError> error;
};

// An unreadable folder among those searched.
struct FolderError {
  std::string path;
  ReadError error;
};

// The files of a set of folders where a name in an earlier folder hides
// the same name in later ones and a mask (empty or /dev/null) hides it
// everywhere: paths in file-name order, then folder order.
// `skip`: paths left out, as if not there (what is gone at reboot).
std::vector<std::string> mergedFolders(const RootedFiles& files, const std::vector<std::string>& folders,
                                       bool (*wanted)(std::string_view name), std::vector<FolderError>& errors,
                                       bool (*skip)(const std::string& path) = nullptr);
// Every wanted file of each folder, folder by folder.
std::vector<std::string> allInFolders(const RootedFiles& files, const std::vector<std::string>& folders,
                                      bool (*wanted)(std::string_view name), std::vector<FolderError>& errors);
ConfigFile readConfigFile(const RootedFiles& files, const std::string& path);
// A *.conf file that is not hidden.
bool isConfName(std::string_view name);

// The reason an unreadable file gives, and an owner whose effect cannot be
// known because of it.
OwnerNote unreadableNote(const ReadError& error);
WakeOwnerReport unreadableOwner(WakeOwner owner, std::string path, const ReadError& error);

}  // namespace netrouse
