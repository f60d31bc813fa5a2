// Test support: a system whose own evidence is fixed, noting every
// question asked of it, for the collection pass and the target step.
#pragma once

#include <string>
#include <vector>

#include "collect/system_evidence.h"

namespace netrouse::testing {

class FakeEvidence final : public SystemEvidence {
 public:
  VLANReport vlan;
  WakeReport wake;
  std::string gateway;
  FirmwareReport firmware;
  Neighbor neighbor;
  mutable std::vector<std::string> asked;  // "vlan lo", "wake eth0", ...

  void collectSystem(Report&) const override { asked.push_back("system"); }
  VLANReport detectVLAN(const NetInterface& ifc) const override {
    asked.push_back("vlan " + ifc.name);
    return vlan;
  }
  WakeReport detectWake(const NetInterface& ifc) const override {
    asked.push_back("wake " + ifc.name);
    return wake;
  }
  tl::expected<std::string, std::string> detectGateway(const NetInterface& ifc) const override {
    asked.push_back("gateway " + ifc.name);
    return gateway;
  }
  void completeInterfaces(Report&) const override { asked.push_back("complete"); }
  FirmwareReport detectFirmware() const override {
    asked.push_back("firmware");
    return firmware;
  }
  Neighbor detectNeighbor(const std::string& ipv4) const override {
    asked.push_back("neighbor " + ipv4);
    return neighbor;
  }
};

}  // namespace netrouse::testing
