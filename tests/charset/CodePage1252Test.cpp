// Tests of the Windows-1252 code page: byte round trips, lower-casing, word characters, strings.
#include "fxt/charset/CodePages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The table the editor had before it had a choice; its behaviour is kept exactly.
const tessary::charset::TCodePage& cp = *tessary::charset::TCodePage::Find(1252);

// Builds a string holding every byte value once, in order, so that the character at index b is
// byte b; the string round trip below compares position by position against it.
std::string AllBytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

// The table must be a one-to-one map over all 256 bytes. The set's insert reports false on a
// second sighting of a code point, which catches two bytes sharing a character, and FromUnicode
// must then lead straight back to the byte it came from.
TEST(CodePage, EveryByteHasItsOwnCharacterAndComesBack) {
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    const char32_t c = cp.ToUnicode(static_cast<std::uint8_t>(b));
    // The unary plus turns the char32_t into an integer, so the stream prints the code point as a
    // hex number rather than trying to print a character.
    EXPECT_TRUE(seen.insert(c).second) << "byte " << b << " shares U+" << std::hex << +c;
    EXPECT_EQ(cp.FromUnicode(c), b) << "byte " << b;
  }
}

TEST(CodePage, KnownCharacters) {
  const struct {
    std::uint8_t byte;
    char32_t unicode;
  } cases[] = {
      {0x00, 0x0000}, {0x41, U'A'},   {0x7F, 0x007F}, {0x80, 0x20AC}, {0x81, 0x0081},
      {0x83, 0x0192}, {0x8A, 0x0160}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090},
      {0x91, 0x2018}, {0x99, 0x2122}, {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0},
      {0xD7, 0x00D7}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
  };
  // Spot checks of single bytes against the expected code points listed above.
  for (const auto& c : cases) {
    EXPECT_EQ(cp.ToUnicode(c.byte), c.unicode) << "byte " << +c.byte;
  }
}

TEST(CodePage, CharactersWithoutAByte) {
  // U+0080 and U+009F are C1 controls whose bytes hold other characters in this code page.
  for (char32_t c : {0x0080u, 0x009Fu, 0x0100u, 0x20ADu, 0xFFFDu, 0x1F600u, 0x110000u}) {
    // FromUnicode answers -1 for any code point that no byte maps to, including values past the
    // top of Unicode.
    EXPECT_EQ(cp.FromUnicode(c), -1) << "U+" << std::hex << +c;
  }
}

TEST(CodePage, ToLower) {
  const struct {
    std::uint8_t upper, lower;
  } cases[] = {
      {'A', 'a'},   {'Z', 'z'},   {'@', '@'},   {'[', '['},   {'a', 'a'},   {'0', '0'},
      {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF}, {0x9A, 0x9A}, {0xFF, 0xFF},
      {0xC0, 0xE0}, {0xC9, 0xE9}, {0xD6, 0xF6}, {0xD7, 0xD7}, {0xD8, 0xF8}, {0xDE, 0xFE},
      {0xDF, 0xDF}, {0xF7, 0xF7}, {0xB5, 0xB5}, {0x80, 0x80}, {0xBF, 0xBF},
  };
  // Bytes that are not capitals, or that have no lower-case form in the page, must come back
  // unchanged.
  for (const auto& c : cases) {
    EXPECT_EQ(cp.ToLower(c.upper), c.lower) << "byte " << +c.upper;
  }
}

// Lowering must be idempotent: lowering a result a second time changes nothing. Every byte that
// does change, and the byte it becomes, must also count as a word character, so case-folded
// matching never joins or splits words.
TEST(CodePage, LowerCasingIsClosedOverLetters) {
  int changed = 0;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const std::uint8_t lower = cp.ToLower(byte);
    EXPECT_EQ(cp.ToLower(lower), lower) << "byte " << b << " lowers twice";
    if (lower != byte) {
      ++changed;
      EXPECT_TRUE(cp.IsWordChar(byte)) << "byte " << b;
      EXPECT_TRUE(cp.IsWordChar(lower)) << "byte " << b;
    }
  }
  // 26 ASCII capitals, 30 Latin-1 capitals, four in 0x80-0x9F.
  EXPECT_EQ(changed, 60);
}

TEST(CodePage, WordCharacters) {
  const struct {
    std::uint8_t byte;
    bool word;
  } cases[] = {
      {'0', true},   {'9', true},   {'a', true},   {'z', true},   {'A', true},   {'Z', true},
      {'_', false},  {'-', false},  {' ', false},  {'@', false},  {'[', false},  {'`', false},
      {'{', false},  {'/', false},  {':', false},  {0x00, false}, {0x09, false}, {0x7F, false},
      {0x80, false}, {0x81, false}, {0x83, true},  {0x88, false}, {0x8A, true},  {0x8C, true},
      {0x8E, true},  {0x91, false}, {0x98, false}, {0x99, false}, {0x9A, true},  {0x9C, true},
      {0x9E, true},  {0x9F, true},  {0xA0, false}, {0xAA, true},  {0xAB, false}, {0xB2, false},
      {0xB5, true},  {0xB9, false}, {0xBA, true},  {0xBC, false}, {0xBF, false}, {0xC0, true},
      {0xD6, true},  {0xD7, false}, {0xD8, true},  {0xDF, true},  {0xF6, true},  {0xF7, false},
      {0xF8, true},  {0xFF, true},
  };
  // Each listed byte is checked against its expected word-character flag; the underscore and the
  // punctuation bytes are expected to be outside words.
  for (const auto& c : cases) {
    EXPECT_EQ(cp.IsWordChar(c.byte), c.word) << "byte " << +c.byte;
  }
}

TEST(CodePage, StringsRoundTripEveryByte) {
  const std::string bytes = AllBytes();

  // ToUtf16 writes into a buffer that the caller has already sized, one unit per byte. The '?'
  // fill makes any unit it fails to write show up in the comparison.
  std::u16string text(256, u'?');
  cp.ToUtf16(bytes, text.data());
  for (unsigned b = 0; b < 256; ++b)
    EXPECT_EQ(text[b], cp.ToUnicode(static_cast<std::uint8_t>(b))) << "byte " << b;
  // The counter starts at 99 so that the test can see FromUtf16 actually wrote zero into it,
  // rather than leaving it untouched.
  std::size_t dropped = 99;
  EXPECT_EQ(cp.FromUtf16(text, &dropped), bytes);
  EXPECT_EQ(dropped, 0u);

  // The same full-byte round trip, this time through UTF-8 and back.
  const std::string utf8 = cp.ToUtf8(bytes);
  dropped = 99;
  EXPECT_EQ(cp.FromUtf8(utf8, &dropped), bytes);
  EXPECT_EQ(dropped, 0u);
}

TEST(CodePage, ToUtf8) {
  EXPECT_EQ(cp.ToUtf8(""), "");
  EXPECT_EQ(cp.ToUtf8("caf\xE9"), "caf\xC3\xA9");
  EXPECT_EQ(cp.ToUtf8("\x80 \x99"), "\xE2\x82\xAC \xE2\x84\xA2");
  // The length is given explicitly so the embedded NUL is part of the input; it must pass through
  // unchanged as a single zero byte.
  EXPECT_EQ(cp.ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(cp.ToUtf8("\x9D"), "\xC2\x9D");
}

// The dropped count follows two rules: a well-formed character that has no byte counts once,
// however many bytes encode it, while malformed input counts each of its bytes. So the emoji gives
// 1, the overlong NUL 2, the surrogate 3, and the four bytes past U+10FFFF give 4.
TEST(CodePage, FromUtf8DropsWhatHasNoByte) {
  const struct {
    const char* name;
    std::string utf8;
    std::string bytes;
    std::size_t dropped;
  } cases[] = {
      {"plain", "abc", "abc", 0},
      {"euro and e acute", "\xE2\x82\xAC\xC3\xA9", "\x80\xE9", 0},
      {"no byte for A macron", "a\xC4\x80z", "az", 1},
      {"no byte for an emoji", "a\xF0\x9F\x98\x80z", "az", 1},
      {"truncated sequence", "a\xC3", "a", 1},
      {"stray continuation", "\x80x", "x", 1},
      {"overlong NUL", "\xC0\x80", "", 2},
      {"surrogate", "\xED\xA0\x80", "", 3},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "", 4},
      {"invalid lead", "\xFF!", "!", 1},
  };
  for (const auto& c : cases) {
    std::size_t dropped = 99;
    EXPECT_EQ(cp.FromUtf8(c.utf8, &dropped), c.bytes) << c.name;
    EXPECT_EQ(dropped, c.dropped) << c.name;
  }
  // The counter pointer is optional; leaving it out still drops the unmappable character.
  EXPECT_EQ(cp.FromUtf8("x\xC4\x80"), "x");  // without a counter
}

// Counting is per UTF-16 character. A valid surrogate pair counts once, and a lone surrogate
// counts once. With two high surrogates, the first stands alone (1) and the second pairs with the
// low one into an emoji that has no byte (1), for a total of 2.
TEST(CodePage, FromUtf16DropsWhatHasNoByte) {
  const struct {
    const char* name;
    std::u16string text;
    std::string bytes;
    std::size_t dropped;
  } cases[] = {
      {"euro, A macron, y diaeresis, U+0080", u"\u20AC\u0100\u00FF\u0080", "\x80\xFF", 2},
      {"an emoji is one character", u"a\U0001F600z", "az", 1},
      {"lone high surrogate", std::u16string{u'a', 0xD83D, u'z'}, "az", 1},
      {"lone low surrogate at the end", std::u16string{u'a', 0xDE00}, "a", 1},
      {"two high surrogates", std::u16string{0xD83D, 0xD83D, 0xDE00}, "", 2},
  };
  for (const auto& c : cases) {
    std::size_t dropped = 99;
    EXPECT_EQ(cp.FromUtf16(c.text, &dropped), c.bytes) << c.name;
    EXPECT_EQ(dropped, c.dropped) << c.name;
  }
}

}  // namespace
