/*
 * Checks the path saved evidence takes: raw bytes become a JSON value through dataOf, evidenceText
 * turns the whole run into one text, readEvidenceFile parses and validates it, and bytesOfData
 * gives the bytes back. The two file tests start from the run built by sample(), one reading it
 * whole and the other cutting it short. The replay test builds its records in memory, so it checks
 * how answers are chosen without going through a file. The codec test covers the hex and base64
 * forms alone. No state passes between tests, so they can run in any order.
 */
#include "collect/evidence.h"

#include <gtest/gtest.h>

#include "collect/evidence_codec.h"
#include "collect/evidence_file.h"

namespace netrouse {
namespace {

EvidenceFile sample() {
  EvidenceFile f;
  f.programVersion = "0.2.0";
  f.system = "linux";
  f.arch = "amd64";
  f.commandLine = {"--json", "--target-ip", "192.168.1.20"};
  f.savedAt = "2027-01-04T10:00:00Z";
  f.redacted = {{"/etc/NetworkManager/system-connections/lab.nmconnection", "psk"}};
  // The three records differ on purpose: plain text with a second field beside the data, bytes
  // that are not UTF-8, and an empty request with quotes and U+2028 in its answer. The explicit
  // length 6 is needed because the second byte is zero, where a plain C string would end after one
  // byte.
  f.records = {{"file", Json{{"path", "/etc/os-release"}}, Json{{"data", dataOf("ID=debian\n")}, {"limit", 1048576}}},
               {"file", Json{{"path", "/bin/odd"}}, Json{{"data", dataOf(std::string("\xff\x00\x01<&>", 6))}}},
               {"kernel", Json::object(), Json{{"text", "Linux 6.1.0 \"quoted\"\u2028"}}}};
  return f;
}

// What the writer writes the reader reads back, bytes that are not UTF-8
// and characters JSON must escape included.
TEST(EvidenceFile, RoundTrip) {
  const EvidenceFile written = sample();
  const auto read = readEvidenceFile(evidenceText(written));
  // ASSERT rather than EXPECT, since the lines below dereference the result.
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->system, "linux");
  EXPECT_EQ(read->commandLine, written.commandLine);
  EXPECT_EQ(read->redacted, written.redacted);
  ASSERT_EQ(read->records.size(), 3u);
  EXPECT_EQ(bytesOfData(read->records[1].answer["data"]), std::string("\xff\x00\x01<&>", 6));
  EXPECT_EQ(read->records[2].answer["text"], "Linux 6.1.0 \"quoted\"\u2028");
  EXPECT_TRUE(looksLikeEvidence(evidenceText(written)));
  EXPECT_FALSE(looksLikeEvidence(R"({"generated_at":"2027-01-04T10:00:00Z","host":{}})"));
}

// A file cut short anywhere, or altered, is refused with words for a
// person; never a partial file read as whole.
TEST(EvidenceFile, TruncatedOrAlteredRefused) {
  const std::string text = evidenceText(sample());
  // Cuts fall at 0, 7, 14 and so on, starting with the empty text. The bound keeps at least the
  // last two characters off every prefix tried.
  for (std::size_t cut = 0; cut + 1 < text.size(); cut += 7) {
    EXPECT_FALSE(readEvidenceFile(text.substr(0, cut))) << "cut at " << cut;
  }
  // From "no command line" on, the texts carry the other top-level fields, so a refusal cannot be
  // put down to a second missing one. A new required field must be added to them too.
  const struct {
    const char* what;
    std::string text;
  } altered[] = {
      {"not JSON", "hello"},
      {"no format", R"({"version":1})"},
      {"a report, not evidence", R"({"generated_at":"x","host":{},"checks":[]})"},
      {"another version", R"({"format":"netrouse-evidence","version":2})"},
      {"no command line", R"({"format":"netrouse-evidence","version":1,"program":"netrouse","program_version":"0",)"
                          R"("system":"linux","arch":"amd64","saved_at":"t","records":[],"complete":true})"},
      {"a system that cannot be replayed",
       R"({"format":"netrouse-evidence","version":1,"program":"netrouse","program_version":"0","system":"macos",)"
       R"("arch":"arm64","saved_at":"t","command_line":[],"records":[],"complete":true})"},
      {"a record that is no object",
       R"({"format":"netrouse-evidence","version":1,"program":"netrouse","program_version":"0","system":"linux",)"
       R"("arch":"amd64","saved_at":"t","command_line":[],"records":[7],"complete":true})"},
      {"a record without its answer",
       R"({"format":"netrouse-evidence","version":1,"program":"netrouse","program_version":"0","system":"linux",)"
       R"("arch":"amd64","saved_at":"t","command_line":[],"records":[{"kind":"file","request":{}}],"complete":true})"},
      {"no end marker",
       R"({"format":"netrouse-evidence","version":1,"program":"netrouse","program_version":"0","system":"linux",)"
       R"("arch":"amd64","saved_at":"t","command_line":[],"records":[]})"},
  };
  for (const auto& a : altered) {
    const auto read = readEvidenceFile(a.text);
    // Stops the test if the text was accepted, because error() may only be asked of a failed
    // result.
    ASSERT_FALSE(read) << a.what;
    EXPECT_FALSE(read.error().empty()) << a.what;
  }
  // More records than any machine has: refused before any is read.
  std::string many = R"({"format":"netrouse-evidence","version":1,"program":"netrouse","program_version":"0",)"
                     R"("system":"linux","arch":"amd64","saved_at":"t","command_line":[],"records":[)";
  // The bound is inclusive, so this makes kMaxEvidenceRecords + 1 records, one over the limit.
  for (std::size_t i = 0; i <= kMaxEvidenceRecords; ++i) many += i ? ",{}" : "{}";
  many += R"(],"complete":true})";
  EXPECT_FALSE(readEvidenceFile(many));
}

// The same question asked again gets the next recording of it, then the
// last again; a question never asked gets nothing; one asked otherwise
// takes the first answer of its kind not given yet.
TEST(EvidenceReplay, AnswersByQuestion) {
  EvidenceReplay replay({{"tool", Json{{"program", "arp"}}, Json{{"n", 1}}},
                         {"tool", Json{{"program", "powershell.exe"}, {"script", "old"}}, Json{{"n", 2}}},
                         {"tool", Json{{"program", "arp"}}, Json{{"n", 3}}},
                         {"clock", Json::object(), Json{{"n", 4}}}});
  // The two "arp" records give 1, then 3, then 3 again; the "powershell.exe" record between them
  // does not disturb that order. The extra parentheses keep the macro from splitting the braces at
  // their comma.
  EXPECT_EQ(replay.answer("tool", Json{{"program", "arp"}}), (Json{{"n", 1}}));
  EXPECT_EQ(replay.answer("tool", Json{{"program", "arp"}}), (Json{{"n", 3}}));
  EXPECT_EQ(replay.answer("tool", Json{{"program", "arp"}}), (Json{{"n", 3}}));
  EXPECT_EQ(replay.answer("tool", Json{{"program", "bcdedit"}}), std::nullopt);
  EXPECT_EQ(replay.answer("clock", Json{{"program", "arp"}}), std::nullopt) << "the kind is part of the question";
  const auto sameProgram = [](const Json& q) { return textIn(q, "program") == "powershell.exe"; };
  // The predicate sees only the recorded request, so the differing "script" does not prevent a
  // match. Unlike answer(), answerAlike() does not repeat its last answer once the matches are
  // used up.
  EXPECT_EQ(replay.answerAlike("tool", sameProgram), (Json{{"n", 2}}));
  EXPECT_EQ(replay.answerAlike("tool", sameProgram), std::nullopt) << "each answer is given once so";
}

// Bytes as hex and data as text or base64: what the encoder writes the
// decoder reads, anything else is refused.
TEST(EvidenceCodec, BytesAndData) {
  EXPECT_EQ(hexText({0x00, 0xab, 0xff}), "00abff");
  EXPECT_EQ(bytesOfHex(Json("00abff")), (std::vector<std::uint8_t>{0x00, 0xab, 0xff}));
  // In turn: an odd number of digits, no hex digits, upper case, and a bad second digit.
  for (const char* bad : {"0", "zz", "00AB", "0g"}) EXPECT_EQ(bytesOfHex(Json(bad)), std::nullopt) << bad;
  EXPECT_EQ(bytesOfHex(Json(7)), std::nullopt);
  EXPECT_EQ(dataOf("中文\n"), (Json{{"text", "中文\n"}}));
  // Invalid UTF-8 of several kinds: a byte that never occurs, a lead byte with nothing after it,
  // bad bytes behind good text, and continuation bytes with no lead.
  for (const std::string& bytes : {std::string("\xff", 1), std::string("\xc3", 1), std::string("ab\xfe\xff", 4),
                                  std::string("\x80\x81\x82", 3)}) {
    const Json data = dataOf(bytes);
    EXPECT_TRUE(data.contains("base64"));
    EXPECT_EQ(bytesOfData(data), bytes);
  }
  // A lone character is too short for a byte, "AB=C" has data after padding, "!!!!" is outside the
  // alphabet, and "AA==AA==" goes on after its padding has ended the data.
  for (const char* bad : {"A", "AB=C", "!!!!", "AA==AA=="}) {
    EXPECT_EQ(bytesOfData(Json{{"base64", bad}}), std::nullopt) << bad;
  }
  EXPECT_EQ(bytesOfData(Json{{"neither", "x"}}), std::nullopt);
}

}  // namespace
}  // namespace netrouse
