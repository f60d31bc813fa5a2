#include "relay/tls_identity.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

TEST(TlsIdentity, ASelfSignedPairAndItsPinInCurlsForm) {
  const auto key = newPrivateKey();
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(key->rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
  const auto cert = selfSignedCertificate(*key, "relay.example");
  ASSERT_TRUE(cert) << cert.error();
  EXPECT_EQ(cert->rfind("-----BEGIN CERTIFICATE-----", 0), 0u);
  EXPECT_EQ(certificateMatchesKey(*cert, *key), true);
  const auto pin = publicKeyPin(*cert);
  ASSERT_TRUE(pin) << pin.error();
  EXPECT_EQ(pin->rfind("sha256//", 0), 0u);
  EXPECT_EQ(pin->size(), 8u + 44u) << "SHA-256 in padded Base64";
  // A certificate made anew from the same key keeps the pin: the pin is
  // the key's.
  const auto again = selfSignedCertificate(*key, "other");
  ASSERT_TRUE(again);
  EXPECT_NE(*again, *cert);
  EXPECT_EQ(publicKeyPin(*again), *pin);
  const auto otherKey = newPrivateKey();
  ASSERT_TRUE(otherKey);
  EXPECT_EQ(certificateMatchesKey(*cert, *otherKey), false);
  EXPECT_NE(publicKeyPin(*selfSignedCertificate(*otherKey, "x")), *pin);
}

TEST(TlsIdentity, WhatIsNotPemIsAnError) {
  EXPECT_FALSE(publicKeyPin("not a certificate"));
  EXPECT_FALSE(selfSignedCertificate("not a key", "x"));
  EXPECT_FALSE(certificateMatchesKey("", ""));
}

}  // namespace
}  // namespace netrouse
