/*
 * Reads, prints and merges port lists, keeping the order of first appearance; duplicates are found
 * by a linear search of the list built so far.
 */
#include "util/port_list.h"

#include <algorithm>

namespace netrouse {

tl::expected<std::vector<std::uint16_t>, const char*> parsePortList(std::string_view text) {
  std::vector<std::uint16_t> ports;
  for (std::size_t start = 0;;) {
    // Without a further comma the end is text.size(), which ends the loop below. After "7," one
    // more turn runs, finds an empty item and fails.
    const std::size_t end = std::min(text.find(',', start), text.size());
    const std::string_view item = text.substr(start, end - start);
    // Five digits keep the value at 99999 or less, so the sum cannot overflow. Leading zeros count
    // towards the five.
    if (item.empty() || item.size() > 5 || item.find_first_not_of("0123456789") != std::string_view::npos) {
      return tl::unexpected<const char*>("端口须是十进制数，多个端口用逗号分隔");
    }
    unsigned long port = 0;
    for (char c : item) port = port * 10 + static_cast<unsigned long>(c - '0');
    if (port < 1 || port > 65535) return tl::unexpected<const char*>("端口须在 1 到 65535 之间");
    if (std::find(ports.begin(), ports.end(), port) == ports.end()) ports.push_back(static_cast<std::uint16_t>(port));
    if (end == text.size()) break;
    start = end + 1;
  }
  return ports;
}

std::string portListText(const std::vector<std::uint16_t>& ports, std::string_view separator) {
  std::string out;
  for (auto p : ports) {
    if (!out.empty()) out.append(separator);
    out += std::to_string(p);
  }
  return out;
}

std::vector<std::uint16_t> portsWith(std::vector<std::uint16_t> first, const std::vector<std::uint16_t>& more) {
  for (auto p : more) {
    // Searching the growing list also drops repeats within `more`: {7} with {9, 9} gives {7, 9}.
    if (std::find(first.begin(), first.end(), p) == first.end()) first.push_back(p);
  }
  return first;
}

}  // namespace netrouse
