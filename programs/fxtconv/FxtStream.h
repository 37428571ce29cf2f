// The codec driven from a stream of unknown length: FXT bytes in pieces of any size to text,
// and text to FXT bytes, each byte for byte what ConvertFromFxt and ConvertToFxt give for
// the whole stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "FXTConv.h"

namespace tessary::fxtconv {

inline constexpr std::size_t kTrailerBytes = FxtTrailer.size();

class TStreamDecoder {
 public:
  // What Start needs to see of a longer file: the bytes that fix the separator, and the
  // trailer-sized tail that tells body from trailer.
  static constexpr std::size_t kStartBytes = ChunkSize + kTrailerBytes;

  // Fixes the separator and the key from the file's first n bytes and removes the mask in
  // place. n is at least kStartBytes, or the whole file when atEnd.
  void Start(std::uint8_t* bytes, std::size_t n, bool atEnd);
  // Decodes n body bytes in place, the trailer left out by the caller; returns the text
  // bytes now at the start of bytes.
  std::size_t Decode(std::uint8_t* bytes, std::size_t n);

  std::uint8_t Separator() const { return separator_; }
  std::uint8_t Key() const { return key_; }

 private:
  std::uint8_t separator_ = 1;
  std::uint8_t key_ = 0;
  bool pending_ = false;
};

// The text of a whole file, or of the start of one (atEnd false: the last kTrailerBytes are
// held back as if more followed). file must satisfy Start's size rule.
std::string DecodePrefix(std::string file, bool atEnd, std::uint8_t* separator = nullptr,
                         std::uint8_t* key = nullptr);

class TStreamEncoder {
 public:
  // Room out needs for n text bytes.
  static constexpr std::size_t OutputRoom(std::size_t n) { return 2 * n; }

  // Encodes n text bytes into out. The first call decides the mask, so it takes the text's
  // first ChunkSize bytes, or all of a shorter text.
  std::size_t Encode(const std::uint8_t* in, std::size_t n, std::uint8_t* out);

 private:
  bool started_ = false;
  bool lastWasBreak_ = false;
};

}  // namespace tessary::fxtconv
