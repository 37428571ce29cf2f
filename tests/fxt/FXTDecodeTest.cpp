// Reading FXT files: separator detection, key and mask, escapes, the trailer, read errors
// and the independence of the text from the chunking.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "FxtTestUtil.h"
#include "fxt/io/FXTConv.h"

namespace tessary {
namespace {

using test::Bytes;
using test::Collapse;
using test::Decode;
using test::DecodeInChunks;
using test::Encode;
using test::EncodeWithKey;
using test::EncodeWithSeparator;

const std::string kWorkedText = Bytes({0x5B, 0x41, 0x42, 0x43, 0x44, 0x5D, 0x48, 0x69, 0x0D, 0x0A,
                                       0x5B, 0x45, 0x46, 0x47, 0x48, 0x5D, 0xE9, 0x0D, 0x0A});
const std::string kWorkedBody = Bytes({0x5C, 0x42, 0x43, 0x44, 0x45, 0x5E, 0x49, 0x6A, 0x01, 0x5C,
                                       0x46, 0x47, 0x48, 0x49, 0x5E, 0xC4, 0xAA, 0x01});
const std::string kTrailer(FxtTrailer.begin(), FxtTrailer.end());

// A body stored under separator 1 with key 0 (so no mask to remove) plus the trailer.
std::string FileFromBody(const std::string& body) {
  return body + kTrailer;
}

TEST(FxtFormat, WorkedExampleEncodesAndReadsBack) {
  std::string file = kWorkedBody;
  for (int i = 0; i < 8; ++i) file[i] = static_cast<char>(file[i] + KeyMask[i]);
  file += kTrailer;
  ASSERT_EQ(file.size(), 25u);
  EXPECT_EQ(Encode(kWorkedText), file);
  const std::string expected = Bytes({0x5B, 0x41, 0x42, 0x43, 0x44, 0x5D, 0x48, 0x69, 0x0A, 0x5B,
                                      0x45, 0x46, 0x47, 0x48, 0x5D, 0xE9, 0x0A});
  EXPECT_EQ(Decode(file), expected);
  for (int key : {0x00, 0x01, 0x80, 0xA5, 0xFF}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(Decode(EncodeWithKey(kWorkedText, static_cast<std::uint8_t>(key))), expected);
  }
}

TEST(FxtFormat, KeyMaskFollowsFromTheBuildKey) {
  static_assert(KeyMask[0] == EncoderKey);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(KeyMask[i], static_cast<std::uint8_t>(EncoderKey << i));
}

TEST(FxtDecode, FilesOfSevenBytesOrFewerHoldAnEmptyText) {
  std::mt19937 rng(7);
  for (int size = 0; size <= 7; ++size) {
    std::string file;
    for (int i = 0; i < size; ++i) file.push_back(static_cast<char>(rng()));
    EXPECT_EQ(Decode(file), "") << size;
  }
  EXPECT_EQ(Decode(kTrailer), "");
}

TEST(FxtDecode, FirstCharacterAlwaysReadsAsOpenBracket) {
  std::mt19937 rng(8);
  for (int round = 0; round < 300; ++round) {
    const int size = round < 100 ? 8 : 8 + static_cast<int>(rng() % 200);
    std::string file;
    for (int i = 0; i < size; ++i) file.push_back(static_cast<char>(rng()));
    const std::string text = Decode(file);
    if (size == 8) {
      EXPECT_EQ(text, "[") << test::Hex(file);
    }
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text[0], '[') << test::Hex(file);
  }
}

TEST(FxtDecode, BodyBytesDecodeByTheirDistanceFromTheSeparator) {
  struct Case {
    const char* what;
    std::string body;
    std::string text;
  };
  const std::string label = Bytes({0x5C, 0x31, 0x31, 0x31, 0x32, 0x5E});  // [0001]
  const std::vector<Case> cases = {
      {"adjacent separators are not collapsed", label + Bytes({0x62, 0x01, 0x01}) + label,
       "[0001]a\n\n[0001]"},
      {"d of 0x0A and 0x0D come out as they are", label + Bytes({0x0B, 0x0E, 0x01}),
       "[0001]\n\r\n"},
      {"high characters stored without a tag", label + Bytes({0xE0, 0xC1, 0xFF, 0x00}),
       "[0001]" + Bytes({0xDF, 0xC0, 0xFE, 0xFF})},
      {"escaped characters", label + Bytes({0xC4, 0x84, 0xC4, 0xAA, 0xC4, 0x81}),
       "[0001]" + Bytes({0xC3, 0xE9, 0xC0})},
      {"a continuation of zero reads as a line feed", label + Bytes({0xC4, 0xC1, 0x62}),
       "[0001]\na"},
      {"a continuation is never a tag", label + Bytes({0xC4, 0xC4, 0x62}),
       "[0001]" + Bytes({0x03, 0x61})},
      {"a tag just before the trailer emits nothing", label + Bytes({0x62, 0xC4}), "[0001]a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode(FileFromBody(c.body)), c.text);
  }
}

TEST(FxtDecode, TrailerIsDroppedWhateverItHolds) {
  const std::string body = Bytes({0x5C, 0x31, 0x31, 0x31, 0x32, 0x5E, 0x62, 0x63});
  std::mt19937 rng(3);
  for (int round = 0; round < 20; ++round) {
    std::string trailer;
    for (int i = 0; i < 7; ++i) trailer.push_back(static_cast<char>(rng()));
    EXPECT_EQ(Decode(body + trailer), "[0001]ab");
  }
}

TEST(FxtDecode, ReadsFilesStoredUnderAnySeparatorAndKey) {
  // No break at the end: the trailer's 5C after a final separator is a stored "[" only
  // under separator 1, and would rule any other value out.
  const std::string text = "[0001]Hello\r\n[0002]Caf\xE9 au lait\r\n[0003]\xC3\xC0x";
  for (int s : {0x00, 0x02, 0x20, 0x7F, 0x80, 0xC0, 0xFF}) {
    for (int key : {0x00, 0x37, 0xFF}) {
      SCOPED_TRACE(testing::Message() << "s=" << s << " key=" << key);
      const std::string file =
          EncodeWithSeparator(text, static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(key));
      TMemoryStream source;
      test::Fill(source, file);
      TFXTConversion converter;
      std::vector<char> buffer(ChunkSize);
      converter.DecodeChunk(source, buffer.data(), ChunkSize);
      EXPECT_EQ(converter.Separator(), s);
      EXPECT_EQ(converter.Key(), key);
      EXPECT_EQ(Decode(file), Collapse(text));
    }
  }
}

TEST(FxtDecode, SeparatorZeroStoresTextUnshifted) {
  const std::string text = "[0001]ab\r\n[0002]cd";
  const std::string file = EncodeWithSeparator(text, 0, 0);
  EXPECT_EQ(file.substr(0, 10), std::string("[0001]ab\0[", 10));
  EXPECT_EQ(Decode(file), Collapse(text));
}

// ---------------------------------------------------------------------------------------------
// Separator detection on raw first chunks. The chunk is said to come from a longer file so
// that none of its bytes count as the trailer.

std::uint8_t Detect(const std::string& chunk) {
  TFXTConversion converter;
  converter.DetectSeparator(chunk.data(), static_cast<std::int32_t>(chunk.size()),
                            static_cast<std::int64_t>(chunk.size()) + 1000);
  return converter.Separator();
}

// Eight bytes that detection skips, then the given bytes, then zeros (each ruled out).
std::string Chunk(std::initializer_list<int> from8, std::size_t size = 40) {
  std::string chunk(8, '\x77');
  chunk += Bytes(from8);
  chunk.resize(size, '\0');
  return chunk;
}

TEST(FxtDetectSeparator, FollowsTheTwoPasses) {
  struct Case {
    const char* what;
    std::string chunk;
    int expected;
  };
  const std::vector<Case> cases = {
      {"no candidate: the default 1", Chunk({}), 1},
      {"fewer than ten bytes examine nothing", std::string(9, '\x01'), 1},
      {"a single candidate is taken without the second pass", Chunk({0x30, 0x8B}), 0x30},
      {"two candidates failing the second pass: the higher", Chunk({0x30, 0x8B, 0, 0x40, 0x9B}),
       0x40},
      {"only the lower survives the second pass", Chunk({0x30, 0x8B, 0x40, 0x9B, 0, 0, 0x8D, 0, 0}),
       0x30},
      {"a later occurrence without the bracket rules a value out", Chunk({0x30, 0x8B, 0x30, 0x00}),
       1},
      {"1 survives with a higher survivor: 1 wins",
       Chunk({0x01, 0x5C, 0x40, 0x9B, 0, 0, 0x5E, 0, 0x9D}), 1},
      {"1 fails the second pass: the higher survivor",
       Chunk({0x01, 0x5C, 0x40, 0x9B, 0, 0, 0, 0, 0x9D}), 0x40},
      {"too short for the second pass: every candidate survives, 1 wins",
       Chunk({0x01, 0x5C, 0x40, 0x9B}, 14), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Detect(c.chunk), c.expected);
  }
}

TEST(FxtDetectSeparator, LeavesOutTheFileFinalSixBytes) {
  // The trailer's 01 5D would rule out 1; its first byte stands in for the "[" after a
  // separator that ends the body.
  const std::string file = Encode("[0001]Un th\xE9\r\n");
  TFXTConversion whole;
  whole.DetectSeparator(file.data(), static_cast<std::int32_t>(file.size()),
                        static_cast<std::int64_t>(file.size()));
  EXPECT_EQ(whole.Separator(), 1);
  TFXTConversion inferred;  // a chunk shorter than ChunkSize is the whole file
  inferred.DetectSeparator(file.data(), static_cast<std::int32_t>(file.size()));
  EXPECT_EQ(inferred.Separator(), 1);
  // Read as a chunk of a longer file, the same bytes let 0x69 ("h" stored) win.
  EXPECT_EQ(Detect(file), 0x69);
}

TEST(FxtDecode, OwnFilesReadBackDespiteLookalikeSeparators) {
  // "h" stored is 0x69, and 0x69 + 0x5B is the tag 0xC4: an "h" always followed by a high
  // character makes 0x69 a candidate.
  const std::vector<std::string> texts = {
      "[0001]Un th\xE9\r\n",
      "[0001]Caf\xE9\r\n[0002]Th\xE9\r\n",
      "[0001]h\xE0h\xE9\r\n[0002]ah\xC0\r\n[0003]\r\n",
      "[0001]th\xE9",
  };
  for (const std::string& text : texts) {
    for (int key : {0x00, 0x37, 0x9C, 0xFF}) {
      SCOPED_TRACE(testing::Message() << test::Hex(text) << " key=" << key);
      EXPECT_EQ(Decode(EncodeWithKey(text, static_cast<std::uint8_t>(key))), Collapse(text));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Chunking.

// A labelled text whose stored body has a tag at each of the given offsets.
std::string TextWithTagsAt(std::initializer_list<std::size_t> offsets, std::size_t total) {
  std::string text;
  std::size_t stored = 0;  // body bytes the text so far encodes to
  int entry = 0;
  auto label = [&] {
    char buf[8];
    std::snprintf(buf, sizeof buf, "[%04d]", entry++ % 10000);
    return std::string(buf);
  };
  auto fillTo = [&](std::size_t target) {
    while (stored + 47 + 7 <= target) {
      text += label() + std::string(40, static_cast<char>('a' + entry % 26)) + "\r\n";
      stored += 47;
    }
    const std::size_t rest = target - stored;  // 7 to 53
    text += label() + std::string(rest - 6, 'q');
    stored = target;
  };
  for (std::size_t at : offsets) {
    fillTo(at);
    text += "\xE9 z\r\n";  // tag at `at`, continuation at `at + 1`
    stored += 5;
  }
  fillTo(total);
  text += "\r\n";
  return text;
}

TEST(FxtDecode, TextDoesNotDependOnChunking) {
  const std::string text = TextWithTagsAt({32767, 65535, 70000}, 90000);
  const std::string file = EncodeWithKey(text, 0xA7);
  ASSERT_EQ(static_cast<std::uint8_t>(file[32767]), EscapeByte);
  ASSERT_EQ(static_cast<std::uint8_t>(file[65535]), EscapeByte);
  const std::string expected = Collapse(text);
  ASSERT_EQ(Decode(file), expected);
  for (std::int32_t size :
       {1, 2, 3, 7, 8, 9, 15, 16, 17, 100, 4095, 4096, 32767, 32768, 32769, 65535, 65536}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(DecodeInChunks(file, size), expected);
  }
}

TEST(FxtDecode, TextDoesNotDependOnVaryingChunkSizes) {
  std::mt19937 rng(11);
  const std::string text = TextWithTagsAt({32767, 40000}, 50000);
  const std::string file = EncodeWithKey(text, 0x3C);
  const std::string expected = Collapse(text);
  for (int round = 0; round < 6; ++round) {
    TMemoryStream source;
    test::Fill(source, file);
    TFXTConversion converter;
    std::vector<char> buffer(70000);
    std::string decoded;
    for (;;) {
      const auto size = static_cast<std::int32_t>(round % 2 ? 1 + rng() % 40 : 1 + rng() % 70000);
      const std::int32_t k = converter.DecodeChunk(source, buffer.data(), size);
      ASSERT_LE(k, size);
      if (k <= 0) break;
      decoded.append(buffer.data(), static_cast<std::size_t>(k));
    }
    EXPECT_EQ(decoded, expected);
  }
}

TEST(FxtDecode, FilesNearTheChunkSizeReadBack) {
  // Around 32768 bytes the trailer's 01 5D may lie in the first chunk without ending it.
  std::mt19937 rng(5);
  for (std::size_t fileSize = ChunkSize - 2; fileSize <= ChunkSize + 9; ++fileSize) {
    const std::string text = TextWithTagsAt({}, fileSize - 7 - 1);
    const std::string file = Encode(text);
    ASSERT_EQ(file.size(), fileSize);
    EXPECT_EQ(Decode(file), Collapse(text)) << fileSize;
  }
}

TEST(FxtDecode, CallAtPositionZeroStartsANewFile) {
  const std::string first =
      FileFromBody(Bytes({0x5C, 0x31, 0x31, 0x31, 0x32, 0x5E, 0xC4}) + Bytes({0x84, 0x62}));
  const std::string second = Encode("[0002]plain\r\n");
  TFXTConversion converter;
  std::vector<char> buffer(64);
  TMemoryStream a;
  test::Fill(a, first);
  EXPECT_EQ(converter.DecodeChunk(a, buffer.data(), 7), 6);  // the chunk ends on the tag
  EXPECT_TRUE(converter.ReadEscaped());
  TMemoryStream b;
  test::Fill(b, second);
  const std::int32_t k = converter.DecodeChunk(b, buffer.data(), 64);
  EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(k)), "[0002]plain\n");
}

// ---------------------------------------------------------------------------------------------
// Read errors.

// A memory stream whose medium fails once `failAt` bytes have been read, either by raising
// the read error or by delivering nothing.
class TFailingStream : public TMemoryStream {
 public:
  TFailingStream(std::int64_t failAt, bool raise) : failAt_(failAt), raise_(raise) {}
  std::int64_t Read(void* buffer, std::int64_t count) override {
    const std::int64_t pos = Position();
    if (pos >= failAt_ && pos < Size()) {
      if (raise_) throw EReadError();
      return 0;
    }
    return TMemoryStream::Read(buffer, std::min(count, failAt_ > pos ? failAt_ - pos : count));
  }

 private:
  std::int64_t failAt_;
  bool raise_;
};

TEST(FxtDecode, AFailedReadIsAnErrorNotTheEndOfTheText) {
  const std::string file = Encode(TextWithTagsAt({}, 100000));
  for (bool raise : {true, false}) {
    for (std::int64_t failAt :
         {std::int64_t{0}, std::int64_t{10}, std::int64_t{ChunkSize}, std::int64_t{70000}}) {
      SCOPED_TRACE(testing::Message() << "raise=" << raise << " at=" << failAt);
      TFailingStream source(failAt, raise);
      source.WriteBuffer(file.data(), static_cast<std::int64_t>(file.size()));
      try {
        ConvertFromFxt(source);
        ADD_FAILURE() << "no error";
      } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Stream read error");
      }
    }
  }
}

}  // namespace
}  // namespace tessary
