// The streaming UTF-8 reader: pieces cut anywhere, faults with their lines.
#include "fxt/charset/Utf8ToCodePage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tessary::charset::TCodePage;
using tessary::charset::TUtf8ToCodePage;
using TKind = TUtf8ToCodePage::TFault::TKind;

// Feeds text in pieces of the given sizes (the rest as one piece) and collects the bytes.
std::string Convert(TUtf8ToCodePage& reader, const std::string& text,
                    const std::vector<std::size_t>& cuts = {}) {
  std::string out;
  std::size_t at = 0;
  auto feed = [&](std::size_t n) {
    // The reader may write one byte more than the piece it is given: a Vietnamese letter whose
    // last UTF-8 byte arrives alone comes out as a base letter and a tone mark, so a one-byte
    // piece yields two bytes.
    std::vector<std::uint8_t> buffer(n + 1);
    const std::size_t m =
        reader.Add(reinterpret_cast<const std::uint8_t*>(text.data()) + at, n, buffer.data());
    EXPECT_LE(m, n + 1);
    out.append(reinterpret_cast<const char*>(buffer.data()), m);
    at += n;
  };
  // Cuts are clamped to what is left, so a long cut list never reads past the text; pieces may be
  // empty (n is 0), and Add must accept them.
  for (std::size_t cut : cuts) feed(std::min(cut, text.size() - at));
  feed(text.size() - at);
  // End is called after the last piece so that a sequence still open is reported as a fault, as
  // the "text ends inside a sequence" case expects.
  reader.End();
  return out;
}

const TCodePage& Page(int number) {
  return *TCodePage::Find(number);
}

TEST(Utf8ToCodePage, ASequenceCutAnywhereComesOutWhole) {
  // Two- and three-byte sequences, ASCII and line breaks.
  const std::string text = "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87\r\n\xE2\x82\xAC g\xC4\x99\xC5\x9B";
  // Each two-byte Polish letter becomes one byte, and the three-byte euro sign becomes 0x80.
  const std::string bytes = "Za\xBF\xF3\xB3\xE6\r\n\x80 g\xEA\x9C";
  for (std::size_t first = 0; first <= text.size(); ++first) {
    // Every pair of cut points, zero included, splits the text into three pieces in every possible
    // way, so each multibyte sequence is cut at each of its inner positions.
    for (std::size_t second = 0; second <= text.size() - first; ++second) {
      TUtf8ToCodePage reader(Page(1250));
      EXPECT_EQ(Convert(reader, text, {first, second}), bytes) << first << ", " << second;
      EXPECT_FALSE(reader.Fault()) << first << ", " << second;
    }
  }
  // One byte at a time.
  TUtf8ToCodePage reader(Page(1250));
  EXPECT_EQ(Convert(reader, text, std::vector<std::size_t>(text.size(), 1)), bytes);
  EXPECT_FALSE(reader.Fault());
}

TEST(Utf8ToCodePage, FaultsNameTheirLine) {
  const struct {
    const char* name;
    int codePage;
    std::string text;
    std::string before;
    TKind kind;
    char32_t character;
    std::int64_t line;
  } cases[] = {
      {"CJK on line 3 after LF", 1250, "a\nb\n\xE4\xB8\xAD", "a\nb\n", TKind::kNoByte, 0x4E2D, 3},
      {"CR LF is one break", 1250, "a\r\nb\r\n\xE4\xB8\xAD", "a\r\nb\r\n", TKind::kNoByte, 0x4E2D,
       3},
      {"CR alone is a break", 1250, "a\rb\r\rx\xD0\x96", "a\rb\r\rx", TKind::kNoByte, 0x0416, 4},
      {"Polish in Cyrillic", 1251, "\xD0\x96 \xC5\x81", "\xC6 ", TKind::kNoByte, 0x0141, 1},
      {"an emoji", 1252, "ok\n\xF0\x9F\x98\x80", "ok\n", TKind::kNoByte, 0x1F600, 2},
      {"a byte order mark not at the start", 1252, "a\xEF\xBB\xBF", "a", TKind::kNoByte, 0xFEFF, 1},
      {"Latin-1 bytes", 1252, "caf\xE9\n", "caf", TKind::kMalformed, 0, 1},
      {"stray continuation", 1252, "\n\n\x80", "\n\n", TKind::kMalformed, 0, 3},
      {"overlong", 1252, "x\xC0\xAF", "x", TKind::kMalformed, 0, 1},
      {"surrogate", 1252, "x\xED\xA0\x80", "x", TKind::kMalformed, 0, 1},
      {"text ends inside a sequence", 1252, "x\n\xE2\x82", "x\n", TKind::kMalformed, 0, 2},
      {"sequence broken by ASCII", 1252, "\xE2\x82x", "", TKind::kMalformed, 0, 1},
  };
  for (const auto& c : cases) {
    // Cutting at every position splits the faulting sequence too; the fault and its line must not
    // depend on where the piece ended.
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
      SCOPED_TRACE(testing::Message() << c.name << ", cut at " << cut);
      TUtf8ToCodePage reader(Page(c.codePage));
      // Output stops just before the faulting character: everything before it is kept and nothing
      // after it is written.
      EXPECT_EQ(Convert(reader, c.text, {cut}), c.before);
      ASSERT_TRUE(reader.Fault());
      EXPECT_EQ(reader.Fault()->kind, c.kind);
      // Only a kNoByte fault names a character; for malformed input the table holds 0, which is
      // not compared.
      if (c.kind == TKind::kNoByte) {
        EXPECT_EQ(reader.Fault()->character, c.character);
      }
      EXPECT_EQ(reader.Fault()->line, c.line);
    }
  }
}

TEST(Utf8ToCodePage, NothingFollowsAFault) {
  TUtf8ToCodePage reader(Page(1251));
  std::uint8_t out[16];
  // Cyrillic 1251 has no byte for Ł, so only "ab" comes out and "cd" in the same piece is dropped.
  EXPECT_EQ(reader.Add(reinterpret_cast<const std::uint8_t*>("ab\xC5\x81"
                                                             "cd"),
                       6, out),
            2u);
  // Once a fault is set, later pieces produce nothing at all.
  EXPECT_EQ(reader.Add(reinterpret_cast<const std::uint8_t*>("ef"), 2, out), 0u);
  reader.End();
  ASSERT_TRUE(reader.Fault());
  EXPECT_EQ(reader.Fault()->character, 0x0141u);
}

TEST(Utf8ToCodePage, AByteOrderMarkAtTheStartIsSkipped) {
  // Cuts from 0 to 4 split the byte order mark at each place and just after it; it is skipped
  // wherever the pieces end.
  for (std::size_t cut = 0; cut <= 4; ++cut) {
    TUtf8ToCodePage reader(Page(1251));
    EXPECT_EQ(Convert(reader, "\xEF\xBB\xBF\xD0\xAF", {cut}), "\xDF") << cut;
    EXPECT_FALSE(reader.Fault()) << cut;
  }
  // Empty input gives no bytes and no fault.
  TUtf8ToCodePage empty(Page(1252));
  EXPECT_EQ(Convert(empty, ""), "");
  EXPECT_FALSE(empty.Fault());
}

TEST(Utf8ToCodePage, ACharacterWithoutAByteComesOutAsItsEquivalentSequence) {
  // "Việt Nam" and "chữ" as an input method writes them, cut inside each three-byte letter.
  const std::string text = "Vi\xE1\xBB\x87t ch\xE1\xBB\xAF";
  // Cuts run from 1 to size minus 1, so both pieces hold at least one byte.
  for (std::size_t cut = 1; cut < text.size(); ++cut) {
    TUtf8ToCodePage reader(Page(1258));
    EXPECT_EQ(Convert(reader, text, {cut}), "Vi\xEA\xF2t ch\xFD\xDE") << "cut at " << cut;
    EXPECT_FALSE(reader.Fault());
  }
  // 1252 has no combining tone mark: the same letter stops the reader.
  TUtf8ToCodePage western(Page(1252));
  // The reader stops at ệ, so only "Vi" comes out and the rest is lost.
  EXPECT_EQ(Convert(western, text), "Vi");
  ASSERT_TRUE(western.Fault());
  EXPECT_EQ(western.Fault()->kind, TKind::kNoByte);
  EXPECT_EQ(western.Fault()->character, U'\u1EC7');
}

}  // namespace
