// TStreamDecoder and TStreamEncoder on the codec's detection and block loops.
#include "FxtStream.h"

#include <algorithm>

#include "FXTKernels.h"

namespace tessary::fxtconv {

void TStreamDecoder::Start(std::uint8_t* bytes, std::size_t n, bool atEnd) {
  pending_ = false;
  // Detection sees the same first chunk, and the same knowledge of where the file ends, as
  // when the whole file is at hand: a shorter first chunk is the whole file.
  const std::size_t window = std::min<std::size_t>(n, ChunkSize);
  TFXTConversion detector;
  detector.DetectSeparator(bytes, static_cast<std::int32_t>(window),
                           atEnd ? static_cast<std::int64_t>(n) : -1);
  separator_ = detector.Separator();
  key_ = 0;
  if (n >= 1) key_ = static_cast<std::uint8_t>(bytes[0] - separator_ - 0x5B);
  if (n > kTrailerBytes) {
    for (std::size_t i = 0; i < 8 && i < n; ++i)
      bytes[i] = static_cast<std::uint8_t>(bytes[i] - (key_ << i));
  }
}

std::size_t TStreamDecoder::Decode(std::uint8_t* bytes, std::size_t n) {
  return fxtkernel::DecodeFast(bytes, n, separator_, pending_);
}

std::string DecodePrefix(std::string file, bool atEnd, std::uint8_t* separator, std::uint8_t* key) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(file.data());
  TStreamDecoder decoder;
  decoder.Start(bytes, file.size(), atEnd);
  const std::size_t body = file.size() > kTrailerBytes ? file.size() - kTrailerBytes : 0;
  file.resize(decoder.Decode(bytes, body));
  if (separator != nullptr) *separator = decoder.Separator();
  if (key != nullptr) *key = decoder.Key();
  return file;
}

std::size_t TStreamEncoder::Encode(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  const bool first = !started_;
  started_ = true;
  const std::size_t produced = fxtkernel::EncodeFast(in, n, out, lastWasBreak_);
  if (first && n > 7) {
    for (std::size_t i = 0; i < KeyMask.size() && i < produced; ++i)
      out[i] = static_cast<std::uint8_t>(out[i] + KeyMask[i]);
  }
  return produced;
}

}  // namespace tessary::fxtconv
