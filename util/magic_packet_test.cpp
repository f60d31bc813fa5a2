/*
 * Checks the builder and the parser of magic packets separately. The parser's payloads come from a
 * local helper that joins a header, the sync, a chosen number of copies and a trailer, so a
 * mistake in the builder cannot cancel one in the parser. A table covers the verdict, the count
 * and the password; two further tests cover a false start before the real packet and the builder's
 * exact bytes.
 */
#include "util/magic_packet.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

using Bytes = std::vector<std::uint8_t>;
const Bytes kMac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

Bytes magic(const Bytes& mac = kMac, int copies = 16, Bytes before = {}, Bytes after = {}) {
  Bytes p = std::move(before);
  p.insert(p.end(), 6, 0xFF);
  for (int i = 0; i < copies; ++i) p.insert(p.end(), mac.begin(), mac.end());
  p.insert(p.end(), after.begin(), after.end());
  return p;
}

TEST(MagicPayload, Table) {
  Bytes mixed = magic();
  // Offset 62 skips the sync and nine whole copies and lands on the third byte of the tenth,
  // turning 0x22 into 0xDD; nine copies agree before the mismatch.
  mixed[6 + 6 * 9 + 2] ^= 0xFF;  // the tenth copy differs
  Bytes truncated = magic();
  // 100 bytes leave 94 after the sync: fifteen whole copies (90 bytes) and four bytes of the
  // sixteenth, hence the expected count of 15.
  truncated.resize(100);
  Bytes wrongSync = magic();
  // Breaks the only run of six 0xFF, since the MAC itself holds none.
  wrongSync[3] = 0xFE;
  const struct {
    const char* name;
    Bytes payload;
    MagicPayload::Verdict verdict;
    int repetitions;
    Bytes password;
  } cases[] = {
      {"valid", magic(), MagicPayload::Verdict::Valid, 16, {}},
      {"SecureOn 4 bytes", magic(kMac, 16, {}, {1, 2, 3, 4}), MagicPayload::Verdict::Valid, 16, {1, 2, 3, 4}},
      {"SecureOn 6 bytes", magic(kMac, 16, {}, {1, 2, 3, 4, 5, 6}), MagicPayload::Verdict::Valid, 16,
       {1, 2, 3, 4, 5, 6}},
      {"5 bytes after: no password", magic(kMac, 16, {}, {1, 2, 3, 4, 5}), MagicPayload::Verdict::Valid, 16, {}},
      {"behind a header", magic(kMac, 16, {'W', 'O', 'L', 0}), MagicPayload::Verdict::Valid, 16, {}},
      {"broadcast MAC as target", magic({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), MagicPayload::Verdict::Valid,
       16, {}},
      {"truncated", truncated, MagicPayload::Verdict::TooFewRepetitions, 15, {}},
      {"fifteen copies", magic(kMac, 15), MagicPayload::Verdict::TooFewRepetitions, 15, {}},
      {"sync alone", Bytes(6, 0xFF), MagicPayload::Verdict::TooFewRepetitions, 0, {}},
      {"mixed MAC", mixed, MagicPayload::Verdict::RepetitionsDisagree, 9, {}},
      {"wrong sync", wrongSync, MagicPayload::Verdict::NoSync, 0, {}},
      {"empty", {}, MagicPayload::Verdict::NoSync, 0, {}},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, MagicPayload::Verdict::NoSync, 0, {}},
  };
  for (const auto& c : cases) {
    const MagicPayload m = parseMagicPayload(c.payload);
    EXPECT_EQ(m.verdict, c.verdict) << c.name;
    EXPECT_EQ(m.repetitions, c.repetitions) << c.name;
    EXPECT_EQ(m.password, c.password) << c.name;
    // Of the rows, only the plain packet passes both conditions; the other valid ones carry a
    // header, a trailer or another MAC.
    if (c.verdict == MagicPayload::Verdict::Valid && c.payload == magic()) {
      EXPECT_EQ(m.target, (MACBytes{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
    }
  }
  EXPECT_STREQ(verdictWord(MagicPayload::Verdict::RepetitionsDisagree), "repetitions-disagree");
  EXPECT_STREQ(verdictWord(MagicPayload::Verdict::Valid), "");
}

TEST(MagicPayload, ALaterSyncMayHoldTheValidPacket) {
  // Read from the first sync, the MAC would be 1, 2, 3 and three 0xFF, and the next six bytes
  // differ from it. The payload is 111 bytes, so the parser goes on and finds the real sync at
  // offset 9.
  Bytes p = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3};  // a false start
  const Bytes real = magic();
  p.insert(p.end(), real.begin(), real.end());
  const MagicPayload m = parseMagicPayload(p);
  EXPECT_EQ(m.verdict, MagicPayload::Verdict::Valid);
  EXPECT_EQ(m.target, (MACBytes{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
}

TEST(MagicPacket, Payload) {
  auto p = magicPacket({0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
  // Stops the test on a wrong size, because the loops below index up to byte 101.
  ASSERT_EQ(p.size(), 102u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(p[static_cast<std::size_t>(i)], 0xFF);
  for (int copy = 0; copy < 16; ++copy) {
    // Byte i of the test MAC is 0x11 * i, from 0x00 to 0x55.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(p[static_cast<std::size_t>(6 + copy * 6 + i)], 0x11 * i);
  }
}

}  // namespace
}  // namespace netrouse
