// Prints, as one JSON array, every PowerShell script that a full
// collection pass sends, with interfaces whose names are hostile: each
// entry holds the script and, when an interface name went into it, the
// single-quoted literal that must stand for that name.
#include <iostream>

#include <nlohmann/json.hpp>

#include "collect/collect_report.h"
#include "collect/windows/powershell.h"
#include "collect/windows/windows_evidence.h"

using namespace netrouse;

// A path as hostile as a folder name can make it.
const std::string kToolPath = "C:\\Users\\Bob's [PC] $(Stop-Computer)\\`n\u2019;x\\powercfg.exe";

int main() {
  const std::vector<std::string> names = {
      "Ethernet 2",
      "Bob's NIC",
      "'",
      "''",
      "a\u2018b\u2019c\u201ad\u201be",
      "x\u2019; Write-Host pwned; \u2018",
      "$(Remove-Item C:\\x -Recurse)",
      "`$x`n`'",
      "say \"hi\" $env:PATH",
      "x'; Remove-Item -Recurse C:\\ ; '",
      "line1\nline2\r\n'; Stop-Computer",
      "以太网 2 ‘网卡’",
      "@(1)|%{$_}",
      // Wildcard pattern characters, escaped with backticks for -Name.
      "LAN [Dock]",
      "a*b?c",
      "`[x`]'*",
      "[",
      "x`",
  };
  std::vector<NetInterface> interfaces;
  int index = 1;
  for (const auto& n : names) {
    interfaces.push_back({index++, 1500, n, {0, 1, 2, 3, 4, static_cast<std::uint8_t>(index)},
                          kFlagUp | kFlagBroadcast | kFlagMulticast});
  }
  interfaces.push_back({index, 65536, "lo", {}, kFlagUp | kFlagLoopback});

  nlohmann::json out = nlohmann::json::array();
  Sources sources;
  sources.hostName = [] { return std::optional<std::string>("pscheck"); };
  sources.now = [] { return UtcTime{}; };
  sources.listInterfaces = [&] {
    return tl::expected<std::vector<NetInterface>, std::string>(interfaces);
  };
  sources.interfaceAddresses = [](const NetInterface&) {
    return std::optional<std::vector<AddressEntry>>(std::vector<AddressEntry>{});
  };
  // Answer every query so that every follow-up query is sent too.
  const CommandRunner run = [&](const std::string& tool, const std::vector<std::string>& args, const CommandOptions&) {
    if (tool == "powershell.exe" && !args.empty()) {
      nlohmann::json entry = {{"script", args.back()}};
      // A name stands either as a pattern (-Name) or as it is.
      for (const auto& n : names) {
        for (const std::string& literal : {psQuoteName(n), psQuote(n)}) {
          if (args.back().find(literal) != std::string::npos) {
            entry["name"] = n;
            entry["literal"] = literal;
            break;
          }
        }
      }
      // The tool path the inventory script is given stands as it is.
      if (args.back().find(psQuote(kToolPath)) != std::string::npos) {
        entry["name"] = kToolPath;
        entry["literal"] = psQuote(kToolPath);
      }
      out.push_back(entry);
    }
    return CommandResult{"Name : x", std::nullopt};
  };
  // The system's gateway list fails, so that the PowerShell query behind
  // it is sent too.
  const GatewayQuery noGateways = [](const NetInterface&) {
    return tl::expected<std::vector<std::vector<std::uint8_t>>, std::string>(tl::unexpected(std::string("x")));
  };
  const auto toolPath = [](const std::string&) { return std::optional<std::string>(kToolPath); };
  collectReport("", sources, *windowsEvidence(run, {noGateways, nullptr, nullptr, nullptr, toolPath, nullptr}));
  std::cout << out.dump(1) << "\n";
  return 0;
}
