// IP and hardware address text forms and the strict IP address parser.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace netrouse {

using IPBytes = std::vector<std::uint8_t>;  // 4 bytes (IPv4) or 16 (IPv6)
using IPv4 = std::array<std::uint8_t, 4>;

// The address itself for 4 bytes, the last four bytes of an IPv4-mapped
// 16-byte address (::ffff:a.b.c.d), nothing otherwise.
std::optional<IPv4> ipv4Form(const IPBytes& ip);

std::string ipv4Text(const IPv4& ip);

// Dotted decimal for addresses with an IPv4 form, RFC 5952 otherwise.
std::string ipText(const IPBytes& ip);

// Accepts dotted-decimal IPv4 (four fields 0 to 255, no leading zeros)
// and the IPv6 text forms with "::" and an optional dotted IPv4 tail; a
// zone suffix is rejected. IPv4 text gives 4 bytes, IPv6 text 16.
std::optional<IPBytes> parseIP(std::string_view text);

// Lower-case two-digit hex bytes joined by ":"; empty for no bytes.
std::string hardwareAddrText(const std::vector<std::uint8_t>& bytes);

}  // namespace netrouse
