/*
 * Checks the hex and Base64 conversions in both directions with tables of cases, then feeds the
 * decoders malformed text that must yield nullopt.
 */
#include "util/byte_text.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ByteText, HexBothWaysAndWhatEachReaderTakes) {
  EXPECT_EQ(hexText({0x00, 0xab, 0xff}), "00abff");
  EXPECT_EQ(hexText({}), "");
  const struct {
    const char* text;
    std::optional<Bytes> lower, either;
  } cases[] = {
      {"00abff", Bytes{0x00, 0xab, 0xff}, Bytes{0x00, 0xab, 0xff}},
      {"", Bytes{}, Bytes{}},
      {"00AB", std::nullopt, Bytes{0x00, 0xab}},  // what a person may write, never hexText
      {"0", std::nullopt, std::nullopt},
      {"0g", std::nullopt, std::nullopt},
      {"zz", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bytesOfHex(c.text, HexLetters::LowerOnly), c.lower) << c.text;
    EXPECT_EQ(bytesOfHex(c.text, HexLetters::EitherCase), c.either) << c.text;
  }
}

TEST(ByteText, Base64AsRfc4648HasIt) {
  const struct {
    // A std::string with an explicit length, because the last case holds a zero byte that would
    // end a C string early.
    std::string bytes;
    const char* text;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xfb\xff\x00", 3), "+/8A"}};
  for (const auto& c : cases) {
    EXPECT_EQ(base64Text(c.bytes), c.text);
    EXPECT_EQ(base64Text(Bytes(c.bytes.begin(), c.bytes.end())), c.text);
    EXPECT_EQ(bytesOfBase64(c.text), c.bytes) << c.text;
  }
  // Each input breaks a different rule: a length that is not a multiple of four, padding in the
  // second place, padding before the last group, a character outside the alphabet, and data after
  // padding.
  for (const char* bad : {"Zg=", "Z===", "Zg==Zg==", "Zm9v!A==", "Zg=a"}) EXPECT_EQ(bytesOfBase64(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace netrouse
