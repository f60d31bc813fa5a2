// Test support: how netrouse-wake reads an ethers file. Prints, as one
// JSON object, the MAC each name on the command line finds in FILE (null
// when none), for tests/wake/ethers_oracle.py to compare with the C
// library's ether_hostton on the same file.
// Usage: ethers_probe FILE NAME...
#include <fstream>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "wake/ethers.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const auto entries = netrouse::parseEthers(text.str());
  nlohmann::json out = nlohmann::json::object();
  for (int i = 2; i < argc; ++i) {
    const auto mac = netrouse::ethersLookup(entries, argv[i]);
    out[argv[i]] = mac ? nlohmann::json(netrouse::hardwareAddrText(std::vector<std::uint8_t>(mac->begin(), mac->end())))
                       : nlohmann::json(nullptr);
  }
  std::cout << out.dump() << "\n";
  return 0;
}
