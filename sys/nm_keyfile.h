// Linux: reading a NetworkManager keyfile with NetworkManager's own
// parser. libnm is loaded at run time where NetworkManager is installed
// (it is never a link-time dependency, so the program runs without it);
// its reader is the truth about what NetworkManager makes of a file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <tl/expected.hpp>

namespace netrouse {

// What libnm read from a keyfile.
struct NMKeyfileSettings {
  std::uint32_t wakeOnLan = 1;  // NMSettingWiredWakeOnLan; 1 is "default"
  bool hasWired = false;        // the profile has an 802-3-ethernet setting
  std::string interfaceName;
  std::string macAddress;
};

class NMKeyfileReader {
 public:
  virtual ~NMKeyfileReader() = default;
  // The keyfile's text as libnm reads it; `folder` resolves relative paths
  // in it. Fails with libnm's message.
  virtual tl::expected<NMKeyfileSettings, std::string> read(const std::string& text,
                                                            const std::string& folder) const = 0;
};

// libnm.so.0 with nm_keyfile_read (libnm 1.30 and later); nothing when it
// cannot be loaded or is too old.
std::unique_ptr<NMKeyfileReader> loadNMKeyfileReader();

}  // namespace netrouse
