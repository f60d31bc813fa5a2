// netrouse-wake's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/address.h"
#include "util/flag_parser.h"
#include "wake/ethers.h"
#include "wake/plan.h"

namespace netrouse {

// A wake run is for a person or a script waiting on it: bounds that keep a
// typing error from sending a flood or waiting for an hour.
inline constexpr std::int64_t kMaxWakeCount = 100;
inline constexpr std::int64_t kMaxWakeWait = 3600;
inline constexpr std::int64_t kMaxWakeInterval = 10000;

struct WakeConfig {
  std::vector<std::string> targets;     // MACs or names, as given
  std::optional<TargetAddress> ip;      // --ip
  std::vector<std::string> interfaces;  // --interface, repeatable
  std::optional<IPv4> broadcast;        // --broadcast
  std::vector<std::uint16_t> ports{9};  // --ports
  std::int64_t count = 3;               // packets per destination
  std::int64_t intervalMs = 100;
  std::vector<std::uint8_t> password;   // SecureOn: 4 or 6 bytes
  bool ipv6 = false;
  bool raw = false;
  std::int64_t waitSeconds = 0;
  std::vector<std::uint16_t> checkTcp;  // --check tcp:PORT
  bool json = false;
  bool dryRun = false;
  std::string ethersFile;               // --ethers; empty: the system's (Linux /etc/ethers)
  bool probe = false;                   // --probe: one tagged packet per way of sending
  std::string via;                      // --via https://HOST:PORT: the relay wakes the target it names
  std::string tokenFile;                // --token-file
  std::string pin;                      // --pin sha256//BASE64
};

// `windows`: --raw is refused there (raw frames need a capture driver).
CommandLine<WakeConfig> parseWakeArgs(const std::vector<std::string>& args, bool windows);
std::string wakeUsage();

// A public-key pin as curl writes it: "sha256//" and the 44 characters
// of a SHA-256 in Base64.
bool isPublicKeyPin(std::string_view text);

// A SecureOn password: four bytes as a.b.c.d, or six as a MAC.
std::optional<std::vector<std::uint8_t>> parseSecureOn(std::string_view text);

// Each target as a MAC: one of the forms netrouse accepts, else a name of
// the ethers file. The error names the first that is neither.
// A broadcast, multicast or all-zero MAC is refused: it is no card's.
tl::expected<std::vector<MACBytes>, std::string> resolveTargets(const std::vector<std::string>& targets,
                                                                const std::vector<EthersEntry>& ethers);
// Whether a target is a name, so that the ethers file must be read.
bool namesAnyHost(const std::vector<std::string>& targets);

}  // namespace netrouse
