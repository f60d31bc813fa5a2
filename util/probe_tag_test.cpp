/*
 * Tests the tag's text form in both directions. One sample tag is encoded, compared with the exact
 * line, put before a magic packet and decoded again, and the packet must still be found behind it.
 * A table of broken lines then checks that each is refused outright rather than partly read.
 */
#include "util/probe_tag.h"

#include <gtest/gtest.h>

#include "util/magic_packet.h"

namespace netrouse {
namespace {

// The sample has a way with two ports, a raw frame and a copy number unlike the default, so a lost
// field shows up. Its own stream, unicast 9, has to be in the plan, or the decoder would refuse
// it.
ProbeTag sample() {
  ProbeTag t;
  t.id = "0123456789abcdef";
  t.stream = {ProbeWay::Unicast, 9};
  t.sentMs = 1797000000123;
  t.plan = {{ProbeWay::LimitedBroadcast, 9}, {ProbeWay::LimitedBroadcast, 7}, {ProbeWay::Unicast, 9},
            {ProbeWay::Unicast, 7}, {ProbeWay::Raw, 0}};
  t.copy = 2;
  t.copies = 3;
  return t;
}

// The iterators do not convert to bytes, so the braces select the vector's range constructor.
std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(ProbeTag, RoundTripBeforeAValidMagicPacket) {
  const std::string line = encodeProbeTag(sample());
  // The literal text fixes the format itself: a change made alike in the encoder and the decoder
  // would still pass a mere round trip.
  EXPECT_EQ(line,
            "NETROUSE-PROBE/2 id=0123456789abcdef way=unicast port=9 copy=2/3 sent=1797000000123 "
            "plan=limited-broadcast:9,7;unicast:9,7;raw:0\n");
  std::vector<std::uint8_t> payload = bytes(line);
  const MACBytes mac{2, 0, 0, 0, 0, 9};
  const auto magic = magicPacket(mac);
  // The order matters: the decoder wants the tag at the very start, while the packet parser
  // searches for its sync at any offset.
  payload.insert(payload.end(), magic.begin(), magic.end());
  const auto tag = decodeProbeTag(payload);
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->id, "0123456789abcdef");
  EXPECT_EQ(tag->stream, (ProbeStream{ProbeWay::Unicast, 9}));
  EXPECT_EQ(tag->sentMs, 1797000000123);
  // Vector equality also checks the order of the streams, which the grouping by way must not
  // disturb.
  EXPECT_EQ(tag->plan, sample().plan);
  EXPECT_EQ(tag->copy, 2);
  EXPECT_EQ(tag->copies, 3);
  // A version 1 tag (no copy field) is one copy of one.
  const auto one = decodeProbeTag(bytes("NETROUSE-PROBE/1 id=0123456789abcdef way=unicast port=9 sent=1 plan=unicast:9\n"));
  ASSERT_TRUE(one);
  EXPECT_EQ(one->copy, 1);
  EXPECT_EQ(one->copies, 1);
  // Every card and listener still finds the packet after the tag.
  const MagicPayload parsed = parseMagicPayload(payload);
  // The line is plain ASCII without a 0xFF byte, so the first sync the parser meets is the
  // packet's own.
  EXPECT_EQ(parsed.verdict, MagicPayload::Verdict::Valid);
  EXPECT_EQ(parsed.target, mac);
}

// The tag comes from the network: anything off is no tag at all.
TEST(ProbeTag, MalformedIsNoTag) {
  // The base for several rows. Its first 16 characters are the magic up to the version digit, so
  // the row for another magic changes that digit alone.
  const std::string good = encodeProbeTag(sample());
  // Rows that are not about copies mostly use version 1, where no copy field is needed, so its
  // absence cannot be the reason for the refusal. Rows with bad copy values use version 2. In the
  // last row the line feed comes after 5000 commas, past the 4096-byte limit, so no field is even
  // read.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"no line feed", good.substr(0, good.size() - 1)},
      {"another magic", "NETROUSE-PROBE/3" + good.substr(16)},
      {"a plan ending in ;", "NETROUSE-PROBE/1 id=0123456789abcdef way=unicast port=9 sent=1 plan=unicast:9;\n"},
      {"an empty plan item", "NETROUSE-PROBE/1 id=0123456789abcdef way=unicast port=9 sent=1 plan=unicast:9;;raw:0\n"},
      {"no copy in version 2", "NETROUSE-PROBE/2 id=0123456789abcdef way=unicast port=9 sent=1 plan=unicast:9\n"},
      {"copy in version 1", "NETROUSE-PROBE/1 id=0123456789abcdef way=unicast port=9 copy=1/1 sent=1 plan=unicast:9\n"},
      {"copy 0", "NETROUSE-PROBE/2 id=0123456789abcdef way=unicast port=9 copy=0/3 sent=1 plan=unicast:9\n"},
      {"copy beyond copies", "NETROUSE-PROBE/2 id=0123456789abcdef way=unicast port=9 copy=4/3 sent=1 plan=unicast:9\n"},
      {"too many copies", "NETROUSE-PROBE/2 id=0123456789abcdef way=unicast port=9 copy=1/17 sent=1 plan=unicast:9\n"},
      {"copy without a slash", "NETROUSE-PROBE/2 id=0123456789abcdef way=unicast port=9 copy=1 sent=1 plan=unicast:9\n"},
      {"short id", "NETROUSE-PROBE/1 id=0123 way=unicast port=9 sent=1 plan=unicast:9\n"},
      {"upper-case id", "NETROUSE-PROBE/1 id=0123456789ABCDEF way=unicast port=9 sent=1 plan=unicast:9\n"},
      {"unknown way", "NETROUSE-PROBE/1 id=0123456789abcdef way=carrier-pigeon port=9 sent=1 plan=unicast:9\n"},
      {"port out of range", "NETROUSE-PROBE/1 id=0123456789abcdef way=unicast port=65536 sent=1 plan=unicast:9\n"},
      {"negative time", "NETROUSE-PROBE/1 id=0123456789abcdef way=unicast port=9 sent=-1 plan=unicast:9\n"},
      {"field twice", "NETROUSE-PROBE/1 id=0123456789abcdef id=0123456789abcdef way=unicast port=9 sent=1 "
                      "plan=unicast:9\n"},
      {"missing plan", "NETROUSE-PROBE/1 id=0123456789abcdef way=unicast port=9 sent=1\n"},
      {"stream not in plan", "NETROUSE-PROBE/1 id=0123456789abcdef way=unicast port=7 sent=1 plan=unicast:9\n"},
      {"empty port in plan", "NETROUSE-PROBE/1 id=0123456789abcdef way=unicast port=9 sent=1 plan=unicast:9,\n"},
      {"unknown field", "NETROUSE-PROBE/1 id=0123456789abcdef way=unicast port=9 sent=1 plan=unicast:9 x=1\n"},
      {"double space", "NETROUSE-PROBE/1 id=0123456789abcdef  way=unicast port=9 sent=1 plan=unicast:9\n"},
      {"not at the start", "x" + good},
      {"line beyond the bound", "NETROUSE-PROBE/1 id=0123456789abcdef way=unicast port=9 sent=1 plan=unicast:9" +
                                    std::string(5000, ',') + "\n"},
  };
  for (const auto& c : cases) EXPECT_FALSE(decodeProbeTag(bytes(c.text))) << c.what;
  // Guards the table: a decoder that refused everything would pass all the rows above.
  EXPECT_TRUE(decodeProbeTag(bytes(good)));
}

}  // namespace
}  // namespace netrouse
