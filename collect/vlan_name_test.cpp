/*
 * Runs nameVLAN over a table of names, each with the number expected or no value.
 */
#include "collect/vlan_name.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

TEST(VLANName, DigitsAfterADotOrVlan) {
  // The rows without a value cover a space before or after the digits, no digits, and digits after
  // another letter; the last row saturates.
  const struct {
    const char* name;
    std::optional<std::int64_t> want;
  } cases[] = {
      {"eth0.100", 100}, {"Vlan20", 20}, {"VLAN0030", 30}, {"x.vlan7", 7}, {"enp3s0.20", 20},
      {"vlan 20", std::nullopt}, {"vlan20 x", std::nullopt}, {"Ethernet 2", std::nullopt},
      {"eth0.", std::nullopt}, {"eth0", std::nullopt}, {"", std::nullopt},
      {"eth0.99999999999999999999999", INT64_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(nameVLAN(c.name), c.want) << c.name;
}

}  // namespace
}  // namespace netrouse
