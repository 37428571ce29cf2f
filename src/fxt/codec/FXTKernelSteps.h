// The per-byte steps of the FXT loops, shared by the reference loops and by the block
// loops, which fall back on them where a block needs byte-by-byte decisions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fxt/codec/FxtFormat.h"

namespace tessary::fxtkernel {

constexpr std::uint8_t kTag = 0xC3;  // the escape tag before the shift
constexpr std::uint8_t kLineFeed = 0x0A;

// Decodes the continuation byte b of a tag.
inline std::uint8_t Continuation(std::uint8_t b, std::uint8_t s) {
  const auto v = static_cast<std::uint8_t>(b - s + EscapeOffset);
  return v == 0 ? kLineFeed : v;
}

// Decodes buf[i, n) one byte at a time, writing from buf[o] (o <= i); returns the end of
// the output.
inline std::size_t DecodeFrom(std::uint8_t* buf, std::size_t i, std::size_t o, std::size_t n,
                              std::uint8_t s, bool& pending) {
  for (; i < n; ++i) {
    const std::uint8_t b = buf[i];
    if (pending) {
      pending = false;
      buf[o++] = Continuation(b, s);
      continue;
    }
    const auto d = static_cast<std::uint8_t>(b - s);
    if (d == 0) {
      buf[o++] = kLineFeed;
    } else if (d == kTag) {
      pending = true;
    } else {
      buf[o++] = d;
    }
  }
  return o;
}

inline bool NeedsEncodeDecision(std::uint8_t c) {
  return c == 0x00 || c == 0x0A || c == 0x0D || c >= 0xC0;
}

// One text byte through the encoder; returns the new output index.
inline std::size_t EncodeStep(std::uint8_t c, std::uint8_t* out, std::size_t o,
                              bool& lastWasBreak) {
  if (c == 0x0A || c == 0x0D) {
    c = 0;
  } else if (c >= 0xC0) {
    out[o++] = EscapeByte;
    c = static_cast<std::uint8_t>(c - EscapeOffset);
  }
  if (lastWasBreak && c == 0) return o;
  lastWasBreak = c == 0;
  out[o++] = static_cast<std::uint8_t>(c + 1);
  return o;
}

}  // namespace tessary::fxtkernel
