// TFXTConversion and the drivers ConvertFromFxt and ConvertToFxt.
#include "FXTConv.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "FXTKernels.h"

namespace tessary {
namespace {

constexpr std::uint8_t kOpenBracket = 0x5B;   // "["
constexpr std::uint8_t kCloseBracket = 0x5D;  // "]"
constexpr std::uint8_t kDefaultSeparator = 1;
constexpr std::int32_t kDetectStart = 8;
constexpr std::int64_t kTrailerSize = static_cast<std::int64_t>(FxtTrailer.size());

enum : std::uint8_t { kUnseen = 0, kRuledOut = 1, kCandidate = 2 };

inline std::uint8_t Byte(const char* p, std::int64_t i) {
  return static_cast<std::uint8_t>(p[i]);
}

}  // namespace

void TFXTConversion::DetectSeparator(const char* bytes, std::int32_t count, std::int64_t fileSize) {
  // The trailer's 01 5D would rule out 1, the value our own encoder writes, in every file
  // that fits in one chunk; the trailer's first byte stays in view, since it stands where
  // the next entry's "[" would after a separator that ends the body.
  std::int64_t limit = count;
  if (fileSize >= 0) {
    limit = std::min<std::int64_t>(count, fileSize - (kTrailerSize - 1));
  } else if (count < ChunkSize) {
    limit = count - (kTrailerSize - 1);
  }
  const std::int64_t n = std::max<std::int64_t>(limit, 0);

  std::uint8_t table[256] = {};
  for (std::int64_t i = kDetectStart; i + 1 < n; ++i) {
    const std::uint8_t c = Byte(bytes, i);
    if (table[c] == kRuledOut) continue;
    const bool bracketFollows = Byte(bytes, i + 1) == static_cast<std::uint8_t>(c + kOpenBracket);
    table[c] = bracketFollows ? kCandidate : kRuledOut;
  }

  int candidates = 0;
  int highest = -1;
  for (int c = 0; c < 256; ++c) {
    if (table[c] == kCandidate) {
      ++candidates;
      highest = c;
    }
  }
  FSeparator = candidates > 0 ? static_cast<std::uint8_t>(highest) : kDefaultSeparator;
  if (candidates < 2) return;

  for (std::int64_t k = kDetectStart; k + 6 < n; ++k) {
    const std::uint8_t c = Byte(bytes, k);
    if (table[c] == kCandidate &&
        Byte(bytes, k + 6) != static_cast<std::uint8_t>(c + kCloseBracket))
      table[c] = kRuledOut;
  }
  // A higher survivor may owe its survival to lying too near the end to be tested; 1, the
  // value every file of ours is written with, wins whenever it survives.
  if (table[kDefaultSeparator] == kCandidate) {
    FSeparator = kDefaultSeparator;
    return;
  }
  for (int c = 255; c >= 0; --c) {
    if (table[c] == kCandidate) {
      FSeparator = static_cast<std::uint8_t>(c);
      return;
    }
  }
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
  if (count >= 1) FKey = static_cast<std::uint8_t>(Byte(firstBytes, 0) - FSeparator - kOpenBracket);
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
    if (size > 7) {
      for (std::int64_t i = pos; i < 8 && i < pos + body; ++i)
        bytes[i - pos] = static_cast<std::uint8_t>(bytes[i - pos] - (FKey << i));
    }
    bool pending = FReadEscaped;
    const std::size_t out =
        fxtkernel::DecodeFast(bytes, static_cast<std::size_t>(body), FSeparator, pending);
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
      fxtkernel::EncodeFast(reinterpret_cast<const std::uint8_t*>(buffer),
                            static_cast<std::size_t>(count), work.get(), lastWasBreak);
  FLastWasBreak = lastWasBreak;
  if (first && count > 7) {
    for (std::size_t i = 0; i < KeyMask.size() && i < produced; ++i)
      work[i] = static_cast<std::uint8_t>(work[i] + KeyMask[i]);
  }
  stream.WriteBuffer(work.get(), static_cast<std::int64_t>(produced));
  return count;
}

std::unique_ptr<TMemoryStream> ConvertFromFxt(TStream& source) {
  auto converter = std::make_unique<TFXTConversion>();
  auto result = std::make_unique<TMemoryStream>();
  auto work = std::make_unique_for_overwrite<char[]>(ChunkSize);
  source.SetPosition(0);
  // Decoding never lengthens the body, so one block of its size takes the whole text.
  result->Reserve(std::max<std::int64_t>(source.Size() - kTrailerSize, 0));
  for (;;) {
    const std::int32_t k = converter->DecodeChunk(source, work.get(), ChunkSize);
    if (k <= 0) break;
    result->WriteBuffer(work.get(), k);
  }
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
