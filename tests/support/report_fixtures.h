// Test support: small report records for the rules and the target step.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "report/report.h"

namespace netrouse::testing {

inline InterfaceReport interfaceRecord(const std::string& name, std::vector<AddressReport> addresses,
                                       bool up = true, bool loopback = false,
                                       const std::string& mac = "02:00:00:00:00:01") {
  InterfaceReport i;
  i.name = name;
  i.up = up;
  i.loopback = loopback;
  i.hardwareAddr = mac;
  i.addresses = std::move(addresses);
  return i;
}

inline const AddressReport kLanAddress{"192.168.1.5", "192.168.1.5/24", "192.168.1.0/24", "192.168.1.255"};
inline const AddressReport kOtherAddress{"10.0.0.5", "10.0.0.5/8", "10.0.0.0/8", "10.255.255.255"};

// A down card, a wired card in two subnets, Wi-Fi and a loopback.
inline Report targetMachine() {
  Report r;
  r.interfaces = std::vector<InterfaceReport>{
      interfaceRecord("Down", {kLanAddress}, false),
      interfaceRecord("Ethernet", {kOtherAddress, kLanAddress}),
      interfaceRecord("Wi-Fi", {kLanAddress}),
      interfaceRecord("lo", {{"127.0.0.1", "127.0.0.1/8", "127.0.0.0/8", "127.255.255.255"}}, true, true, "")};
  return r;
}

}  // namespace netrouse::testing
