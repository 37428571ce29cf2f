// FXT conversion: the format's constants, the chunk converter TFXTConversion and the two
// whole-stream drivers between FXT bytes and LF-separated text.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "Conversion.h"
#include "Streams.h"

#ifndef TESSARY_FXT_KEY
#define TESSARY_FXT_KEY 0x37
#endif

namespace tessary {

// The key our encoder masks the first eight bytes with; readers recover it from each file.
inline constexpr std::uint8_t EncoderKey = (TESSARY_FXT_KEY);
static_assert((TESSARY_FXT_KEY) >= 0 && (TESSARY_FXT_KEY) <= 255, "the FXT key is one byte");

// Taken off a character from 0xC0 up before it is stored after the tag.
inline constexpr std::uint8_t EscapeOffset = 0x40;
// The escape tag as our encoder stores it: 0xC3 under the separator value 1.
inline constexpr std::uint8_t EscapeByte = 0xC4;

constexpr std::array<std::uint8_t, 8> MakeKeyMask(std::uint8_t key) {
  std::array<std::uint8_t, 8> mask{};
  for (int i = 0; i < 8; ++i) mask[i] = static_cast<std::uint8_t>(key << i);
  return mask;
}
// Entry i is added to output byte i of a text longer than seven bytes.
inline constexpr std::array<std::uint8_t, 8> KeyMask = MakeKeyMask(EncoderKey);

inline constexpr std::array<std::uint8_t, 7> FxtTrailer = {0x5C, 0x5E, 0x1A, 0x01,
                                                           0x5D, 0x5C, 0x5E};
inline constexpr std::int32_t ChunkSize = 32768;

// Converts one file at a time, chunk by chunk, in either direction. A call at stream
// position 0 starts a new file (decoding) or a new text (encoding).
class TFXTConversion : public TConversion {
 public:
  // Reads the next chunk of an FXT file into buffer and decodes it there; returns the number
  // of text bytes now at the start of buffer, 0 once the body is exhausted. A file's first
  // call is made at stream position 0. The text is the same whatever bufSize the calls use;
  // a read that comes up short of the stream's size raises EReadError.
  std::int32_t DecodeChunk(TStream& stream, char* buffer, std::int32_t bufSize) override;
  // Encodes count text bytes of buffer and appends them to stream in one write; returns count.
  std::int32_t EncodeChunk(TStream& stream, char* buffer, std::int32_t count) override;

  // Sets the separator value from the raw bytes of a file's first chunk. Bytes among the
  // file's final six are left out, so that the trailer cannot rule out the value 1: fileSize
  // tells where they start, and when it is unknown (negative) a chunk shorter than ChunkSize
  // is taken to be the whole file.
  void DetectSeparator(const char* bytes, std::int32_t count, std::int64_t fileSize = -1);
  void DetectSeparator(const std::uint8_t* bytes, std::int32_t count, std::int64_t fileSize = -1) {
    DetectSeparator(reinterpret_cast<const char*>(bytes), count, fileSize);
  }

  std::uint8_t Separator() const { return FSeparator; }
  std::uint8_t Key() const { return FKey; }
  bool ReadEscaped() const { return FReadEscaped; }
  bool LastWasBreak() const { return FLastWasBreak; }

 private:
  // Finds the separator and key from the start of the file and clears the carried state.
  void StartFile(TStream& stream, const char* firstBytes, std::int64_t count,
                 std::int64_t fileSize);

  static_assert(sizeof(bool) == 1, "the converter's flags are one byte each");
  bool FReadEscaped = false;
  bool FLastWasBreak = false;
  std::uint8_t FSeparator = 0;
  std::uint8_t FKey = 0;
};

// Decodes the whole of source, from its first byte, into a new stream positioned at 0.
std::unique_ptr<TMemoryStream> ConvertFromFxt(TStream& source);
// Encodes the whole of source into a new stream holding the FXT file, positioned at its end.
std::unique_ptr<TMemoryStream> ConvertToFxt(TMemoryStream& source);

}  // namespace tessary
