// FXT conversion: the format's constants, the chunk converter TFXTConversion and the two
// whole-stream drivers between FXT bytes and LF-separated text.
#pragma once

#include <cstdint>
#include <memory>

#include "fxt/codec/FxtFormat.h"
#include "fxt/io/Conversion.h"
#include "fxt/io/Streams.h"

namespace tessary {

// Converts one file at a time, chunk by chunk, in either direction. A call at stream
// position 0 starts a new file (decoding) or a new text (encoding).
//
// With ConvertToFxt, one of the format's two reference drivers, kept under these names: the
// codec's tests hold the streaming codec to their bytes (FxtCodecTest), and the fuzzer's model
// decoder takes its separator from DetectSeparator. Neither program runs them: fxtconv and
// saving use the streaming codec of FxtCodec.h (TFxtDecoder, and TFxtEncoder inside
// FxtReadBack's TFxtCheckedEncoder), and loading goes through ConvertFromFxt, which feeds the
// same TFxtDecoder.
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
// The reference driver for encoding (see TFXTConversion): the tests compare the streaming
// encoder's bytes with its bytes; the programs save through TFxtCheckedEncoder instead.
std::unique_ptr<TMemoryStream> ConvertToFxt(TMemoryStream& source);

}  // namespace tessary
