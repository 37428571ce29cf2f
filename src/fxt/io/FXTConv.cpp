// TFXTConversion, the chunk adapter over the codec's steps, and the drivers ConvertFromFxt (on
// the push decoder) and ConvertToFxt.
#include "fxt/io/FXTConv.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "fxt/codec/FxtCodec.h"

namespace tessary {
namespace {

constexpr std::int64_t kTrailerSize = static_cast<std::int64_t>(FxtTrailerSize);

}  // namespace

void TFXTConversion::DetectSeparator(const char* bytes, std::int32_t count, std::int64_t fileSize) {
  FSeparator = DetectFxtSeparator(reinterpret_cast<const std::uint8_t*>(bytes),
                                  static_cast<std::size_t>(std::max(count, 0)), fileSize);
}

void TFXTConversion::StartFile(TStream& stream, const char* firstBytes, std::int64_t count,
                               std::int64_t fileSize) {
  FReadEscaped = false;
  // Detection always sees the file's first ChunkSize bytes, whatever buffer the caller
  // reads with, so the separator (and with it the text) does not depend on the chunking.
  const std::int64_t window = std::min<std::int64_t>(ChunkSize, fileSize);
  if (count >= window || count <= 0) {
    DetectSeparator(firstBytes, static_cast<std::int32_t>(std::min(count, window)), fileSize);
  } else {
    std::vector<char> first(static_cast<std::size_t>(window));
    std::memcpy(first.data(), firstBytes, static_cast<std::size_t>(count));
    std::int64_t got = count;
    while (got < window) {
      const std::int64_t r = stream.Read(first.data() + got, window - got);
      if (r <= 0) break;
      got += r;
    }
    stream.SetPosition(count);
    DetectSeparator(first.data(), static_cast<std::int32_t>(got), fileSize);
  }
  if (count >= 1) FKey = RecoverFxtKey(static_cast<std::uint8_t>(firstBytes[0]), FSeparator);
}

std::int32_t TFXTConversion::DecodeChunk(TStream& stream, char* buffer, std::int32_t bufSize) {
  if (bufSize <= 0) return 0;
  const std::int64_t size = stream.Size();
  const std::int64_t bodyEnd = std::max<std::int64_t>(size - kTrailerSize, 0);
  auto* bytes = reinterpret_cast<std::uint8_t*>(buffer);
  for (;;) {
    const std::int64_t pos = stream.Position();
    const std::int64_t n = stream.Read(buffer, bufSize);
    if (pos == 0) StartFile(stream, buffer, n, size);
    if (n <= 0) {
      // Nothing arrived where the stream says there is more: a truncated text must not pass
      // for the whole file.
      if (pos < size) throw EReadError();
      return 0;
    }
    const std::int64_t body = std::clamp<std::int64_t>(bodyEnd - pos, 0, n);
    if (size > 7)
      RemoveFxtMask(bytes, static_cast<std::size_t>(body), static_cast<std::uint64_t>(pos), FKey);
    bool pending = FReadEscaped;
    const std::size_t out =
        DecodeFxtBody(bytes, static_cast<std::size_t>(body), FSeparator, pending);
    FReadEscaped = pending;
    // A chunk that held nothing but a tag yields no text although body follows; read on,
    // since returning 0 would end the caller's loop.
    if (out > 0 || pos + n >= bodyEnd) return static_cast<std::int32_t>(out);
  }
}

std::int32_t TFXTConversion::EncodeChunk(TStream& stream, char* buffer, std::int32_t count) {
  if (count < 0) count = 0;
  auto work = std::make_unique_for_overwrite<std::uint8_t[]>(2 * static_cast<std::size_t>(count));
  const bool first = stream.Position() == 0;
  if (first) FLastWasBreak = false;
  bool lastWasBreak = FLastWasBreak;
  const std::size_t produced =
      EncodeFxtText(reinterpret_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(count),
                    work.get(), lastWasBreak);
  FLastWasBreak = lastWasBreak;
  if (first && count > 7) ApplyFxtMask(work.get(), produced);
  stream.WriteBuffer(work.get(), static_cast<std::int64_t>(produced));
  return count;
}

std::unique_ptr<TMemoryStream> ConvertFromFxt(TStream& source) {
  // The same push decoder as saving's read-back and fxtconv, so that the three cannot come to
  // disagree about a file; here it is fed from a stream of known size.
  TFxtDecoder decoder;
  auto result = std::make_unique<TMemoryStream>();
  auto work = std::make_unique_for_overwrite<char[]>(TFxtDecoder::UpdateBound(ChunkSize));
  // Each piece is read where the decoder, once started, wants it: after the bytes it holds.
  char* const in = work.get() + kTrailerSize;
  source.SetPosition(0);
  const std::int64_t size = source.Size();
  // Decoding never lengthens the body, so one block of its size takes the whole text.
  result->Reserve(std::max<std::int64_t>(size - kTrailerSize, 0));
  std::int64_t got = 0;
  for (;;) {
    const std::int64_t n = source.Read(in, ChunkSize);
    if (n <= 0) break;
    got += n;
    const std::size_t k = decoder.Update(in, static_cast<std::size_t>(n), work.get());
    result->WriteBuffer(work.get(), static_cast<std::int64_t>(k));
  }
  // The input ended where the stream says there is more: a truncated text must not pass for
  // the whole file.
  if (got < size) throw EReadError();
  result->WriteBuffer(work.get(), static_cast<std::int64_t>(decoder.Finish(work.get())));
  result->SetPosition(0);
  return result;
}

std::unique_ptr<TMemoryStream> ConvertToFxt(TMemoryStream& source) {
  auto converter = std::make_unique<TFXTConversion>();
  auto result = std::make_unique<TMemoryStream>();
  auto work = std::make_unique_for_overwrite<char[]>(ChunkSize);
  source.SetPosition(0);
  const std::int64_t size = source.Size();
  result->Reserve(size + size / 16 + kTrailerSize);
  while (source.Position() < source.Size()) {
    const std::int64_t a = source.Read(work.get(), ChunkSize);
    if (a <= 0) throw EReadError();
    converter->EncodeChunk(*result, work.get(), static_cast<std::int32_t>(a));
  }
  result->WriteBuffer(FxtTrailer.data(), kTrailerSize);
  return result;
}

}  // namespace tessary
