/*
 * Holds trimming, case mapping, folding, widths and escaping to expected results on literal
 * strings, mainly where Unicode departs from ASCII or the bytes are not valid UTF-8. The tests
 * share no state and can run in any order.
 */
#include "util/unicode.h"

#include <gtest/gtest.h>

namespace netrouse {
namespace {

TEST(Unicode, TrimUsesEveryWhiteSpaceCharacter) {
  EXPECT_EQ(trimSpace(" \t\r\n\v\f x y \u0085\u00a0\u3000\u2003"), "x y");
  EXPECT_EQ(trimSpace("\u200bx"), "\u200bx");  // zero width space is not white space
  EXPECT_EQ(trimSpace("   "), "");
  EXPECT_TRUE(isBlank("\u3000 \t"));
  EXPECT_FALSE(isBlank("\xff"));
}

TEST(Unicode, SimpleCaseMappingBeyondASCII) {
  // Each character is mapped without regard to its neighbours, so the last Σ gives σ and not the
  // final form ς.
  EXPECT_EQ(toLower("ÄÖÜ ΣΑΣ Ethernet"), "äöü σασ ethernet");
  EXPECT_EQ(toUpper("fail straße ǆ"), "FAIL STRAßE Ǆ");  // ß has no simple upper case
  EXPECT_EQ(toLower("İ"), "i");                        // simple mapping, one character
  EXPECT_EQ(toLower("a\xffZ"), "a\xffz");              // invalid bytes kept
}

TEST(Unicode, EqualFold) {
  EXPECT_TRUE(equalFold("Ethernet", "ETHERNET"));
  EXPECT_TRUE(equalFold("以太网 2", "以太网 2"));
  EXPECT_TRUE(equalFold("ΣΑΣ", "σας"));  // final sigma folds like sigma
  EXPECT_TRUE(equalFold("\u212a", "k"));  // Kelvin sign
  EXPECT_FALSE(equalFold("Ethernet", "Ethernet 2"));
  // Both bytes decode to U+FFFD, yet they differ as bytes.
  EXPECT_FALSE(equalFold("a\xff", "a\xfe"));
}

TEST(Unicode, DecodeRejectsMalformedSequences) {
  // In order: an overlong slash, the surrogate U+D800, a code above U+10FFFF, a three-byte
  // character cut after two bytes, and a continuation byte on its own.
  for (const char* bad : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe4\xb8", "\x80"}) {
    EXPECT_FALSE(isValidUtf8(bad)) << bad;
  }
  EXPECT_TRUE(isValidUtf8("网卡 \U0001F600"));
}

TEST(Unicode, CutToWidth) {
  EXPECT_EQ(cutToWidth("pc-01", 5), "pc-01");
  EXPECT_EQ(cutToWidth("pc-012", 5), "pc-0…");
  // Two characters take 4 columns and the ellipsis 1; a third character would bring that to 7, so
  // one of the six columns stays free.
  EXPECT_EQ(cutToWidth("实验室机器", 6), "实验…");  // never half a wide character
  EXPECT_EQ(cutToWidth("实验室机器", 5), "实验…");
  EXPECT_EQ(cutToWidth("ab", 0), "");
}

TEST(Unicode, DisplayWidth) {
  EXPECT_EQ(displayWidth(""), 0u);
  EXPECT_EQ(displayWidth("eth0"), 4u);
  EXPECT_EQ(displayWidth("以太网"), 6u);
  EXPECT_EQ(displayWidth("建议: "), 6u);
  // Five wide characters and four narrow ones: 10 + 4.
  EXPECT_EQ(displayWidth("（来源 dmi），"), 14u);  // fullwidth parentheses and comma
  EXPECT_EQ(displayWidth("Ä"), 1u);
  EXPECT_EQ(columnWidth(U'가'), 2);
  EXPECT_EQ(columnWidth(U'ア'), 2);
}

TEST(Unicode, QuoteText) {
  EXPECT_EQ(quoteText("abc"), "\"abc\"");
  EXPECT_EQ(quoteText(" 00 11 "), "\" 00 11 \"");
  EXPECT_EQ(quoteText("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(quoteText("\a\b\f\n\r\t\v\x01\x7f"), "\"\\a\\b\\f\\n\\r\\t\\v\\x01\\x7f\"");
  EXPECT_EQ(quoteText("网卡é"), "\"网卡é\"");
  EXPECT_EQ(quoteText("\xff"), "\"\\xff\"");
  EXPECT_EQ(quoteText("\u00a0\u200b"), "\"\\u00a0\\u200b\"");
  EXPECT_EQ(quoteText("\U000E0001"), "\"\\U000e0001\"");
}

TEST(Unicode, EscapeControlsKeepsQuotes) {
  EXPECT_EQ(escapeControls("eth0 \"x\" 网卡"), "eth0 \"x\" 网卡");
  // The escape byte comes out as text, so a terminal would not act on the sequence.
  EXPECT_EQ(escapeControls("a\nb\\c\x1b[2J\xff"), "a\\nb\\\\c\\x1b[2J\\xff");
}

}  // namespace
}  // namespace netrouse
