// NetworkManager: its connection profiles (keyfiles) and the global
// default of ethernet.wake-on-lan in its configuration files, read as
// NetworkManager reads them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collect/linux/owner_basics.h"
#include "sys/nm_keyfile.h"

namespace netrouse {

// One profile as NetworkManager will load it at the next boot.
struct NMProfile {
  std::string path;
  std::optional<ReadError> error;
  std::string insecure;  // why NetworkManager refuses the file ("mode 0644", "owner uid 1000"); empty when it loads
  bool invalidWake = false;  // "default" or "ignore" with other flags: NetworkManager refuses the profile
  bool gone = false;     // in /run and not written by netplan: it does not survive a reboot
  std::string id, uuid, type, interfaceName, macAddress;
  std::vector<std::string> matchInterfaceNames;  // [match] interface-name, one pattern each
  std::vector<std::string> unevaluatedMatch;     // other [match] conditions, as written
  bool autoconnect = true;
  std::optional<std::uint32_t> wakeOnLan;        // the flags; nothing: unset, which is "default"
  std::string wakeWritten;                       // wake-on-lan as written, when written
  int wakeLine = 0;
  bool wakeNotANumber = false;                   // written, but no number: read as unset
  bool readByLibnm = false;
  bool predicted = false;  // not on disk: what netplan would write
};

// ethernet.wake-on-lan in the merged configuration.
struct NMGlobal {
  std::optional<std::uint32_t> value;  // nothing: unset (or no number)
  std::string written;
  std::string file;
  int line = 0;
  bool uncertain = false;  // in a [connection-*] section limited by match-device
};

struct NMConfig {
  bool installed = false;
  std::vector<NMProfile> profiles;
  std::vector<FolderError> folders;
  NMGlobal global;
  bool leavesIfupdownAlone = false;  // ifupdown plugin with managed=false
};

// The keyfile parser to use: NetworkManager's own (libnm) where it can be
// loaded, else nothing and this program's.
using NMKeyfileRead =
    std::function<std::optional<tl::expected<NMKeyfileSettings, std::string>>(const std::string& text,
                                                                              const std::string& folder)>;

// libnm's reader, loaded once on first use; nothing where it cannot be.
NMKeyfileRead libnmKeyfileRead();

NMConfig readNetworkManager(const RootedFiles& files, const NMKeyfileRead& libnm);

// A keyfile's text as NetworkManager reads it, by this program's parser.
NMProfile parseNMProfile(std::string path, std::string_view text);

// A flags number as NetworkManager reads one: surrounding blanks, an
// optional "+", decimal, 0x hexadecimal or 0 octal, at most 32 bits.
// Names ("magic") are no number.
std::optional<std::uint32_t> parseNMNumber(std::string_view text);

// The effect of the flags as NetworkManager applies them: bits it does not
// know are dropped, then 0x8000 ignore, 1 default (the global setting
// decides), 0x40 magic on, anything else off.
enum class NMWake { Off, On, Ignore, Default };
NMWake nmWakeEffect(std::uint32_t flags);
// "default" (1) or "ignore" (0x8000) with any other flag: a profile so
// set fails NetworkManager's check and is not loaded; a global value so
// set counts as unset.
bool nmWakeConflict(std::uint32_t flags);

// `ifupdownStanza`: /etc/network/interfaces configures the interface.
// `activated`: the profile NetworkManager activated on the card at this
// boot (/run/NetworkManager/devices/<ifindex>), when it says.
void networkManagerOwners(const NMConfig& nm, const LinkFacts& link, bool ifupdownStanza,
                          const std::optional<std::string>& activatedUUID, std::vector<WakeOwnerReport>& owners);
std::optional<std::string> activatedProfile(const RootedFiles& files, int ifindex);

// Fills in the effect of a profile that defers to the global setting.
void resolveNMDefault(const NMConfig& nm, WakeOwnerReport& owner);

}  // namespace netrouse
