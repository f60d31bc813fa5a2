// The magic packet sender: exactly one UDP broadcast, and only when asked.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/config.h"
#include "collect/ip_address.h"
#include "report/report.h"
#include "sys/udp.h"

namespace netrouse {

using DatagramSender = std::function<DatagramResult(const IPv4& source, const IPv4& destination,
                                                    std::uint16_t port,
                                                    const std::vector<std::uint8_t>& payload)>;

// Six 0xFF bytes, then the MAC sixteen times: 102 bytes.
std::vector<std::uint8_t> magicPacket(const std::vector<std::uint8_t>& mac);

// Empty on success, else the error text.
std::string sendMagicPacket(const std::vector<std::uint8_t>& mac, const IPBytes& source,
                            const IPBytes& destination, std::int64_t port,
                            const DatagramSender& send = sendDatagram);

// Refuses without a valid MAC, an IPv4 broadcast address or a port in
// 1..65535 (recording why in the target only); otherwise sends from the
// selected interface's first IPv4 address and appends "send-wol".
void sendWOL(Report& report, TargetReport& target, const Config& config,
             const DatagramSender& send = sendDatagram);

}  // namespace netrouse
