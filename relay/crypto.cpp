/*
 * Thin wrappers over OpenSSL that hand back byte vectors, plus a rewrite of Base64 text for use in
 * URLs; no function keeps state between calls.
 */
#include "relay/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include "util/byte_text.h"

namespace netrouse {

tl::expected<Bytes, std::string> randomBytes(std::size_t count) {
  Bytes out(count);
  if (RAND_bytes(out.data(), static_cast<int>(count)) != 1) return tl::unexpected(std::string("OpenSSL 无法取得随机数"));
  return out;
}

Bytes sha256(std::string_view data) {
  Bytes out(SHA256_DIGEST_LENGTH);
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data());
  return out;
}

bool sameBytes(const Bytes& a, const Bytes& b) {
  // The sizes are compared first because CRYPTO_memcmp reads a.size() bytes from both sides, which
  // would run past the end of a shorter b.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string base64UrlText(const Bytes& bytes) {
  std::string out = base64Text(bytes);
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return out;
}

}  // namespace netrouse
