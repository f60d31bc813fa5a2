// Secrets in configuration files, taken out before a file's bytes are
// saved as evidence: Wi-Fi keys, 802.1X and VPN passwords, PINs, in the
// forms NetworkManager keyfiles, wpa_supplicant, netplan and ifupdown write
// them. Judged by the text, whatever the file's name, so that a secret in
// a file of an unexpected place goes too; no verdict of Netrouse rests on
// such a value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace netrouse {

// What stands in a secret's place.
inline constexpr const char* kRedactedMarker = "[netrouse: redacted]";

struct RedactedText {
  std::string text;
  std::vector<std::string> keys;  // each key whose value was taken out, once, in order
};

RedactedText redactSecrets(std::string_view text);

// A configuration line as the report quotes it: a SecureOn password on it
// (ethtool's sopass) never reaches a report either, which fleets collect.
inline std::string quotedSetting(std::string_view line) { return redactSecrets(line).text; }

}  // namespace netrouse
