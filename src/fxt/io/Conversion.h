// The base of chunk converters: two virtual operations that move bytes between a stream
// and a caller's buffer, by default unchanged.
#pragma once

#include <cstdint>

#include "fxt/io/Streams.h"

namespace tessary {

class TConversion {
 public:
  virtual ~TConversion() = default;

  // Reads up to bufSize bytes from stream into buffer; returns the count now in buffer.
  virtual std::int32_t DecodeChunk(TStream& stream, char* buffer, std::int32_t bufSize) {
    return static_cast<std::int32_t>(stream.Read(buffer, bufSize));
  }
  // Writes count bytes of buffer to stream; returns the count written.
  virtual std::int32_t EncodeChunk(TStream& stream, char* buffer, std::int32_t count) {
    return static_cast<std::int32_t>(stream.Write(buffer, count));
  }
};

}  // namespace tessary
