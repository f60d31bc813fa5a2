/*
 * Runs checkKindOf over a table of IDs and compares both halves of each result, the kind and the
 * subject. The rows cover the suffix forms, the prefix forms and the IDs that come back whole with
 * an empty subject.
 */
#include "summary/check_kind.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

// The kinds of the report's IDs; a card's name may hold dashes, spaces and
// Chinese; an ID of no known form is a kind of its own.
TEST(CheckKind, TheCardOrSettingTakenOut) {
  // The last three rows have nothing where the subject would stand. "wake-support" has 12
  // characters, while "wake-" and "-support" need more than 5 + 8 = 13, so the two may not share a
  // dash and the ID stays whole.
  const struct {
    const char* id;
    const char* kind;
    const char* subject;
  } cases[] = {
      {"wake-eth0-support", "wake-support", "eth0"},
      {"wake-eth-wol-support", "wake-support", "eth-wol"},
      {"wake-以太网 2-vlan", "wake-vlan", "以太网 2"},
      {"wake-eth0-ipv4", "wake-ipv4", "eth0"},
      {"wake-eth0-gateway", "wake-gateway", "eth0"},
      {"wake-eth-wol-shutdown-link", "wake-shutdown-link", "eth-wol"},
      {"wake-eth0-modern-standby", "wake-modern-standby", "eth0"},
      {"physical-以太网 4", "physical", "以太网 4"},
      {"disabled-physical-以太网 4", "disabled-physical", "以太网 4"},
      {"hidden-physical-eth1", "hidden-physical", "eth1"},
      {"powercfg-programmable-eth-wol", "powercfg-programmable", "eth-wol"},
      {"powercfg-armed-eth0", "powercfg-armed", "eth0"},
      {"permanent-mac-enp3s0", "permanent-mac", "enp3s0"},
      {"device-wakeup-enp3s0", "device-wakeup", "enp3s0"},
      {"wol-persist-enp3s0", "wol-persist", "enp3s0"},
      {"bios-setting-erp-ready", "bios-setting", "erp-ready"},
      {"fast-startup", "fast-startup", ""},
      {"active-interface", "active-interface", ""},
      {"wake-", "wake-", ""},
      {"wake-support", "wake-support", ""},
      {"physical-", "physical-", ""},
  };
  for (const auto& c : cases) {
    const CheckKind k = checkKindOf(c.id);
    // EXPECT_EQ lets the loop go on after a mismatch, and the streamed ID tells which row failed.
    EXPECT_EQ(k.kind, c.kind) << c.id;
    EXPECT_EQ(k.subject, c.subject) << c.id;
  }
}

}  // namespace
}  // namespace netrouse
