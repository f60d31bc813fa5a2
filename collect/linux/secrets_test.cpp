/*
 * Runs a table of configuration texts through redactSecrets and compares both the returned text
 * and the list of keys with what each row expects. Each result then goes through redactSecrets a
 * second time, which must change nothing and name no key. The rows share no state, so one can be
 * added or moved freely.
 */
#include "collect/linux/secrets.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

// Each kind of secret the configuration files hold goes, its key named;
// what the verdicts read stays as it was.
TEST(Secrets, EveryKindTakenOutTheRestKept) {
  using Keys = std::vector<std::string>;
  // Rows also pin what must stay: wep-key0 (8 characters) goes but wep-key-type (12) is over the
  // length limit, and a commented or empty password is left alone. cert-pass goes only because it
  // stands under [vpn-secrets], which ends at [ipv4].
  const struct {
    const char* what;
    const char* text;
    // The whole text, byte for byte: indent, separator and a \r before the newline survive, while
    // quotes around a value go with it.
    const char* redacted;
    // Spelled as in the text, in order of first appearance and without repeats: netplan's two
    // password lines give one entry.
    Keys keys;
  } cases[] = {
      {"NetworkManager Wi-Fi", "[wifi-security]\nkey-mgmt=wpa-psk\npsk=hunter2hunter2\npsk-flags=0\n",
       "[wifi-security]\nkey-mgmt=wpa-psk\npsk=[netrouse: redacted]\npsk-flags=0\n", Keys{"psk"}},
      {"NetworkManager WEP", "[wifi-security]\nwep-key0=abcdef\nwep-key-type=1\n",
       "[wifi-security]\nwep-key0=[netrouse: redacted]\nwep-key-type=1\n", Keys{"wep-key0"}},
      {"NetworkManager 802.1X", "[802-1x]\neap=peap;\nidentity=alice\npassword=s3cret\nprivate-key-password=k3y\n",
       "[802-1x]\neap=peap;\nidentity=alice\npassword=[netrouse: redacted]\nprivate-key-password=[netrouse: redacted]\n",
       Keys{"password", "private-key-password"}},
      {"NetworkManager VPN secrets", "[vpn-secrets]\ncert-pass=abc\nIPSec secret=def\n[ipv4]\nmethod=auto\n",
       "[vpn-secrets]\ncert-pass=[netrouse: redacted]\nIPSec secret=[netrouse: redacted]\n[ipv4]\nmethod=auto\n",
       Keys{"cert-pass", "IPSec secret"}},
      {"NetworkManager GSM PIN and SecureOn", "[gsm]\npin=1234\n[ethernet]\nwake-on-lan=64\nwake-on-lan-password=11:22:33:44:55:66\n",
       "[gsm]\npin=[netrouse: redacted]\n[ethernet]\nwake-on-lan=64\nwake-on-lan-password=[netrouse: redacted]\n",
       Keys{"pin", "wake-on-lan-password"}},
      {"wpa_supplicant", "network={\n  ssid=\"lab\"\n  psk=\"hunter2hunter2\"\n  private_key_passwd=\"x\"\n}\n",
       "network={\n  ssid=\"lab\"\n  psk=[netrouse: redacted]\n  private_key_passwd=[netrouse: redacted]\n}\n",
       Keys{"psk", "private_key_passwd"}},
      {"netplan", "network:\n  wifis:\n    wlan0:\n      access-points:\n        lab:\n          password: \"hunter2\"\n"
                  "      auth:\n        password: s3cret\n      wakeonlan: true\n",
       "network:\n  wifis:\n    wlan0:\n      access-points:\n        lab:\n          password: [netrouse: redacted]\n"
       "      auth:\n        password: [netrouse: redacted]\n      wakeonlan: true\n",
       Keys{"password"}},
      {"ifupdown", "iface wlan0 inet dhcp\n    wpa-ssid lab\n    wpa-psk hunter2hunter2\n    wpa-passphrase hunter2\n"
                   "    ethernet-wol g\n",
       "iface wlan0 inet dhcp\n    wpa-ssid lab\n    wpa-psk [netrouse: redacted]\n    wpa-passphrase [netrouse: redacted]\n"
       "    ethernet-wol g\n",
       Keys{"wpa-psk", "wpa-passphrase"}},
      {"systemd .link SecureOn", "[Link]\nWakeOnLan=secureon\nWakeOnLanPassword=11:22:33:44:55:66\r\n",
       "[Link]\nWakeOnLan=secureon\nWakeOnLanPassword=[netrouse: redacted]\r\n", Keys{"WakeOnLanPassword"}},
      {"ethtool's sopass in a script", "ethtool -s eth0 wol gs sopass 11:22:33:44:55:66; echo done\n",
       "ethtool -s eth0 wol gs sopass [netrouse: redacted]; echo done\n", Keys{"sopass"}},
      {"nothing secret", "[connection]\nid=Wired connection 1\n# password=commented\npassword=\n",
       "[connection]\nid=Wired connection 1\n# password=commented\npassword=\n", Keys{}},
  };
  for (const auto& c : cases) {
    const RedactedText r = redactSecrets(c.text);
    // EXPECT rather than ASSERT, so a failing row is named and the rest still run.
    EXPECT_EQ(r.text, c.redacted) << c.what;
    EXPECT_EQ(r.keys, c.keys) << c.what;
    // Taken out once: a saved file's text read again stays as it is.
    const RedactedText again = redactSecrets(r.text);
    // The marker holds a blank, where a sopass value ends; unless recognised, a second pass would
    // leave "[netrouse: redacted] redacted]".
    EXPECT_EQ(again.text, r.text) << c.what;
    // Replacing a marker with itself leaves the text equal, so only the keys show that a value was
    // taken again.
    EXPECT_TRUE(again.keys.empty()) << c.what;
  }
}

}  // namespace
}  // namespace netrouse
