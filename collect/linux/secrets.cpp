#include "collect/linux/secrets.h"

#include <algorithm>

#include "util/text.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Keys whose value is a secret, as NetworkManager (psk, wep-key0..3,
// password, leap-password, private-key-password, pin, ...), wpa_supplicant
// (psk, password, wep_key0..3, private_key_passwd) and netplan (password)
// name them.
bool isSecretKey(std::string_view rawKey) {
  const std::string key = lower(rawKey);
  for (const char* exact : {"psk", "password", "password-raw", "passwd", "pin", "puk", "secret", "secrets",
                            "private_key_passwd", "private_key2_passwd", "sae_password", "wpa-psk",
                            "wpa-passphrase", "wpa-password", "wpa-eap-password"}) {
    if (key == exact) return true;
  }
  // wake-on-lan-password (NetworkManager), WakeOnLanPassword (systemd .link):
  // a SecureOn password is a secret too.
  for (const char* suffix : {"password", "passwd", "passphrase", "-secret"}) {
    if (endsWith(key, suffix)) return true;
  }
  if (key.rfind("wep-key", 0) == 0 || key.rfind("wep_key", 0) == 0) return key.size() <= 8;
  if (key.rfind("wpa-wep-key", 0) == 0 || key.rfind("wireless-key", 0) == 0) return true;
  return false;
}

struct Line {
  std::string_view head;  // everything before the value: indent, key, separator
  std::string_view key, value;
  bool assignment = false;
};

// "key=value" (keyfiles, whose keys may hold blanks: "IPSec secret"),
// "key: value" (YAML) and "key value" (ifupdown's wpa-* and wireless-*).
Line split(std::string_view line) {
  Line l;
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos || line[start] == '#' || line[start] == ';') return l;
  std::size_t sep = line.find('=', start);
  if (sep == std::string_view::npos) sep = line.find(':', start);
  if (sep != std::string_view::npos) {
    l.key = trimSpace(line.substr(start, sep - start));
    std::size_t value = sep + 1;
    while (value < line.size() && (line[value] == ' ' || line[value] == '\t')) ++value;
    l.head = line.substr(0, value);
    l.value = line.substr(value);
  } else {
    const std::size_t end = line.find_first_of(" \t", start);
    if (end == std::string_view::npos) return l;
    l.key = line.substr(start, end - start);
    if (lower(l.key).rfind("wpa-", 0) != 0 && lower(l.key).rfind("wireless-", 0) != 0) return l;
    std::size_t value = end;
    while (value < line.size() && (line[value] == ' ' || line[value] == '\t')) ++value;
    l.head = line.substr(0, value);
    l.value = line.substr(value);
  }
  l.assignment = !l.key.empty() && l.key.find_first_of("\"'") == std::string_view::npos;
  return l;
}

}  // namespace

RedactedText redactSecrets(std::string_view text) {
  RedactedText out;
  bool vpnSecrets = false;  // inside a keyfile's [vpn-secrets]: every value is one
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    const bool lastLine = end == std::string_view::npos;
    if (lastLine) end = text.size();
    std::string_view line = text.substr(start, end - start);
    const bool cr = !line.empty() && line.back() == '\r';
    if (cr) line.remove_suffix(1);
    const std::string_view trimmed = trimSpace(line);
    if (!trimmed.empty() && trimmed.front() == '[') vpnSecrets = lower(trimmed) == "[vpn-secrets]";
    // ethtool's SecureOn password on a command line ("wol s sopass 11:22:...").
    std::string sopass;
    if (const std::size_t at = line.find("sopass"); at != std::string_view::npos) {
      std::size_t v = at + 6;
      const std::size_t blanks = v;
      while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
      std::size_t e = v;
      while (e < line.size() && line[e] != ' ' && line[e] != '\t' && line[e] != ';' && line[e] != '"' && line[e] != '\'') ++e;
      // Already taken out (a saved file's text read again): as it is.
      if (line.substr(v).rfind(kRedactedMarker, 0) == 0) e = v;
      if (v > blanks && e > v) {
        sopass = std::string(line.substr(0, v)) + kRedactedMarker + std::string(line.substr(e));
        line = sopass;
        if (std::find(out.keys.begin(), out.keys.end(), "sopass") == out.keys.end()) out.keys.push_back("sopass");
      }
    }
    const Line l = split(line);
    const std::string_view value = l.assignment ? trimSpace(l.value) : std::string_view();
    const bool taken = value.rfind(kRedactedMarker, 0) == 0;  // already: as it is
    if (l.assignment && !value.empty() && !taken && (vpnSecrets || isSecretKey(l.key))) {
      out.text.append(l.head).append(kRedactedMarker);
      const std::string key(l.key);
      if (std::find(out.keys.begin(), out.keys.end(), key) == out.keys.end()) out.keys.push_back(key);
    } else {
      out.text.append(line);
    }
    if (cr) out.text += '\r';
    if (!lastLine) out.text += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace netrouse
