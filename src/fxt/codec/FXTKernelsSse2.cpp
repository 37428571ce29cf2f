// SSE2 block loops, 16 bytes a step: a block holding no byte that needs a decision is
// converted by plain offset arithmetic, and the per-byte steps take over at a tag (decoding)
// or at a line break or high character (encoding). Every x86-64 processor has them.
#include "fxt/codec/FXTKernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstring>

#include "fxt/codec/FXTKernelSteps.h"

namespace tessary::fxtkernel {

std::size_t DecodeSse2(std::uint8_t* buf, std::size_t n, std::uint8_t s, bool& pending) {
  std::size_t i = 0;
  std::size_t o = 0;
  if (pending && n > 0) {
    pending = false;
    buf[o++] = Continuation(buf[0], s);
    i = 1;
  }
  const __m128i shift = _mm_set1_epi8(static_cast<char>(s));
  const __m128i tag = _mm_set1_epi8(static_cast<char>(kTag));
  const __m128i lineFeed = _mm_set1_epi8(kLineFeed);
  const __m128i zero = _mm_setzero_si128();
  // Output never runs ahead of input (o <= i), so a whole-block store lands on bytes that
  // were already loaded.
  while (i + 16 <= n) {
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i));
    const __m128i d = _mm_sub_epi8(raw, shift);
    const __m128i text = _mm_or_si128(d, _mm_and_si128(_mm_cmpeq_epi8(d, zero), lineFeed));
    const auto tags = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(d, tag)));
    if (tags == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + o), text);
      i += 16;
      o += 16;
      continue;
    }
    // Keep the bytes before the first tag. Once the output lags 16 bytes behind, a whole
    // store lands on consumed input only; before that it could overwrite input after the
    // tag that has not been read yet, so the bytes go one by one.
    const auto t = static_cast<unsigned>(__builtin_ctz(tags));
    if (i - o >= 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + o), text);
    } else {
      alignas(16) std::uint8_t block[16];
      _mm_store_si128(reinterpret_cast<__m128i*>(block), text);
      for (unsigned k = 0; k < t; ++k) buf[o + k] = block[k];
    }
    i += t;
    o += t;
    if (i + 1 < n) {
      buf[o++] = Continuation(buf[i + 1], s);
      i += 2;
    } else {
      pending = true;
      i += 1;
    }
  }
  return DecodeFrom(buf, i, o, n, s, pending);
}

std::size_t EncodeSse2(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                       bool& lastWasBreak) {
  std::size_t i = 0;
  std::size_t o = 0;
  const __m128i one = _mm_set1_epi8(1);
  const __m128i cr = _mm_set1_epi8(0x0D);
  const __m128i lf = _mm_set1_epi8(0x0A);
  const __m128i high = _mm_set1_epi8(static_cast<char>(0xC0));
  const __m128i zero = _mm_setzero_si128();
  // out has room for 2 * n and o <= 2 * i, so a 16-byte store at o fits while i + 16 <= n.
  while (i + 16 <= n) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    __m128i special = _mm_or_si128(_mm_cmpeq_epi8(c, zero), _mm_cmpeq_epi8(c, lf));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(c, cr));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(_mm_max_epu8(c, high), c));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_add_epi8(c, one));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
    if (mask == 0) {
      i += 16;
      o += 16;
      lastWasBreak = false;
      continue;
    }
    // The bytes before the first special one are already in place; the rest of the store
    // is overwritten as the scalar steps go on.
    const auto t = static_cast<unsigned>(__builtin_ctz(mask));
    if (t > 0) lastWasBreak = false;
    i += t;
    o += t;
    do {
      o = EncodeStep(in[i], out, o, lastWasBreak);
      ++i;
    } while (i < n && NeedsEncodeDecision(in[i]));
  }
  for (; i < n; ++i) o = EncodeStep(in[i], out, o, lastWasBreak);
  return o;
}

}  // namespace tessary::fxtkernel

#endif
