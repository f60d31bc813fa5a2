#include "relay/tls_identity.h"

#include <memory>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "relay/crypto.h"
#include "sys/https_client.h"

namespace netrouse {
namespace {

struct Free {
  void operator()(BIO* b) const { BIO_free(b); }
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
  void operator()(X509* x) const { X509_free(x); }
  void operator()(X509_EXTENSION* e) const { X509_EXTENSION_free(e); }
  void operator()(BIGNUM* n) const { BN_free(n); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

// OpenSSL's own reason, for a message that says more than "failed".
std::string openSslError(const std::string& what) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return what;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return what + "（" + text + "）";
}

Owned<BIO> readingBio(std::string_view pem) {
  return Owned<BIO>(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
}

std::string bioText(BIO* bio) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  return n > 0 ? std::string(data, static_cast<std::size_t>(n)) : std::string();
}

tl::expected<Owned<EVP_PKEY>, std::string> keyOf(std::string_view pem) {
  auto bio = readingBio(pem);
  Owned<EVP_PKEY> key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!key) return tl::unexpected(openSslError("私钥不是可读的 PEM"));
  return key;
}

tl::expected<Owned<X509>, std::string> certificateOf(std::string_view pem) {
  auto bio = readingBio(pem);
  Owned<X509> cert(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!cert) return tl::unexpected(openSslError("证书不是可读的 PEM"));
  return cert;
}

bool addExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  Owned<X509_EXTENSION> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

}  // namespace

tl::expected<std::string, std::string> newPrivateKey() {
  Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
  if (!key) return tl::unexpected(openSslError("无法生成密钥"));
  Owned<BIO> out(BIO_new(BIO_s_mem()));
  if (!out || PEM_write_bio_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return tl::unexpected(openSslError("无法写出密钥"));
  }
  return bioText(out.get());
}

tl::expected<std::string, std::string> selfSignedCertificate(std::string_view keyPem, std::string_view commonName) {
  auto key = keyOf(keyPem);
  if (!key) return tl::unexpected(key.error());
  Owned<X509> cert(X509_new());
  const auto serialBytes = randomBytes(16);
  if (!cert || !serialBytes) return tl::unexpected(openSslError("无法生成证书"));
  Bytes serial = *serialBytes;
  serial[0] &= 0x7F;  // a positive serial number
  Owned<BIGNUM> number(BN_bin2bn(serial.data(), static_cast<int>(serial.size()), nullptr));
  const std::string cn(commonName);
  X509_NAME* name = X509_get_subject_name(cert.get());
  const bool ok =
      number && X509_set_version(cert.get(), 2) == 1 &&
      BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(cert.get())) != nullptr &&
      // An hour back: a client whose clock is a little behind still takes it.
      X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr &&
      X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600) != nullptr &&
      X509_set_pubkey(cert.get(), key->get()) == 1 &&
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1,
                                 0) == 1 &&
      X509_set_issuer_name(cert.get(), name) == 1 &&
      addExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE") &&
      addExtension(cert.get(), NID_key_usage, "critical,digitalSignature") &&
      addExtension(cert.get(), NID_ext_key_usage, "serverAuth") &&
      addExtension(cert.get(), NID_subject_key_identifier, "hash") &&
      X509_sign(cert.get(), key->get(), EVP_sha256()) > 0;
  if (!ok) return tl::unexpected(openSslError("无法生成证书"));
  Owned<BIO> out(BIO_new(BIO_s_mem()));
  if (!out || PEM_write_bio_X509(out.get(), cert.get()) != 1) return tl::unexpected(openSslError("无法写出证书"));
  return bioText(out.get());
}

tl::expected<std::string, std::string> publicKeyPin(std::string_view certificatePem) {
  auto cert = certificateOf(certificatePem);
  if (!cert) return tl::unexpected(cert.error());
  unsigned char* der = nullptr;
  const int n = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert->get()), &der);
  if (n <= 0) return tl::unexpected(openSslError("无法读出证书的公钥"));
  const std::vector<std::uint8_t> info(der, der + n);
  OPENSSL_free(der);
  return publicKeyInfoPin(info);
}

tl::expected<bool, std::string> certificateMatchesKey(std::string_view certificatePem, std::string_view keyPem) {
  auto cert = certificateOf(certificatePem);
  if (!cert) return tl::unexpected(cert.error());
  auto key = keyOf(keyPem);
  if (!key) return tl::unexpected(key.error());
  const bool same = X509_check_private_key(cert->get(), key->get()) == 1;
  ERR_clear_error();  // a mismatch leaves its reason queued
  return same;
}

}  // namespace netrouse
