// A list of UDP ports as the command lines take it: "7,9".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace netrouse {

// Each a decimal port 1 to 65535, duplicates dropped, in the order given;
// an empty list or item is an error: "parse error" or "port out of range".
tl::expected<std::vector<std::uint16_t>, const char*> parsePortList(std::string_view text);

// The ports as decimal numbers joined by `separator`: "7,9", "7、9".
std::string portListText(const std::vector<std::uint16_t>& ports, std::string_view separator);

// `first`, then the ports of `more` not in it yet, in their order.
std::vector<std::uint16_t> portsWith(std::vector<std::uint16_t> first, const std::vector<std::uint16_t>& more);

}  // namespace netrouse
