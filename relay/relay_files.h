// The relay's files on disk: its configuration, its token file (private,
// or the relay does not start), and its TLS identity (the administrator's,
// or a self-signed pair kept beside the tokens and made at first use).
#pragma once

#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "relay/relay_config.h"
#include "relay/relay_tokens.h"
#include "relay/tls_identity.h"
#include "sys/private_file.h"

namespace netrouse {

tl::expected<RelayConfig, std::string> loadRelayConfig(const std::string& path);

// A token file that is not there holds no tokens (token add makes it).
tl::expected<std::vector<RelayToken>, std::string> loadTokens(const RelayConfig& config);
tl::expected<void, std::string> saveTokens(const RelayConfig& config, const std::vector<RelayToken>& tokens);

// Where the self-signed pair lives: relay.key and relay.crt in the token
// file's folder.
std::string selfSignedKeyPath(const RelayConfig& config);
std::string selfSignedCertificatePath(const RelayConfig& config);

// The identity the relay serves with. Without a configured certificate the
// self-signed key is read, or made when there is none (a certificate that
// is missing or is not the key's is made anew from the key: the pin stays).
tl::expected<TlsIdentity, std::string> loadIdentity(const RelayConfig& config, const std::string& commonName);

// Why a private file was refused, in words that say how to mend it.
std::string privateFileErrorText(const std::string& what, const std::string& path, const PrivateFileError& error);

}  // namespace netrouse
