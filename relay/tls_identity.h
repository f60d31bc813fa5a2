// The relay's TLS identity: the administrator's certificate and key, or a
// self-signed pair of its own (an EC P-256 key), and the public-key pin
// that clients check instead of a certificate authority, in the form
// curl's --pinnedpubkey takes: "sha256//" and the Base64 of the SHA-256
// of the key's SubjectPublicKeyInfo.
#pragma once

#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace netrouse {

struct TlsIdentity {
  std::string certificatePem;  // the certificate, then any chain
  std::string keyPem;
};

// A new key (PKCS#8 PEM, unencrypted: the service starts unattended).
tl::expected<std::string, std::string> newPrivateKey();
// A self-signed certificate for the key, valid for ten years: the pin, not
// a name or a date, is what clients check.
tl::expected<std::string, std::string> selfSignedCertificate(std::string_view keyPem, std::string_view commonName);

tl::expected<std::string, std::string> publicKeyPin(std::string_view certificatePem);
// Whether the first certificate is the key's.
tl::expected<bool, std::string> certificateMatchesKey(std::string_view certificatePem, std::string_view keyPem);

}  // namespace netrouse
