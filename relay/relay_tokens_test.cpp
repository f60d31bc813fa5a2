/*
 * Checks that tokens survive being written to the file's text and parsed back, that malformed
 * files are refused with the right line and message, and that the hashing, Base64 and hex helpers
 * beneath give known results. Everything works on strings in memory; the \"t\" passed as file name
 * only shows up in the messages.
 */
#include "relay/relay_tokens.h"

#include <gtest/gtest.h>

#include "util/byte_text.h"

namespace netrouse {
namespace {

TEST(RelayTokens, ANewTokenIsLongRandomAndKeptOnlyAsItsDigest) {
  const auto a = randomBytes(kTokenRandomBytes), b = randomBytes(kTokenRandomBytes);
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  const std::string token = tokenText(*a);
  EXPECT_EQ(token.rfind("nrt_", 0), 0u);
  // 32 bytes are 256 bits, and at 6 bits a character that takes 43 characters; padding would have
  // made it 44.
  EXPECT_EQ(token.size(), 4u + 43u) << "32 bytes in unpadded URL-safe Base64";
  EXPECT_EQ(token.find_first_of("+/="), std::string::npos);
  const RelayToken entry{"phone", sha256(token), true, {}};
  const std::string file = tokenFileText({entry});
  EXPECT_EQ(file.find(token), std::string::npos) << "the token itself is written nowhere";
  const auto back = parseTokenFile(file, "t");
  ASSERT_TRUE(back) << back.error();
  ASSERT_EQ(back->size(), 1u);
  // Compares addresses: the result must be the entry inside the parsed vector, not an equal copy.
  EXPECT_EQ(tokenFor(*back, token), &(*back)[0]);
  EXPECT_EQ(tokenFor(*back, token + "x"), nullptr);
  EXPECT_EQ(tokenFor(*back, ""), nullptr);
}

TEST(RelayTokens, TheFileRoundTripsWithTargets) {
  const std::vector<RelayToken> tokens{{"phone", sha256("a"), false, {"nas", "pc-3"}}, {"ha", sha256("b"), true, {}}};
  const auto back = parseTokenFile(tokenFileText(tokens), "t");
  ASSERT_TRUE(back) << back.error();
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0].targets, (std::vector<std::string>{"nas", "pc-3"}));
  EXPECT_FALSE((*back)[0].allTargets);
  EXPECT_TRUE((*back)[1].allTargets);
  EXPECT_TRUE(mayWake((*back)[0], "nas"));
  EXPECT_FALSE(mayWake((*back)[0], "router"));
  EXPECT_TRUE(mayWake((*back)[1], "router"));
}

TEST(RelayTokens, AFileThatIsNotQuiteRightStopsTheStart) {
  // A well-formed digest, so that each case using it fails only for the fault it is about.
  const std::string digest = "sha256:" + std::string(64, 'a');
  const struct {
    std::string text;
    const char* says;
  } cases[] = {
      {"phone " + digest + "\n", "t:1: 应为 名称 sha256:摘要 目标"},
      {"phone " + digest + " nas extra\n", "t:1: 应为"},
      {"# c\nphone sha256:abc nas\n", "t:2: 摘要应为"},
      {"phone md5:" + std::string(64, 'a') + " nas\n", "t:1: 摘要应为"},
      {"phone sha256:" + std::string(64, 'g') + " nas\n", "t:1: 摘要应为"},
      {"ph/one " + digest + " nas\n", "t:1: 令牌名称 \"ph/one\" 无效"},
      {"phone " + digest + " nas,,pc\n", "t:1: 目标名称 \"\" 无效"},
      {"phone " + digest + " *\nphone " + digest + " *\n", "t:2: 令牌 phone 出现了两次"},
  };
  for (const auto& c : cases) {
    const auto parsed = parseTokenFile(c.text, "t");
    // Must stop the test, not just record a failure, because error() may not be read from a result
    // that holds a value.
    ASSERT_FALSE(parsed) << c.text;
    // Only the beginning has to match, so a case may give a shortened message, but file and line
    // number are always compared.
    EXPECT_EQ(parsed.error().rfind(c.says, 0), 0u) << parsed.error();
  }
}

TEST(RelayCrypto, KnownAnswers) {
  // FIPS 180-2's "abc" and RFC 4648's test vectors.
  EXPECT_EQ(hexText(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const struct {
    const char* in;
    const char* padded;
    const char* url;
  } cases[] = {{"", "", ""}, {"f", "Zg==", "Zg"}, {"fo", "Zm8=", "Zm8"}, {"foo", "Zm9v", "Zm9v"},
               {"\xfb\xff", "+/8=", "-_8"}};
  for (const auto& c : cases) {
    const std::string in = c.in;
    // The last case exercises the two characters in which the alphabets differ: fb ff splits into
    // the 6-bit values 62, 63 and 60, giving +/8 in one and -_8 in the other.
    const Bytes bytes(in.begin(), in.end());
    EXPECT_EQ(base64Text(bytes), c.padded);
    EXPECT_EQ(base64UrlText(bytes), c.url);
  }
  EXPECT_TRUE(sameBytes(sha256("x"), sha256("x")));
  EXPECT_FALSE(sameBytes(sha256("x"), sha256("y")));
  // A shared beginning is not enough: different lengths are unequal.
  EXPECT_FALSE(sameBytes(Bytes{1, 2}, Bytes{1, 2, 3}));
  // The token file's digests: either case, as a person may write them.
  EXPECT_EQ(bytesOfHex("00fF10", HexLetters::EitherCase), (Bytes{0, 255, 16}));
  // Half a byte is refused, not padded with a zero.
  EXPECT_FALSE(bytesOfHex("0", HexLetters::EitherCase));
  EXPECT_FALSE(bytesOfHex("zz", HexLetters::EitherCase));
}

}  // namespace
}  // namespace netrouse
