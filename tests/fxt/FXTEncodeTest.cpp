// Writing FXT files: line-break runs, escapes, the mask over the first eight bytes, the
// trailer and chunk boundaries.
#include <gtest/gtest.h>

#include <vector>

#include "FxtTestUtil.h"
#include "fxt/io/FXTConv.h"

namespace tessary {
namespace {

using test::Bytes;
using test::Encode;

// The seven trailer bytes that end every file, kept as a string so expected files can be built by
// concatenation.
const std::string kTrailer(FxtTrailer.begin(), FxtTrailer.end());

// Applies the key mask the way the encoder does: KeyMask[i] is added, wrapping modulo 256, to at
// most the first eight bytes, so a four-byte body gets only four masked bytes.
std::string Masked(std::string body) {
  for (std::size_t i = 0; i < 8 && i < body.size(); ++i)
    body[i] = static_cast<char>(body[i] + KeyMask[i]);
  return body;
}

TEST(FxtEncode, ShortAndEdgeTexts) {
  struct Case {
    const char* what;
    std::string text;
    std::string file;
  };
  // NUL joins CR and LF in a break run, so the seventeen-byte text in the sixth case keeps just
  // two 0x01 bytes. A seven-byte text stays unmasked, yet a nine-byte text that encodes to four
  // bytes has all four masked.
  const std::vector<Case> cases = {
      {"empty text: the trailer alone", "", kTrailer},
      {"a single CR LF", "\r\n", Bytes({0x01}) + kTrailer},
      {"seven bytes are stored unmasked", "[ab]xyz", "\x5C\x62\x63\x5E\x79\x7A\x7B" + kTrailer},
      {"longer than seven, shorter once encoded: only produced bytes masked", "[a]\r\n\r\n\r\n",
       Masked(Bytes({0x5C, 0x62, 0x5E, 0x01})) + kTrailer},
      {"a leading break", "\r\n[0001]abc",
       Masked("\x01\x5C\x31\x31\x31\x32\x5E\x62\x63\x64") + kTrailer},
      {"every mix of CR, LF and NUL is one separator",
       std::string("[0001]a\r\r\n\n\0\r\n\0b\n", 17),
       Masked("\x5C\x31\x31\x31\x32\x5E\x62\x01\x63\x01") + kTrailer},
      {"high characters are escaped", "[0001]\xC0\xC3\xFF",
       Masked(std::string("\x5C\x31\x31\x31\x32\x5E") + "\xC4\x81\xC4\x84\xC4\xC0") + kTrailer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(test::Hex(Encode(c.text)), test::Hex(c.file));
  }
}

TEST(FxtEncode, EveryCharacterHasItsStoredForm) {
  std::string text = "[0001]ab";  // what follows lies past the masked first eight bytes
  for (int c = 1; c < 256; ++c) text.push_back(static_cast<char>(c));
  const std::string file = Encode(text);
  // "[0001]ab" stores one byte per character, so the swept characters start at file offset 8.
  std::size_t at = 8;
  for (int c = 1; c < 256; ++c) {
    SCOPED_TRACE(c);
    const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(file.at(i)); };
    if (c == 0x0A || c == 0x0D) {
      EXPECT_EQ(b(at++), 0x01);  // each stands alone here, between other characters
    } else if (c >= 0xC0) {
      EXPECT_EQ(b(at++), EscapeByte);
      // The escape is followed by c - 0x3F: 0xC0 becomes 0x81 and 0xFF becomes 0xC0.
      EXPECT_EQ(b(at++), c - 0x3F);
    } else {
      // Plain characters shift up by one, so 0x01 becomes 0x02 and 0xBF becomes 0xC0. NUL is left
      // out of the sweep because it counts as a break.
      EXPECT_EQ(b(at++), c + 1);
    }
  }
  EXPECT_EQ(file.size(), at + FxtTrailer.size());
}

TEST(FxtEncode, HighCharactersOnlyDoubleInLength) {
  std::string text(3000, '\xE9');
  const std::string file = Encode(text);
  // Each 0xE9 becomes the escape byte plus 0xAA, which doubles the body; the trailer adds seven
  // more bytes.
  ASSERT_EQ(file.size(), 2 * text.size() + 7);
  // The check starts at 8 to skip the four masked pairs.
  for (std::size_t i = 8; i < 2 * text.size(); i += 2) {
    EXPECT_EQ(static_cast<std::uint8_t>(file[i]), EscapeByte);
    EXPECT_EQ(static_cast<std::uint8_t>(file[i + 1]), 0xAA);
  }
}

TEST(FxtEncode, OnlyTheFirstEightBytesOfALongTextAreMasked) {
  const std::string text(ChunkSize * 2 + 100, 'a');
  const std::string file = Encode(text);
  ASSERT_EQ(file.size(), text.size() + 7);
  for (std::size_t i = 0; i < 8; ++i)
    EXPECT_EQ(static_cast<std::uint8_t>(file[i]), static_cast<std::uint8_t>('b' + KeyMask[i]));
  // Every 'a' is stored as 'b', so the first byte that differs is where the trailer begins.
  EXPECT_EQ(file.find_first_not_of('b', 8), text.size());
}

TEST(FxtEncode, BreakRunAcrossAChunkBoundaryIsOneSeparator) {
  // Six label bytes plus ChunkSize - 8 x's put the break run at ChunkSize - 2.
  std::string text = "[0001]" + std::string(ChunkSize - 8, 'x');
  text += "\r\n\r\n\n";  // starts two bytes before the boundary
  text += "[0002]y";
  const std::string file = Encode(text);
  // The five break bytes become one separator, which removes four bytes.
  EXPECT_EQ(file.size(), text.size() - 4 + 7);
  EXPECT_EQ(file.substr(ChunkSize - 2, 3), "\x01\x5C\x31");
}

TEST(FxtEncode, ChunkCallsCarryTheBreakRunAndMaskOnlyTheFirst) {
  TFXTConversion converter;
  TMemoryStream out;
  std::string a = "[0001]ab\r", b = "\n\r\n[0002]cdefgh";
  // The returns of 9 and 15 match the input lengths, though b writes only twelve bytes.
  EXPECT_EQ(converter.EncodeChunk(out, a.data(), static_cast<std::int32_t>(a.size())), 9);
  EXPECT_TRUE(converter.LastWasBreak());
  EXPECT_EQ(converter.EncodeChunk(out, b.data(), static_cast<std::int32_t>(b.size())), 15);
  EXPECT_FALSE(converter.LastWasBreak());
  // Only the first call's first eight output bytes are masked. The LF and CR LF that open b are
  // swallowed into a's run.
  EXPECT_EQ(test::ToString(out), Masked("\x5C\x31\x31\x31\x32\x5E\x62\x63\x01") +
                                     "\x5C\x31\x31\x31\x33\x5E\x64\x65" + "\x66\x67\x68\x69");
  // A new text at position 0 forgets the run that the last one ended in.
  std::string c = "\r\n";
  converter.EncodeChunk(out, c.data(), 2);
  EXPECT_TRUE(converter.LastWasBreak());
  TMemoryStream fresh;
  std::string d = "\nx";
  converter.EncodeChunk(fresh, d.data(), 2);
  // After the reset, the leading LF still yields its own separator.
  EXPECT_EQ(test::ToString(fresh), "\x01\x79");
}

TEST(FxtEncode, ResultIsPositionedAtItsEndAndRepeatable) {
  TMemoryStream source;
  test::Fill(source, "[0001]same text\r\n");
  auto first = ConvertToFxt(source);
  auto second = ConvertToFxt(source);
  // The result is left at its end, not rewound.
  EXPECT_EQ(first->Position(), first->Size());
  EXPECT_EQ(test::ToString(*first), test::ToString(*second));
}

}  // namespace
}  // namespace tessary
