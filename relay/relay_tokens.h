// The relay's clients: each token's name, the SHA-256 of the token (the
// token itself is shown once and kept nowhere) and the targets it may
// wake. One line per token in the token file:
//
//   NAME sha256:HEX *|TARGET,TARGET...
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "relay/crypto.h"

namespace netrouse {

struct RelayToken {
  std::string name;
  Bytes digest;                      // SHA-256 of the token
  bool allTargets = false;           // "*"
  std::vector<std::string> targets;  // otherwise these only
};

// A new token's text: a prefix that names what it is, then 32 random
// bytes (256 bits) in URL-safe Base64.
inline constexpr std::string_view kTokenPrefix = "nrt_";
inline constexpr std::size_t kTokenRandomBytes = 32;
std::string tokenText(const Bytes& random);

// Strict, as the configuration: a line that is no comment and no token,
// a name twice, stops the start with the file and line.
tl::expected<std::vector<RelayToken>, std::string> parseTokenFile(std::string_view text, const std::string& file);
std::string tokenFileText(const std::vector<RelayToken>& tokens);

// The token whose digest is that of `presented`, or nothing. Every entry
// is compared, each in constant time, so the time says nothing about
// which came close.
const RelayToken* tokenFor(const std::vector<RelayToken>& tokens, std::string_view presented);
bool mayWake(const RelayToken& token, std::string_view target);

}  // namespace netrouse
