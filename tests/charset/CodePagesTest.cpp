// Properties every code page table must have, and the letters its users rely on.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fxt/charset/CodePages.h"

namespace {

using tessary::charset::TCodePage;

std::string AllBytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

TEST(CodePages, EveryByteOfEveryTableComesBackUnchanged) {
  const std::string bytes = AllBytes();
  for (const TCodePage* page : TCodePage::All()) {
    SCOPED_TRACE("code page " + std::to_string(page->Number()));
    std::set<char32_t> seen;
    for (int b = 0; b < 256; ++b) {
      const char32_t c = page->ToUnicode(static_cast<std::uint8_t>(b));
      EXPECT_TRUE(seen.insert(c).second) << "byte " << b;
      EXPECT_EQ(page->FromUnicode(c), b) << "byte " << b;
    }
    std::size_t dropped = 99;
    EXPECT_EQ(page->FromUtf8(page->ToUtf8(bytes), &dropped), bytes);
    EXPECT_EQ(dropped, 0u);
    std::u16string text(256, u'?');
    page->ToUtf16(bytes, text.data());
    EXPECT_EQ(page->FromUtf16(text, &dropped), bytes);
    EXPECT_EQ(dropped, 0u);
  }
}

TEST(CodePages, LowerCaseStaysAmongTheLetters) {
  for (const TCodePage* page : TCodePage::All()) {
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<std::uint8_t>(b);
      const std::uint8_t lower = page->ToLower(byte);
      EXPECT_EQ(page->ToLower(lower), lower) << page->Number() << ": byte " << b;
      if (lower != byte) {
        EXPECT_TRUE(page->IsWordChar(byte)) << page->Number() << ": byte " << b;
        EXPECT_TRUE(page->IsWordChar(lower)) << page->Number() << ": byte " << b;
      }
    }
    EXPECT_EQ(page->ToLower('Q'), 'q');
    EXPECT_EQ(page->ToLower('q'), 'q');
  }
}

TEST(CodePages, TheLettersOfEachLanguage) {
  const struct {
    int number;
    std::uint8_t byte;
    char32_t unicode;
    std::uint8_t lower;
    bool word;
  } cases[] = {
      // Polish, Czech: L with stroke, S acute, Z dot, A ogonek, the caron is an accent only.
      {1250, 0xA3, U'Ł', 0xB3, true},
      {1250, 0xB3, U'ł', 0xB3, true},
      {1250, 0x8C, U'Ś', 0x9C, true},
      {1250, 0xAF, U'Ż', 0xBF, true},
      {1250, 0xA5, U'Ą', 0xB9, true},
      {1250, 0xA1, U'ˇ', 0xA1, false},
      // Russian, Ukrainian, Serbian.
      {1251, 0xC0, U'А', 0xE0, true},
      {1251, 0xDF, U'Я', 0xFF, true},
      {1251, 0xA8, U'Ё', 0xB8, true},
      {1251, 0xAA, U'Є', 0xBA, true},
      {1251, 0x80, U'Ђ', 0x90, true},
      {1251, 0xB9, U'№', 0xB9, false},
      // Greek: final sigma has no capital of its own.
      {1253, 0xD3, U'Σ', 0xF3, true},
      {1253, 0xF2, U'ς', 0xF2, true},
      {1253, 0xA2, U'Ά', 0xDC, true},
      // Turkish: the dotted capital I lowers to two characters, so it stays.
      {1254, 0xDD, U'İ', 0xDD, true},
      {1254, 0xD0, U'Ğ', 0xF0, true},
      // Hebrew and Arabic: points, harakat and the tatweel belong to their word.
      {1255, 0xE0, U'א', 0xE0, true},
      {1255, 0xC0, 0x05B0, 0xC0, true},
      {1255, 0xCA, 0x05BA, 0xCA, true},
      {1256, 0xC7, U'ا', 0xC7, true},
      {1256, 0xDC, 0x0640, 0xDC, true},
      {1256, 0xA1, U'،', 0xA1, false},
      // Baltic, Vietnamese (with its combining tone marks), Thai.
      {1257, 0xC0, U'Ą', 0xE0, true},
      {1257, 0xDE, U'Ž', 0xFE, true},
      {1258, 0xD5, U'Ơ', 0xF5, true},
      {1258, 0xEC, 0x0301, 0xEC, true},
      {874, 0xA1, U'ก', 0xA1, true},
      {874, 0xF1, U'๑', 0xF1, true},
      {874, 0xD1, 0x0E31, 0xD1, true},
      {874, 0xDB, 0xF8C1, 0xDB, false},
      // Windows-1252 keeps its spacing circumflex out of words.
      {1252, 0x88, U'ˆ', 0x88, false},
  };
  for (const auto& c : cases) {
    const TCodePage* page = TCodePage::Find(c.number);
    ASSERT_NE(page, nullptr) << c.number;
    SCOPED_TRACE(testing::Message() << c.number << ": byte 0x" << std::hex << +c.byte);
    EXPECT_EQ(page->ToUnicode(c.byte), c.unicode);
    EXPECT_EQ(page->ToLower(c.byte), c.lower);
    EXPECT_EQ(page->IsWordChar(c.byte), c.word);
  }
}

TEST(CodePages, FoundByNumberAndName) {
  EXPECT_EQ(TCodePage::Default().Number(), 1252);
  EXPECT_EQ(TCodePage::All().front()->Number(), 874);
  EXPECT_EQ(TCodePage::All().back()->Number(), 1258);
  for (const char* name : {"1250", "cp1250", "CP1250", "windows-1250", "Windows-1250"}) {
    ASSERT_NE(TCodePage::FindByName(name), nullptr) << name;
    EXPECT_EQ(TCodePage::FindByName(name)->Number(), 1250) << name;
  }
  EXPECT_EQ(TCodePage::FindByName("windows-874")->Number(), 874);
  for (const char* name :
       {"", "cp", "125", "01250", "1250x", " 1250", "1259", "437", "65001", "utf-8", "latin2"})
    EXPECT_EQ(TCodePage::FindByName(name), nullptr) << '"' << name << '"';
  EXPECT_EQ(TCodePage::Find(1251), TCodePage::FindByName("1251"));
}

TEST(CodePages, TextWithoutAByteIsCounted) {
  const TCodePage& polish = *TCodePage::Find(1250);
  const TCodePage& russian = *TCodePage::Find(1251);
  std::size_t dropped = 99;
  // "Łódź" fits 1250 but not 1251; the Cyrillic the other way round.
  EXPECT_EQ(polish.FromUtf8("\xC5\x81\xC3\xB3\x64\xC5\xBA", &dropped), "\xA3\xF3\x64\x9F");
  EXPECT_EQ(dropped, 0u);
  EXPECT_EQ(russian.FromUtf8("\xC5\x81\xC3\xB3\x64\xC5\xBA", &dropped), "d");
  EXPECT_EQ(dropped, 3u);
  EXPECT_EQ(russian.FromUtf16(u"Мир \U0001F600", &dropped), "\xCC\xE8\xF0 ");
  EXPECT_EQ(dropped, 1u);
  EXPECT_EQ(russian.ToUtf8("\xCC\xE8\xF0"), "\xD0\x9C\xD0\xB8\xD1\x80");
}

TEST(CodePages, ACharacterWithoutAByteIsWrittenAsItsEquivalentSequence) {
  // What an input method gives (precomposed, NFC) against what the code page holds: the
  // Vietnamese vowel with its tone mark as a combining byte, a Hebrew presentation form as its
  // letter and points.
  const struct {
    int page;
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {1258, u"Vi\u1EC7t", "Vi\xEA\xF2t"},  // ệ: ê + dot below
      {1258, u"\u1EEF", "\xFD\xDE"},        // ữ: ư + tilde
      {1258, u"\u1E4C", "O\xDE\xEC"},       // Ṍ: tilde before acute, as in its NFD
      {1258, u"\u00E9", "\xE9"},            // é has a byte of its own
      {1255, u"\uFB2C", "\xF9\xCC\xD1"},    // shin with dagesh and shin dot
      {1252, u"\u212B", "\xC5"},            // the angstrom sign is Å
  };
  for (const auto& c : cases) {
    const TCodePage& page = *TCodePage::Find(c.page);
    std::size_t dropped = 99;
    EXPECT_EQ(page.FromUtf16(c.text, &dropped), c.bytes) << c.page;
    EXPECT_EQ(dropped, 0u);
  }
  // Only where the page has the marks: 1252 has no combining tone marks.
  std::size_t dropped = 0;
  char32_t first = 0;
  EXPECT_EQ(TCodePage::Find(1252)->FromUtf16(u"Vi\u1EC7t", &dropped, &first), "Vit");
  EXPECT_EQ(dropped, 1u);
  EXPECT_EQ(first, U'\u1EC7');
  EXPECT_EQ(TCodePage::Find(1258)->FromUtf8("Vi\xE1\xBB\x87t \xE1\xBB\xAF"),
            "Vi\xEA\xF2t \xFD\xDE");
}

TEST(CodePages, TheFirstCharacterDroppedIsNamed) {
  const TCodePage& western = *TCodePage::Find(1252);
  const struct {
    std::u16string text;
    std::size_t dropped;
    char32_t first;
  } cases[] = {
      {u"\u0141\u00F3d\u017A\u0107", 3, U'\u0141'},               // Ł, ź and ć; ó is in 1252
      {u"a\U0001F600\u0141", 2, U'\U0001F600'},                   // a pair is one character
      {std::u16string{u'a', char16_t(0xD800), u'b'}, 1, 0xD800},  // half a pair
      {u"plain", 0, 0},
  };
  for (const auto& c : cases) {
    std::size_t dropped = 99;
    char32_t first = 99;
    western.FromUtf16(c.text, &dropped, &first);
    EXPECT_EQ(dropped, c.dropped);
    EXPECT_EQ(first, c.first);
  }
  std::size_t dropped = 0;
  char32_t first = 0;
  EXPECT_EQ(western.FromUtf8("a\xFF\xC5\x81", &dropped, &first), "a");
  EXPECT_EQ(dropped, 2u);
  EXPECT_EQ(first, U'\uFFFD');  // malformed UTF-8 comes first
}

}  // namespace
