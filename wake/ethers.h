// /etc/ethers (ethers(5)): the MAC of a host by its name, as the C
// library's ether_hostton reads the file, so that a name the admin wrote
// there means the same card to netrouse-wake as to the other senders.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/address.h"

namespace netrouse {

struct EthersEntry {
  MACBytes mac;
  std::string name;
};

// One line: a MAC as x:x:x:x:x:x (each byte as strtoul reads hex: one or
// more digits, blanks, "+" or "0x" before it), white space, then the name
// (anything up to white space); '#' starts a comment anywhere. Nothing for
// a blank, comment or malformed line.
std::optional<EthersEntry> parseEthersLine(std::string_view line);

// Every entry of a file's text, in order.
std::vector<EthersEntry> parseEthers(std::string_view text);

// The first entry of that name (exactly as written, as ether_hostton
// compares), or nothing.
std::optional<MACBytes> ethersLookup(const std::vector<EthersEntry>& entries, std::string_view name);

}  // namespace netrouse
