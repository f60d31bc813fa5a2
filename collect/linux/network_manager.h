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
  std::int64_t autoconnectPriority = 0;          // the higher activates first
  std::uint64_t timestamp = 0;                   // when last activated, as NetworkManager records it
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

// A device list of NetworkManager.conf ("interface-name:eth*,mac:...,
// except:type:wifi"): whether it names the card.
Match nmDeviceSpecMatches(std::string_view list, const LinkFacts& link);

struct NMConfig {
  bool installed = false;
  std::vector<NMProfile> profiles;
  std::vector<FolderError> folders;
  NMGlobal global;  // where no [connection-*] section limited to some devices is in the way
  std::vector<ConfigFile> configs;  // the merged configuration's files, in the order they are read
  bool leavesIfupdownAlone = false;  // ifupdown plugin with managed=false
  // The cards NetworkManager leaves alone: [keyfile] unmanaged-devices and
  // [device*] managed=false for their match-device.
  std::string unmanagedDevices;
  struct DeviceSection {
    std::string matchDevice;  // empty: every device
    bool managed = true;
    std::string file;
    int line = 0;
  };
  std::vector<DeviceSection> deviceSections;
  // The cards it makes no "Wired connection" for: [main] no-auto-default,
  // and those whose made-up profile a user deleted.
  std::string noAutoDefault;
  std::vector<std::string> noAutoDefaultState;
};

// ethernet.wake-on-lan in force for the card: [connection-*] sections with
// match-device judged for it.
NMGlobal nmGlobalFor(const NMConfig& nm, const LinkFacts& link);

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
// `udevUnmanaged`: udev's ENV{NM_UNMANAGED} for the card, where set.
void networkManagerOwners(const NMConfig& nm, const LinkFacts& link, bool ifupdownStanza,
                          const std::optional<std::string>& activatedUUID, std::vector<WakeOwnerReport>& owners,
                          const std::optional<OwnerNote>& udevUnmanaged = std::nullopt);
std::optional<std::string> activatedProfile(const RootedFiles& files, int ifindex);

// Fills in the effect of a profile that defers to the global setting.
void resolveNMDefault(const NMConfig& nm, const LinkFacts& link, WakeOwnerReport& owner);

}  // namespace netrouse
