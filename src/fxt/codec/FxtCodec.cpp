// The codec's steps and its push decoder and encoder.
#include "fxt/codec/FxtCodec.h"

#include <algorithm>
#include <cstring>

#include "fxt/codec/FXTKernels.h"

namespace tessary {
namespace {

constexpr std::uint8_t kOpenBracket = 0x5B;   // "["
constexpr std::uint8_t kCloseBracket = 0x5D;  // "]"
constexpr std::uint8_t kDefaultSeparator = 1;
constexpr std::int64_t kDetectStart = 8;
constexpr std::int64_t kTrailerSize = static_cast<std::int64_t>(FxtTrailerSize);

enum : std::uint8_t { kUnseen = 0, kRuledOut = 1, kCandidate = 2 };

}  // namespace

std::uint8_t DetectFxtSeparator(const std::uint8_t* bytes, std::size_t count,
                                std::int64_t fileSize) {
  // The trailer's 01 5D would rule out 1, the value our own encoder writes, in every file
  // that fits in one chunk; the trailer's first byte stays in view, since it stands where
  // the next entry's "[" would after a separator that ends the body.
  auto limit = static_cast<std::int64_t>(count);
  if (fileSize >= 0) {
    limit = std::min<std::int64_t>(limit, fileSize - (kTrailerSize - 1));
  } else if (limit < ChunkSize) {
    limit -= kTrailerSize - 1;
  }
  const std::int64_t n = std::max<std::int64_t>(limit, 0);

  std::uint8_t table[256] = {};
  for (std::int64_t i = kDetectStart; i + 1 < n; ++i) {
    const std::uint8_t c = bytes[i];
    if (table[c] == kRuledOut) continue;
    const bool bracketFollows = bytes[i + 1] == static_cast<std::uint8_t>(c + kOpenBracket);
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
  if (candidates == 0) return kDefaultSeparator;
  if (candidates < 2) return static_cast<std::uint8_t>(highest);

  for (std::int64_t k = kDetectStart; k + 6 < n; ++k) {
    const std::uint8_t c = bytes[k];
    if (table[c] == kCandidate && bytes[k + 6] != static_cast<std::uint8_t>(c + kCloseBracket))
      table[c] = kRuledOut;
  }
  // A higher survivor may owe its survival to lying too near the end to be tested; 1, the
  // value every file of ours is written with, wins whenever it survives.
  if (table[kDefaultSeparator] == kCandidate) return kDefaultSeparator;
  for (int c = 255; c >= 0; --c) {
    if (table[c] == kCandidate) return static_cast<std::uint8_t>(c);
  }
  return static_cast<std::uint8_t>(highest);
}

void RemoveFxtMask(std::uint8_t* bytes, std::size_t n, std::uint64_t offset, std::uint8_t key) {
  for (std::uint64_t i = offset; i < 8 && i < offset + n; ++i)
    bytes[i - offset] = static_cast<std::uint8_t>(bytes[i - offset] - (key << i));
}

std::size_t DecodeFxtBody(std::uint8_t* bytes, std::size_t n, std::uint8_t separator,
                          bool& pending) {
  return fxtkernel::DecodeFast(bytes, n, separator, pending);
}

std::size_t EncodeFxtText(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                          bool& lastWasBreak) {
  return fxtkernel::EncodeFast(in, n, out, lastWasBreak);
}

void ApplyFxtMask(std::uint8_t* out, std::size_t n) {
  for (std::size_t i = 0; i < KeyMask.size() && i < n; ++i)
    out[i] = static_cast<std::uint8_t>(out[i] + KeyMask[i]);
}

// ---------------------------------------------------------------------------------------------
// TFxtDecoder

std::size_t TFxtDecoder::Update(const void* inBytes, std::size_t n, void* outBytes) {
  const auto* in = static_cast<const std::uint8_t*>(inBytes);
  auto* out = static_cast<std::uint8_t*>(outBytes);
  if (n == 0) return 0;
  bytesIn_ += n;
  if (!started_) {
    head_.insert(head_.end(), in, in + n);
    // Detection looks at the first ChunkSize bytes less those among the final six, so it
    // can run once ChunkSize + 6 bytes are known not to be the whole file.
    if (head_.size() < static_cast<std::size_t>(ChunkSize) + FxtTrailerSize - 1) return 0;
    return Start(static_cast<std::int64_t>(head_.size()), out);
  }

  const std::size_t held = tailLen_;
  const std::size_t total = held + n;
  if (total <= FxtTrailerSize) {
    std::memcpy(tail_ + held, in, n);
    tailLen_ = total;
    return 0;
  }
  const std::size_t emit = total - FxtTrailerSize;
  std::uint8_t newTail[FxtTrailerSize];
  if (n >= FxtTrailerSize) {
    std::memcpy(newTail, in + n - FxtTrailerSize, FxtTrailerSize);
  } else {
    const std::size_t fromHeld = FxtTrailerSize - n;
    std::memcpy(newTail, tail_ + held - fromHeld, fromHeld);
    std::memcpy(newTail + fromHeld, in, n);
  }
  const std::size_t fromTail = std::min(held, emit);
  if (out + fromTail != in) std::memmove(out + fromTail, in, emit - fromTail);
  std::memcpy(out, tail_, fromTail);
  std::memcpy(tail_, newTail, FxtTrailerSize);
  tailLen_ = FxtTrailerSize;
  return DecodeInPlace(out, emit);
}

std::size_t TFxtDecoder::Finish(void* outBytes) {
  const std::size_t produced = End(outBytes);
  Reset();
  return produced;
}

std::size_t TFxtDecoder::End(void* outBytes) {
  std::size_t produced = 0;
  if (!started_)
    produced = Start(static_cast<std::int64_t>(head_.size()), static_cast<std::uint8_t*>(outBytes));
  // What is held now is the trailer; a tag just before it has nothing to apply to.
  tailLen_ = 0;
  pending_ = false;
  return produced;
}

void TFxtDecoder::Reset() {
  head_.clear();
  head_.shrink_to_fit();
  tailLen_ = 0;
  bodyOffset_ = 0;
  bytesIn_ = 0;
  started_ = false;
  pending_ = false;
  separator_ = 1;
  key_ = 0;
}

std::size_t TFxtDecoder::Start(std::int64_t fileSize, std::uint8_t* out) {
  const std::size_t total = head_.size();
  separator_ = DetectFxtSeparator(head_.data(),
                                  std::min(total, static_cast<std::size_t>(ChunkSize)), fileSize);
  if (total >= 1) key_ = RecoverFxtKey(head_[0], separator_);
  started_ = true;
  const std::size_t keep = std::min(total, FxtTrailerSize);
  const std::size_t emit = total - keep;
  if (total > 0) {  // an empty vector's data() may be null, which memcpy must not get
    std::memcpy(out, head_.data(), emit);
    std::memcpy(tail_, head_.data() + emit, keep);
  }
  tailLen_ = keep;
  head_.clear();
  head_.shrink_to_fit();
  return DecodeInPlace(out, emit);
}

std::size_t TFxtDecoder::DecodeInPlace(std::uint8_t* bytes, std::size_t n) {
  // Body bytes exist only in a file of more than seven bytes, which is the mask's condition.
  RemoveFxtMask(bytes, n, bodyOffset_, key_);
  bodyOffset_ += n;
  return DecodeFxtBody(bytes, n, separator_, pending_);
}

// ---------------------------------------------------------------------------------------------
// TFxtEncoder

std::size_t TFxtEncoder::Update(const void* inBytes, std::size_t n, void* outBytes) {
  const auto* in = static_cast<const std::uint8_t*>(inBytes);
  auto* out = static_cast<std::uint8_t*>(outBytes);
  const std::uint64_t base = emitted_;  // the output index of out[0]
  std::size_t o = heldLen_;
  std::memcpy(out, held_, heldLen_);
  heldLen_ = 0;
  while (n > 0) {
    // The output of the first ChunkSize text bytes is maskable, so a piece that crosses
    // that point is encoded in two parts.
    const bool maskable = textIn_ < static_cast<std::uint64_t>(ChunkSize);
    std::size_t take = n;
    if (maskable) take = static_cast<std::size_t>(std::min<std::uint64_t>(n, ChunkSize - textIn_));
    o += EncodeFxtText(in, take, out + o, lastWasBreak_);
    if (maskable) maskable_ = std::min<std::uint64_t>(KeyMask.size(), base + o);
    textIn_ += take;
    in += take;
    n -= take;
  }
  if (textIn_ < KeyMask.size()) {
    // Whether the text is long enough to be masked is not known yet.
    std::memcpy(held_, out, o);
    heldLen_ = o;
    return 0;
  }
  for (std::uint64_t i = masked_; i < maskable_; ++i)
    out[i - base] = static_cast<std::uint8_t>(out[i - base] + KeyMask[i]);
  masked_ = std::max(masked_, maskable_);
  emitted_ += o;
  return o;
}

std::size_t TFxtEncoder::Finish(void* outBytes) {
  auto* out = static_cast<std::uint8_t*>(outBytes);
  // Anything still held belongs to a text of seven bytes or fewer, which is stored unmasked.
  std::memcpy(out, held_, heldLen_);
  std::memcpy(out + heldLen_, FxtTrailer.data(), FxtTrailerSize);
  const std::size_t produced = heldLen_ + FxtTrailerSize;
  Reset();
  return produced;
}

void TFxtEncoder::Reset() {
  heldLen_ = 0;
  textIn_ = 0;
  emitted_ = 0;
  maskable_ = 0;
  masked_ = 0;
  lastWasBreak_ = false;
}

}  // namespace tessary
