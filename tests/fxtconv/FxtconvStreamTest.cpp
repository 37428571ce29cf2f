// The stream codec fed in pieces of every size against the whole-stream drivers, and the
// blank-line and NUL scan against its per-byte form.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "FXTConv.h"
#include "FxtStream.h"
#include "FxtTestUtil.h"
#include "TextScan.h"

namespace tessary::fxtconv {
namespace {

// Decodes file as DecodeStream does, the bytes arriving in pieces of the sizes given by next.
template <typename Next>
std::string DecodeInPieces(const std::string& file, Next next) {
  std::string buf;
  std::size_t at = std::min(file.size(), TStreamDecoder::kStartBytes);
  buf.assign(file, 0, at);
  TStreamDecoder decoder;
  const auto bytes = [&] { return reinterpret_cast<std::uint8_t*>(buf.data()); };
  decoder.Start(bytes(), buf.size(), at == file.size());
  std::string text;
  for (;;) {
    const std::size_t body = buf.size() > kTrailerBytes ? buf.size() - kTrailerBytes : 0;
    const std::size_t n = decoder.Decode(bytes(), body);
    text.append(buf, 0, n);
    buf.erase(0, body);
    if (at == file.size()) return text;
    const std::size_t piece = std::min(next(), file.size() - at);
    buf.append(file, at, piece);
    at += piece;
  }
}

std::string EncodeInPieces(const std::string& text, std::mt19937& rng) {
  TStreamEncoder encoder;
  std::string file;
  std::size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    const std::size_t piece =
        first ? std::min<std::size_t>(ChunkSize, text.size()) : 1 + rng() % 70000;
    const std::size_t n = std::min(piece, text.size() - at);
    std::string out(TStreamEncoder::OutputRoom(n), '\0');
    out.resize(encoder.Encode(reinterpret_cast<const std::uint8_t*>(text.data() + at), n,
                              reinterpret_cast<std::uint8_t*>(out.data())));
    file += out;
    at += n;
    first = false;
  }
  return file + std::string(FxtTrailer.begin(), FxtTrailer.end());
}

TEST(StreamCodec, MatchesTheDriversWhereverThePiecesFall) {
  std::mt19937 rng(7);
  // Sizes around the first chunk and the held-back trailer, where detection and the
  // body's end are decided, and a long text with escapes across many pieces.
  std::vector<std::string> texts = {"", "[", "[0001]", "[0001]ab", "[0001]a\xC3\r\n"};
  for (int entries : {1, 300, 330, 5000})
    texts.push_back(test::RandomLabelledText(rng, entries, 120));
  for (std::size_t size : {std::size_t(ChunkSize) - 8, std::size_t(ChunkSize) - 1,
                           std::size_t(ChunkSize), std::size_t(ChunkSize) + 3}) {
    std::string t = test::RandomLabelledText(rng, 400, 120);
    t.resize(size);
    texts.push_back(t);
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    const std::string file = test::Encode(text);
    EXPECT_TRUE(EncodeInPieces(text, rng) == file);
    const std::string expected = test::Decode(file);
    for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(8), std::size_t(4096)})
      EXPECT_TRUE(DecodeInPieces(file, [&] { return piece; }) == expected) << piece;
    EXPECT_TRUE(DecodeInPieces(file, [&] { return 1 + rng() % 100000; }) == expected);
  }
  // Files from other writers: another key and separator, read the same in pieces.
  const std::string other =
      test::EncodeWithSeparator(test::RandomLabelledText(rng, 2000, 80), 0x30, 0x5A);
  EXPECT_TRUE(DecodeInPieces(other, [&] { return 1 + rng() % 5000; }) == test::Decode(other));
  // Each file length around the detection window and the trailer, to the byte.
  const std::string base = test::Encode(test::RandomLabelledText(rng, 400, 200));
  ASSERT_GT(base.size(), TStreamDecoder::kStartBytes + 20);
  for (std::size_t n = ChunkSize - 10; n < TStreamDecoder::kStartBytes + 10; ++n) {
    const std::string file = base.substr(0, n);
    EXPECT_TRUE(DecodeInPieces(file, [] { return std::size_t(3); }) == test::Decode(file)) << n;
  }
}

TEST(TextScan, FindsTheFirstBlankLineAndNulByLine) {
  struct TCase {
    std::string text;
    std::int64_t blank, nul;
  };
  using namespace std::string_literals;
  const std::vector<TCase> cases = {
      {"a\r\nb\rc\nd", 0, 0},    {"\na", 1, 0},      {"a\n\nb", 2, 0},
      {"a\r\rb", 2, 0},          {"a\n\rb", 2, 0},   {"a\r\n\r\nb", 2, 0},
      {"a\r\nb\r\n\n", 3, 0},    {"a\nb\0c"s, 0, 2}, {"\0\n\n"s, 2, 1},
      {"a\rb\r\n\0\n\n"s, 4, 3}, {"a\r\n", 0, 0},    {"", 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(test::Hex(c.text));
    for (bool scalar : {false, true}) {
      TTextScan scan;
      const auto* p = reinterpret_cast<const std::uint8_t*>(c.text.data());
      // One byte at a time, so that the state crosses every boundary.
      for (std::size_t i = 0; i < c.text.size(); ++i)
        scalar ? scan.ScanScalar(p + i, 1) : scan.Scan(p + i, 1);
      EXPECT_EQ(scan.FirstBlankLine(), c.blank);
      EXPECT_EQ(scan.FirstNulLine(), c.nul);
    }
  }
}

// The block path agrees with the per-byte one on long texts with rare breaks, runs and NULs
// at every offset within a block, split anywhere.
TEST(TextScan, BlockFormAgreesWithPerByteForm) {
  std::mt19937 rng(9);
  const char alphabet[] = {'a', 'b', '\r', '\n', '\0', 'x', 'y', 'z', '[', '\xE9'};
  for (int round = 0; round < 400; ++round) {
    std::string text(1 + rng() % 3000, 'a');
    const unsigned density = 1 + rng() % 200;
    for (char& c : text) {
      if (rng() % density == 0)
        c = alphabet[rng() % sizeof alphabet];
      else if (rng() % 40 == 0)
        c = '\n';
    }
    TTextScan fast, slow;
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    slow.ScanScalar(p, text.size());
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t n =
          std::min<std::size_t>(text.size() - at, rng() % 200 == 0 ? 1 : rng() % 1000);
      fast.Scan(p + at, n);
      at += n;
    }
    ASSERT_EQ(fast.FirstBlankLine(), slow.FirstBlankLine()) << round;
    ASSERT_EQ(fast.FirstNulLine(), slow.FirstNulLine()) << round;
  }
}

TEST(TextScan, CountsLineFeedsPastTheBlockEdges) {
  std::string text(70000, 'a');
  std::mt19937 rng(2);
  std::size_t expected = 0;
  for (char& c : text)
    if (rng() % 3 == 0) {
      c = '\n';
      ++expected;
    }
  // More than 255 blocks of sixteen, where per-lane counters must be folded.
  EXPECT_EQ(CountLineFeeds(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
            expected);
  EXPECT_EQ(CountLineFeeds(reinterpret_cast<const std::uint8_t*>(text.data()) + 1, 20),
            std::size_t(std::count(text.begin() + 1, text.begin() + 21, '\n')));
}

}  // namespace
}  // namespace tessary::fxtconv
