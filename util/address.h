// IP and MAC addresses: the strict parsers, the text forms used in the
// report, and prefix arithmetic.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace netrouse {

using IPBytes = std::vector<std::uint8_t>;  // 4 bytes (IPv4) or 16 (IPv6)
using IPv4 = std::array<std::uint8_t, 4>;
using MACBytes = std::array<std::uint8_t, 6>;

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

// The IPv4 form of an IP text, IPv4-mapped IPv6 included.
std::optional<IPv4> parseIPv4Text(std::string_view text);

// A host, as a URL or a listen line writes it, that is this machine's
// loopback: 127.0.0.0/8, ::1 or "localhost".
bool isLoopbackHost(std::string_view host);

// Leading one bits of a mask, or nothing when the ones are not followed
// only by zeros.
std::optional<int> prefixLength(const std::vector<std::uint8_t>& mask);

// The CIDR text of an address: the address, "/" and the prefix length, or
// the mask in hex after the "/" when it is not contiguous; the bare
// address when there is no mask.
std::string prefixText(const IPBytes& ip, const std::optional<std::vector<std::uint8_t>>& mask);

// Each byte of the address ORed with the complement of the mask's byte;
// nothing unless the address has an IPv4 form and the mask 4 bytes.
std::optional<IPv4> ipv4Broadcast(const IPBytes& ip, const std::vector<std::uint8_t>& mask);

// Whether an address text with prefix length ("10.1.2.3/24") contains the
// IPv4 address; false when the text is not such a prefix.
bool prefixContains(std::string_view cidr, const IPv4& address);

// Lower-case two-digit hex bytes joined by ":"; empty for no bytes.
std::string hardwareAddrText(const std::vector<std::uint8_t>& bytes);

// The bytes of a colon, hyphen or dotted MAC of 6, 8 or 20 bytes; nothing
// when the text is not one.
std::optional<std::vector<std::uint8_t>> parseMAC(std::string_view text);

// The one MAC normaliser: six lower-case hex pairs joined by ":". Accepts
// the colon, hyphen and dotted forms, surrounding white space trimmed; the
// error says why anything else, 8- and 20-byte addresses included, fails.
tl::expected<std::string, std::string> normalizeMAC(std::string_view text);

// The six bytes of a normalised (or any 6-byte) MAC text.
std::optional<MACBytes> macBytes(std::string_view text);

// A unicast address other than all zero: what a network card can have,
// and so what a neighbour entry or the target of a magic packet can hold.
// Unresolved entries show 00-00-00-00-00-00, and broadcast and multicast
// addresses (ff-ff-..., 01-00-5e-...) belong to no card.
bool isCardMAC(const MACBytes& mac);

}  // namespace netrouse
