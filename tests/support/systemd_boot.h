// Test support: a small boot as Debian's units make it, for trees that
// need systemd's order: graphical -> multi-user -> basic -> sysinit,
// NetworkManager enabled, network-online.target only where something
// wants it (NetworkManager-wait-online.service then runs).
#pragma once

#include <string>

#include "tests/support/fixture_tree.h"

namespace netrouse::testing {

// Writes a minimal systemd unit tree into a test's FixtureTree and returns a tree reference, so
// that calls chain. The first helper lays down the target chain and NetworkManager; the second
// adds one more service to the same multi-user.target. Units count as enabled through links in
// `.wants` folders under /etc, so code that reads the tree has to follow those links.
inline const std::string kEtcUnits = "/etc/systemd/system/";
inline const std::string kLibUnits = "/usr/lib/systemd/system/";

inline FixtureTree& systemdBoot(FixtureTree& t) {
  // Requires= alone sets no order in systemd, so each target of the main chain names its
  // predecessor in After= as well. The After=network.target of network-online.target only orders
  // the two; it does not pull network.target in, which NetworkManager.service does through Wants=.
  return t.program("/usr/lib/systemd/systemd")
      .link(kLibUnits + "default.target", "graphical.target")
      .write(kLibUnits + "graphical.target", "[Unit]\nRequires=multi-user.target\nAfter=multi-user.target\n")
      .write(kLibUnits + "multi-user.target", "[Unit]\nRequires=basic.target\nAfter=basic.target\n")
      .write(kLibUnits + "basic.target", "[Unit]\nRequires=sysinit.target\nAfter=sysinit.target\n")
      .write(kLibUnits + "sysinit.target", "[Unit]\nDefaultDependencies=no\n")
      .write(kLibUnits + "network.target", "[Unit]\nDefaultDependencies=no\n")
      .write(kLibUnits + "network-online.target", "[Unit]\nDefaultDependencies=no\nAfter=network.target\n")
      .write(kLibUnits + "NetworkManager.service",
             "[Unit]\nWants=network.target\nBefore=network.target\n"
             "[Service]\nType=dbus\nExecStart=/usr/sbin/NetworkManager --no-daemon\n")
      .link(kEtcUnits + "multi-user.target.wants/NetworkManager.service", kLibUnits + "NetworkManager.service")
      .write(kLibUnits + "NetworkManager-wait-online.service",
             "[Unit]\nRequires=NetworkManager.service\nAfter=NetworkManager.service\nBefore=network-online.target\n"
             "[Service]\nType=oneshot\nExecStart=/usr/bin/nm-online -s -q\n")
      .link(kEtcUnits + "network-online.target.wants/NetworkManager-wait-online.service",
            kLibUnits + "NetworkManager-wait-online.service");
}

// A service in /etc/systemd/system, enabled for multi-user.target.
inline FixtureTree& enabledService(FixtureTree& t, const std::string& name, const std::string& text) {
  // The name is used as the file name as it stands, so it must carry its suffix: "a.service" is
  // linked from multi-user.target.wants/a.service.
  return t.write(kEtcUnits + name, text).link(kEtcUnits + "multi-user.target.wants/" + name, kEtcUnits + name);
}

}  // namespace netrouse::testing
