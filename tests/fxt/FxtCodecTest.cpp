// The push decoder and encoder: whatever the pieces their input arrives in, the same bytes as
// the chunk adapter TFXTConversion (decoding) and the stream driver ConvertToFxt; and
// ConvertFromFxt, which decodes through the push decoder, against the chunk adapter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "FxtTestUtil.h"
#include "fxt/codec/FxtCodec.h"
#include "fxt/io/FXTConv.h"

namespace tessary {
namespace {

using test::Bytes;
using test::Encode;
using test::Hex;

// Piece sizes that fall on and around the edges that matter: the mask's eight bytes, the
// trailer's seven, and the chunk the separator is detected from.
const std::vector<std::size_t> kPieceSizes = {1, 7, 8, 32767, 32768, 32769, 1u << 20};

constexpr std::size_t kApart = SIZE_MAX;

// Feeds input through codec.Update in pieces of the sizes given (repeated in turn), each into
// a fresh buffer of exactly the bound, then Finish. With inAt other than kApart, each piece is
// copied into the output buffer that many bytes after its start and decoded there.
template <class Codec>
std::string Push(Codec& codec, const std::string& input, const std::vector<std::size_t>& pieces,
                 std::size_t inAt = kApart) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t k = 0; at < input.size(); ++k) {
    const std::size_t n = std::min(pieces[k % pieces.size()], input.size() - at);
    std::vector<char> buffer(Codec::UpdateBound(n));
    const char* in = input.data() + at;
    if (inAt != kApart) {
      std::memcpy(buffer.data() + inAt, in, n);
      in = buffer.data() + inAt;
    }
    const std::size_t produced = codec.Update(in, n, buffer.data());
    EXPECT_LE(produced, buffer.size());
    out.append(buffer.data(), produced);
    at += n;
  }
  std::vector<char> last(Codec::FinishBound());
  out.append(last.data(), codec.Finish(last.data()));
  return out;
}

std::string RandomBytes(std::mt19937& rng, std::size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// A text whose encoded form puts a tag on the given file offsets, as the decoder tests build.
std::string HighCharactersEvery(std::size_t step, std::size_t total) {
  std::string text = "[0001]";
  while (text.size() < total) text.push_back(text.size() % step == 0 ? '\xC3' : 'a');
  return text + "\r\n";
}

struct FileCase {
  std::string what;
  std::string file;
};

std::vector<FileCase> DecoderFiles() {
  std::mt19937 rng(21);
  std::vector<FileCase> cases = {
      {"empty", ""},
      {"one byte", "x"},
      {"seven bytes: all trailer", RandomBytes(rng, 7)},
      {"eight bytes: one body byte", RandomBytes(rng, 8)},
      {"short own file", Encode("[0001]abc\r\n[0002]\xE9\xC3\r\n")},
      {"tag as the last body byte", Encode("[0001]ab\xC3")},
      {"re-keyed and stored under 0",
       test::EncodeWithSeparator("[abcd]xyz\r\n[efgh]q\r\n", 0, 0x9D)},
      {"stored under 0xFF",
       test::EncodeWithSeparator(test::RandomLabelledText(rng, 400, 60), 0xFF, 0x11)},
      {"random bytes over several chunks", RandomBytes(rng, 100000)},
      {"high characters across chunk edges",
       test::EncodeWithKey(HighCharactersEvery(7, 90000), 0xA7)},
      {"long labelled text", Encode(test::RandomLabelledText(rng, 3000, 80))},
  };
  // Around the detection window: a file of ChunkSize + 6 bytes or more is detected from its
  // whole first chunk, a shorter one without its final six bytes.
  for (std::size_t size = ChunkSize - 2; size <= ChunkSize + 9; ++size) {
    std::string text = "[0001]";
    while (text.size() < size - 7 - 1) text.push_back(static_cast<char>('a' + text.size() % 26));
    text += "\n";
    cases.push_back({"own file of " + std::to_string(size) + " bytes", Encode(text)});
  }
  // An own file cut short at each length around the window: its last bytes are body, not
  // the trailer, which detection must not count on.
  const std::string longer = Encode(test::RandomLabelledText(rng, 800, 200));
  for (std::size_t size = ChunkSize - 10; size < ChunkSize + FxtTrailerSize + 10; ++size)
    cases.push_back({"own file cut to " + std::to_string(size) + " bytes", longer.substr(0, size)});
  // A lookalike separator: 0x69 ("h" stored) is always followed by a stored tag, and in the
  // longer file a second candidate comes into the first chunk only near its end.
  std::string look = "[0001]";
  for (int i = 0; i < 3000; ++i) look += "h\xC3xx";
  cases.push_back({"lookalike separator", Encode(look)});
  std::string lateCandidate(ChunkSize + 3, 'a');
  lateCandidate[0] = '[';
  lateCandidate[ChunkSize - 3] = '\x10';
  lateCandidate[ChunkSize - 2] = '\x6B';
  cases.push_back({"candidate at the window's end", Encode(lateCandidate + "\r\n")});
  return cases;
}

TEST(FxtDecoder, SameTextAsTheDriverInAnyPieces) {
  std::mt19937 rng(3);
  for (const FileCase& c : DecoderFiles()) {
    SCOPED_TRACE(c.what);
    const std::string expected = test::DecodeInChunks(c.file, ChunkSize);
    TFxtDecoder decoder;
    for (std::size_t piece : kPieceSizes) {
      SCOPED_TRACE(piece);
      const std::string text = Push(decoder, c.file, {piece});
      ASSERT_EQ(text.size(), expected.size());
      EXPECT_TRUE(text == expected) << Hex(text) << "\n" << Hex(expected);
    }
    std::vector<std::size_t> varying;
    for (int i = 0; i < 64; ++i) varying.push_back(i % 3 ? 1 + rng() % 20 : 1 + rng() % 50000);
    EXPECT_EQ(Push(decoder, c.file, varying), expected);
    for (std::size_t inAt : {std::size_t{0}, std::size_t{3}, FxtTrailerSize}) {
      SCOPED_TRACE(inAt);
      EXPECT_EQ(Push(decoder, c.file, {7, 1}, inAt), expected);
      EXPECT_EQ(Push(decoder, c.file, {32769}, inAt), expected);
      EXPECT_EQ(Push(decoder, c.file, {3, 1000}, inAt), expected);
    }
  }
}

// A stream that hands out at most limit bytes a read, as a file or pipe may.
class TTrickleStream : public TMemoryStream {
 public:
  explicit TTrickleStream(std::int64_t limit) : limit_(limit) {}
  std::int64_t Read(void* buffer, std::int64_t count) override {
    return TMemoryStream::Read(buffer, std::min(count, limit_));
  }

 private:
  std::int64_t limit_;
};

TEST(FxtDecoder, ConvertFromFxtGivesTheChunkAdaptersText) {
  for (const FileCase& c : DecoderFiles()) {
    SCOPED_TRACE(c.what);
    const std::string expected = test::DecodeInChunks(c.file, ChunkSize);
    for (std::int64_t limit :
         {std::int64_t{1} << 40, std::int64_t{ChunkSize} - 1, std::int64_t{5}}) {
      SCOPED_TRACE(limit);
      TTrickleStream source(limit);
      test::Fill(source, c.file);
      source.SetPosition(1234);  // the driver starts from the first byte wherever the stream is
      const auto text = ConvertFromFxt(source);
      EXPECT_EQ(text->Position(), 0);
      // One block of the body's size, never grown.
      EXPECT_EQ(text->Capacity(),
                std::max<std::int64_t>(static_cast<std::int64_t>(c.file.size()) - 7, 0));
      EXPECT_TRUE(test::ToString(*text) == expected);
    }
  }
}

TEST(FxtDecoder, FindsTheSeparatorAndKeyTheDriverFinds) {
  for (const FileCase& c : DecoderFiles()) {
    if (c.file.empty()) continue;
    SCOPED_TRACE(c.what);
    TMemoryStream source;
    test::Fill(source, c.file);
    TFXTConversion converter;
    std::vector<char> buffer(ChunkSize);
    converter.DecodeChunk(source, buffer.data(), ChunkSize);

    TFxtDecoder decoder;
    std::vector<char> out(TFxtDecoder::UpdateBound(c.file.size()));
    std::string text(out.data(), decoder.Update(c.file.data(), c.file.size(), out.data()));
    if (!decoder.Started()) {
      // A file shorter than the window is only known to be whole at its end.
      EXPECT_LT(c.file.size(), static_cast<std::size_t>(ChunkSize) + 6);
    } else {
      EXPECT_EQ(decoder.Separator(), converter.Separator());
      EXPECT_EQ(decoder.Key(), converter.Key());
    }
    // End completes the text as Finish would and keeps what was learnt for the caller.
    std::vector<char> last(TFxtDecoder::FinishBound());
    text.append(last.data(), decoder.End(last.data()));
    EXPECT_TRUE(decoder.Started());
    EXPECT_EQ(decoder.Separator(), converter.Separator());
    EXPECT_EQ(decoder.Key(), converter.Key());
    EXPECT_EQ(decoder.BytesIn(), c.file.size());
    EXPECT_TRUE(text == test::DecodeInChunks(c.file, ChunkSize));
  }
}

TEST(FxtDecoder, EmptyPiecesAndReuseAfterFinish) {
  const std::string a = Encode("[0001]first\r\n");
  const std::string b = test::EncodeWithSeparator("[0002]second\r\n[0003]third", 0x40, 0x21);
  TFxtDecoder decoder;
  std::vector<char> out(TFxtDecoder::UpdateBound(64));
  EXPECT_EQ(decoder.Update(a.data(), 0, out.data()), 0u);
  EXPECT_EQ(Push(decoder, a, {3}), "[0001]first\n");
  // A file left unfinished is dropped by Reset; Finish leaves the decoder ready as well.
  decoder.Update(a.data(), 20, out.data());
  decoder.Reset();
  EXPECT_EQ(decoder.BytesIn(), 0u);
  EXPECT_EQ(Push(decoder, b, {5}), "[0002]second\n[0003]third");
  EXPECT_EQ(decoder.Separator(), 1) << "Finish starts afresh";
  EXPECT_EQ(Push(decoder, "", {1}), "");
}

// ---------------------------------------------------------------------------------------------

std::vector<FileCase> EncoderTexts() {
  std::mt19937 rng(22);
  std::string allHigh;
  for (int i = 0; i < 70000; ++i) allHigh.push_back(static_cast<char>(0xC0 + i % 64));
  // Text past the first chunk whose first chunk encodes to fewer than eight bytes: only the
  // bytes the first chunk produced are masked.
  const std::string breaksFirst = "[a" + std::string(ChunkSize - 2, '\n') + "[0001]abcdef\r\n";
  const std::string breaksToTheEdge = "[ab" + std::string(ChunkSize - 4, '\r') + "xyz[0002]\r\n";
  std::vector<FileCase> cases = {
      {"empty", ""},
      {"one CR LF", "\r\n"},
      {"seven bytes", "[ab]xyz"},
      {"eight bytes", "[ab]wxyz"},
      {"long, encodes short", "[a]\r\n\r\n\r\n"},
      {"seven then a break run", "[0001]a" + std::string(40, '\0')},
      {"high characters only", allHigh},
      {"first chunk encodes to fewer than eight bytes", breaksFirst},
      {"break run up to the chunk's end", breaksToTheEdge},
      {"labelled text over several chunks", test::RandomLabelledText(rng, 3000, 80)},
      {"random bytes", RandomBytes(rng, 100000)},
  };
  for (std::size_t size : {32767u, 32768u, 32769u}) {
    std::string text = test::RandomLabelledText(rng, 600, 60);
    text.resize(size, '\xE9');
    cases.push_back({"text of " + std::to_string(size) + " bytes", text});
  }
  return cases;
}

TEST(FxtEncoder, SameBytesAsTheDriverInAnyPieces) {
  std::mt19937 rng(4);
  for (const FileCase& c : EncoderTexts()) {
    SCOPED_TRACE(c.what);
    const std::string expected = Encode(c.file);
    TFxtEncoder encoder;
    for (std::size_t piece : kPieceSizes) {
      SCOPED_TRACE(piece);
      const std::string file = Push(encoder, c.file, {piece});
      ASSERT_EQ(file.size(), expected.size());
      EXPECT_TRUE(file == expected) << Hex(file) << "\n" << Hex(expected);
    }
    std::vector<std::size_t> varying;
    for (int i = 0; i < 64; ++i) varying.push_back(i % 3 ? 1 + rng() % 20 : 1 + rng() % 50000);
    EXPECT_EQ(Push(encoder, c.file, varying), expected);
  }
}

TEST(FxtEncoder, MaskedBytesAreTheFirstEightOfTheFirstChunksOutput) {
  // The same facts the byte comparison rests on, spelled out for the edge cases: unmasked up
  // to seven text bytes, and a break run that swallows the first chunk's end.
  TFxtEncoder encoder;
  EXPECT_EQ(Push(encoder, "[ab]xyz", {1}), Bytes({0x5C, 0x62, 0x63, 0x5E, 0x79, 0x7A, 0x7B}) +
                                               std::string(FxtTrailer.begin(), FxtTrailer.end()));
  const std::string text = "[a" + std::string(ChunkSize, '\n') + "bcdefgh";
  const std::string file = Push(encoder, text, {ChunkSize + 1u});
  const std::string body = Bytes({0x5C, 0x62, 0x01, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69});
  ASSERT_EQ(file.size(), body.size() + FxtTrailer.size());
  for (std::size_t i = 0; i < body.size(); ++i) {
    const auto expected = static_cast<std::uint8_t>(body[i] + (i < 3 ? KeyMask[i] : 0));
    EXPECT_EQ(static_cast<std::uint8_t>(file[i]), expected) << i;
  }
}

TEST(FxtCodec, RoundTripThroughBothPushObjects) {
  std::mt19937 rng(9);
  for (int round = 0; round < 20; ++round) {
    const std::string text = test::RandomLabelledText(rng, 1 + rng() % 2000, 100);
    TFxtEncoder encoder;
    TFxtDecoder decoder;
    const std::string file = Push(encoder, text, {1 + rng() % 40000});
    EXPECT_EQ(Push(decoder, file, {1 + rng() % 40000}), test::Collapse(text)) << round;
  }
}

}  // namespace
}  // namespace tessary
