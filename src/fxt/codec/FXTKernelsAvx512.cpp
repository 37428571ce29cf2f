// AVX-512 block loops (with VBMI and VBMI2), 64 bytes a step. Byte compression drops tags
// and joined breaks in one instruction; encoding interleaves a tag slot before every byte and
// compresses away the slots of characters that need none.
#include "fxt/codec/FXTKernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstring>

#include "fxt/codec/FXTKernelSteps.h"

namespace tessary::fxtkernel {

#define TESSARY_AVX512 \
  __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi2,popcnt")))

TESSARY_AVX512 std::size_t DecodeAvx512(std::uint8_t* buf, std::size_t n, std::uint8_t s,
                                        bool& pendingIo) {
  std::size_t i = 0;
  std::size_t o = 0;
  bool pending = pendingIo;
  const __m512i shift = _mm512_set1_epi8(static_cast<char>(s));
  const __m512i tag = _mm512_set1_epi8(static_cast<char>(kTag));
  const __m512i lineFeed = _mm512_set1_epi8(kLineFeed);
  const __m512i escape = _mm512_set1_epi8(static_cast<char>(EscapeOffset));
  // The 64-byte store lands at o <= i, so on bytes already loaded.
  while (i + 64 <= n) {
    if (pending) {
      buf[o++] = Continuation(buf[i++], s);
      pending = false;
      continue;
    }
    const __m512i d = _mm512_sub_epi8(_mm512_loadu_si512(buf + i), shift);
    const __mmask64 tags = _mm512_cmpeq_epi8_mask(d, tag);
    if (tags & (tags << 1)) {
      o = DecodeFrom(buf, i, o, i + 64, s, pending);
      i += 64;
      continue;
    }
    __m512i v = _mm512_mask_add_epi8(d, tags << 1, d, escape);
    v = _mm512_mask_mov_epi8(v, _mm512_testn_epi8_mask(v, v), lineFeed);
    _mm512_storeu_si512(buf + o, _mm512_maskz_compress_epi8(~tags, v));
    o += 64 - static_cast<std::size_t>(__builtin_popcountll(tags));
    pending = tags >> 63;
    i += 64;
  }
  o = DecodeFrom(buf, i, o, n, s, pending);
  pendingIo = pending;
  return o;
}

TESSARY_AVX512 std::size_t EncodeAvx512(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                        bool& lastWasBreakIo) {
  std::size_t i = 0;
  std::size_t o = 0;
  std::uint64_t lastWasBreak = lastWasBreakIo ? 1 : 0;
  const __m512i one = _mm512_set1_epi8(1);
  const __m512i cr = _mm512_set1_epi8(0x0D);
  const __m512i lf = _mm512_set1_epi8(0x0A);
  const __m512i high = _mm512_set1_epi8(static_cast<char>(0xC0));
  const __m512i continuation = _mm512_set1_epi8(static_cast<char>(EscapeOffset - 1));
  const __m512i tags = _mm512_set1_epi8(static_cast<char>(EscapeByte));
  // Byte permutations giving (tag, byte j) pairs for j in the low and the high 32 bytes;
  // index 64 picks from the second source, the tags.
  alignas(64) std::uint8_t pairIndex[2][64];
  for (int j = 0; j < 32; ++j) {
    pairIndex[0][2 * j] = pairIndex[1][2 * j] = 64;
    pairIndex[0][2 * j + 1] = static_cast<std::uint8_t>(j);
    pairIndex[1][2 * j + 1] = static_cast<std::uint8_t>(32 + j);
  }
  const __m512i lowPairs = _mm512_load_si512(pairIndex[0]);
  const __m512i highPairs = _mm512_load_si512(pairIndex[1]);
  constexpr std::uint64_t kEven = 0x5555555555555555, kOdd = 0xAAAAAAAAAAAAAAAA;
  // out has room for 2 * n, and o <= 2 * i, so the two 64-byte stores fit while i + 64 <= n.
  while (i + 64 <= n) {
    const __m512i c = _mm512_loadu_si512(in + i);
    const __mmask64 breaks = _mm512_cmpeq_epi8_mask(c, _mm512_setzero_si512()) |
                             _mm512_cmpeq_epi8_mask(c, lf) | _mm512_cmpeq_epi8_mask(c, cr);
    const __mmask64 highs = _mm512_cmpge_epu8_mask(c, high);
    const std::uint64_t keep = ~(breaks & ((breaks << 1) | lastWasBreak));
    lastWasBreak = breaks >> 63;
    __m512i v = _mm512_mask_mov_epi8(_mm512_add_epi8(c, one), breaks, one);
    v = _mm512_mask_sub_epi8(v, highs, c, continuation);
    // Every byte as the pair (tag, byte); a pair keeps its tag only for a high character,
    // and loses its byte only when the byte is a joined break.
    for (int half = 0; half < 2; ++half) {
      const __m512i pairs = _mm512_permutex2var_epi8(v, half == 0 ? lowPairs : highPairs, tags);
      const auto h = static_cast<std::uint32_t>(static_cast<std::uint64_t>(highs) >> (32 * half));
      const auto k = static_cast<std::uint32_t>(keep >> (32 * half));
      const std::uint64_t slots = _pdep_u64(h, kEven) | _pdep_u64(k, kOdd);
      _mm512_storeu_si512(out + o, _mm512_maskz_compress_epi8(slots, pairs));
      o += static_cast<std::size_t>(__builtin_popcountll(slots));
    }
    i += 64;
  }
  bool last = lastWasBreak != 0;
  for (; i < n; ++i) o = EncodeStep(in[i], out, o, last);
  lastWasBreakIo = last;
  return o;
}

#undef TESSARY_AVX512

}  // namespace tessary::fxtkernel

#endif
