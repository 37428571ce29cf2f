// The codec's loops. The SSE2 forms take 16 bytes at a time: a block holding no byte that
// needs a decision is converted by plain offset arithmetic, and the scalar steps take over
// at a tag (decoding) or at a line break or high character (encoding). The AVX2 and
// AVX-512 forms, used where the processor has them, handle those bytes in the vectors too.
#include "FXTKernels.h"

#include <cstring>

#include "FXTConv.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tessary::fxtkernel {
namespace {

constexpr std::uint8_t kTag = 0xC3;  // the escape tag before the shift
constexpr std::uint8_t kLineFeed = 0x0A;

// Decodes the continuation byte b of a tag.
inline std::uint8_t Continuation(std::uint8_t b, std::uint8_t s) {
  const auto v = static_cast<std::uint8_t>(b - s + EscapeOffset);
  return v == 0 ? kLineFeed : v;
}

// Decodes buf[i, n) one byte at a time, writing from buf[o] (o <= i); returns the end of
// the output.
std::size_t DecodeFrom(std::uint8_t* buf, std::size_t i, std::size_t o, std::size_t n,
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

}  // namespace

std::size_t DecodeScalar(std::uint8_t* buf, std::size_t n, std::uint8_t s, bool& pending) {
  return DecodeFrom(buf, 0, 0, n, s, pending);
}

std::size_t EncodeScalar(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                         bool& lastWasBreak) {
  std::size_t o = 0;
  for (std::size_t i = 0; i < n; ++i) o = EncodeStep(in[i], out, o, lastWasBreak);
  return o;
}

#if defined(__x86_64__)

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
    // Keep only the bytes before the first tag: a whole store could overwrite input after
    // the tag that has not been read yet.
    const auto t = static_cast<unsigned>(__builtin_ctz(tags));
    alignas(16) std::uint8_t block[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(block), text);
    std::memcpy(buf + o, block, t);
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

// ---------------------------------------------------------------------------------------------
// AVX2: 32 bytes a step with no branch on the data. Bytes are dropped (tags; the second and
// later breaks of a run) and, when encoding, high characters doubled, eight bytes at a time
// through byte shuffles looked up in tables indexed by an 8-bit mask.

namespace {

struct TPackTables {
  std::uint64_t pack[256];  // shuffle indices of the bytes that a drop mask keeps, in order
  std::uint8_t kept[256];   // how many bytes the mask keeps
};

constexpr TPackTables MakePackTables() {
  TPackTables t{};
  for (int m = 0; m < 256; ++m) {
    std::uint64_t ctrl = 0;
    int k = 0;
    for (int j = 0; j < 8; ++j) {
      if (m & (1 << j)) continue;
      ctrl |= static_cast<std::uint64_t>(j) << (8 * k++);
    }
    for (int j = k; j < 8; ++j) ctrl |= std::uint64_t{0x80} << (8 * j);  // shuffles in a zero
    t.pack[m] = ctrl;
    t.kept[m] = static_cast<std::uint8_t>(k);
  }
  return t;
}

struct TExpandTables {
  // For a mask of high characters among eight bytes: shuffle indices that double each high
  // byte, the first copy taken from index 8, where the source holds the tag.
  alignas(16) std::uint8_t ctrl[256][16];
  std::uint8_t size[256];  // bytes produced: eight plus one per high character
};

constexpr TExpandTables MakeExpandTables() {
  TExpandTables t{};
  for (int m = 0; m < 256; ++m) {
    int k = 0;
    for (int j = 0; j < 8; ++j) {
      if (m & (1 << j)) t.ctrl[m][k++] = 8;
      t.ctrl[m][k++] = static_cast<std::uint8_t>(j);
    }
    t.size[m] = static_cast<std::uint8_t>(k);
    for (; k < 16; ++k) t.ctrl[m][k] = 0x80;
  }
  return t;
}

alignas(64) constexpr TPackTables kPack = MakePackTables();
constexpr TExpandTables kExpand = MakeExpandTables();

#define TESSARY_AVX2 __attribute__((target("avx2,popcnt")))

// Shuffle indices for the drop mask m over 32 bytes, each 8-byte quarter packed within
// itself (indices count from the start of the quarter's 128-bit lane).
TESSARY_AVX2 inline __m256i PackControl(std::uint32_t m) {
  const __m256i ctrl = _mm256_setr_epi64x(static_cast<long long>(kPack.pack[m & 0xFF]),
                                          static_cast<long long>(kPack.pack[(m >> 8) & 0xFF]),
                                          static_cast<long long>(kPack.pack[(m >> 16) & 0xFF]),
                                          static_cast<long long>(kPack.pack[m >> 24]));
  const __m256i upperHalf = _mm256_setr_epi64x(0, 0x0808080808080808, 0, 0x0808080808080808);
  return _mm256_add_epi8(ctrl, upperHalf);
}

inline void Store8(std::uint8_t* p, std::uint64_t v) {
  std::memcpy(p, &v, 8);
}

// Stores the encoded form of one quarter of a block: source holds the quarter's kept bytes
// (already in stored form) in its low half and the tag in its high half; highs marks the
// high characters among them, drops the bytes the quarter lost. Returns the new end.
TESSARY_AVX2 inline std::size_t ExpandQuarter(__m128i source, std::uint32_t highs,
                                              std::uint32_t drops, std::uint8_t* out,
                                              std::size_t o) {
  const __m128i ctrl = _mm_load_si128(reinterpret_cast<const __m128i*>(kExpand.ctrl[highs]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_shuffle_epi8(source, ctrl));
  // A dropped byte is never high: the quarter yields its kept bytes plus one per high.
  return o + kExpand.size[highs] - 8u + kPack.kept[drops];
}

}  // namespace

TESSARY_AVX2 std::size_t DecodeAvx2(std::uint8_t* buf, std::size_t n, std::uint8_t s,
                                    bool& pendingIo) {
  std::size_t i = 0;
  std::size_t o = 0;
  bool pending = pendingIo;
  const __m256i shift = _mm256_set1_epi8(static_cast<char>(s));
  const __m256i tag = _mm256_set1_epi8(static_cast<char>(kTag));
  const __m256i lineFeed = _mm256_set1_epi8(kLineFeed);
  const __m256i escape = _mm256_set1_epi8(static_cast<char>(EscapeOffset));
  const __m256i zero = _mm256_setzero_si256();
  // Each 8-byte store lands at o <= i + 8q for quarter q, so on bytes already loaded.
  while (i + 32 <= n) {
    if (pending) {
      // The continuation of a tag that ended the last block; taking it here keeps the
      // vector work free of any state carried from block to block.
      buf[o++] = Continuation(buf[i++], s);
      pending = false;
      continue;
    }
    const __m256i d =
        _mm256_sub_epi8(_mm256_loadu_si256(reinterpret_cast<__m256i*>(buf + i)), shift);
    const __m256i tags = _mm256_cmpeq_epi8(d, tag);
    const auto tagMask = static_cast<std::uint32_t>(_mm256_movemask_epi8(tags));
    if (tagMask & (tagMask << 1)) {
      // Adjacent tag bytes: which of them is a continuation depends on the ones before.
      o = DecodeFrom(buf, i, o, i + 32, s, pending);
      i += 32;
      continue;
    }
    // Continuations are the bytes just after tags: shift the tag lanes up by one byte.
    const __m256i below = _mm256_permute2x128_si256(tags, tags, 0x08);
    const __m256i conts = _mm256_alignr_epi8(tags, below, 15);
    const __m256i v = _mm256_add_epi8(d, _mm256_and_si256(conts, escape));
    // A separator and a continuation of zero both read as a line feed.
    const __m256i text = _mm256_or_si256(v, _mm256_and_si256(_mm256_cmpeq_epi8(v, zero), lineFeed));
    const __m256i packed = _mm256_shuffle_epi8(text, PackControl(tagMask));
    const __m128i lo = _mm256_castsi256_si128(packed);
    const __m128i hi = _mm256_extracti128_si256(packed, 1);
    const std::size_t o1 = o + kPack.kept[tagMask & 0xFF];
    const std::size_t o2 = o1 + kPack.kept[(tagMask >> 8) & 0xFF];
    const std::size_t o3 = o2 + kPack.kept[(tagMask >> 16) & 0xFF];
    Store8(buf + o, static_cast<std::uint64_t>(_mm_cvtsi128_si64(lo)));
    Store8(buf + o1, static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(lo, lo))));
    Store8(buf + o2, static_cast<std::uint64_t>(_mm_cvtsi128_si64(hi)));
    Store8(buf + o3, static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(hi, hi))));
    o = o3 + kPack.kept[tagMask >> 24];
    pending = tagMask >> 31;
    i += 32;
  }
  o = DecodeFrom(buf, i, o, n, s, pending);
  pendingIo = pending;
  return o;
}

TESSARY_AVX2 std::size_t EncodeAvx2(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                                    bool& lastWasBreakIo) {
  std::size_t i = 0;
  std::size_t o = 0;
  std::uint32_t lastWasBreak = lastWasBreakIo ? 1 : 0;
  const __m256i one = _mm256_set1_epi8(1);
  const __m256i cr = _mm256_set1_epi8(0x0D);
  const __m256i lf = _mm256_set1_epi8(0x0A);
  const __m256i high = _mm256_set1_epi8(static_cast<char>(0xC0));
  const __m256i continuation = _mm256_set1_epi8(static_cast<char>(EscapeOffset - 1));
  const __m256i zero = _mm256_setzero_si256();
  const __m128i tag = _mm_set1_epi8(static_cast<char>(EscapeByte));
  // out has room for 2 * n; before quarter q, o <= 2 * (i + 8q), so its 16-byte store fits
  // while i + 32 <= n.
  while (i + 32 <= n) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i breaks =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(c, zero), _mm256_cmpeq_epi8(c, lf)),
                        _mm256_cmpeq_epi8(c, cr));
    const __m256i highs = _mm256_cmpeq_epi8(_mm256_max_epu8(c, high), c);
    const auto breakMask = static_cast<std::uint32_t>(_mm256_movemask_epi8(breaks));
    // A break right after another joins its run and is dropped.
    const std::uint32_t dropMask = breakMask & ((breakMask << 1) | lastWasBreak);
    lastWasBreak = breakMask >> 31;
    __m256i v = _mm256_blendv_epi8(_mm256_add_epi8(c, one), one, breaks);
    v = _mm256_blendv_epi8(v, _mm256_sub_epi8(c, continuation), highs);
    // Blocks holding a CR LF (or a longer run) lose bytes; packing every block costs less
    // than guessing which.
    const __m256i ctrl = PackControl(dropMask);
    const __m256i packed = _mm256_shuffle_epi8(v, ctrl);
    const auto packedHighs =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_shuffle_epi8(highs, ctrl)));
    const __m128i lo = _mm256_castsi256_si128(packed);
    const __m128i hi = _mm256_extracti128_si256(packed, 1);
    // Each quarter in the low half of its source, the tag in the high half.
    o = ExpandQuarter(_mm_unpacklo_epi64(lo, tag), packedHighs & 0xFF, dropMask & 0xFF, out, o);
    o = ExpandQuarter(_mm_unpackhi_epi64(lo, tag), (packedHighs >> 8) & 0xFF,
                      (dropMask >> 8) & 0xFF, out, o);
    o = ExpandQuarter(_mm_unpacklo_epi64(hi, tag), (packedHighs >> 16) & 0xFF,
                      (dropMask >> 16) & 0xFF, out, o);
    o = ExpandQuarter(_mm_unpackhi_epi64(hi, tag), packedHighs >> 24, dropMask >> 24, out, o);
    i += 32;
  }
  bool last = lastWasBreak != 0;
  for (; i < n; ++i) o = EncodeStep(in[i], out, o, last);
  lastWasBreakIo = last;
  return o;
}

#undef TESSARY_AVX2

// ---------------------------------------------------------------------------------------------
// AVX-512 with VBMI and VBMI2: 64 bytes a step. Byte compression drops tags and joined breaks in
// one instruction; encoding interleaves a tag slot before every byte and compresses away the slots
// of characters that need none.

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

bool HaveAvx512() {
  static const bool have =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
      __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  return have;
}

bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return have;
}

std::size_t DecodeFast(std::uint8_t* buf, std::size_t n, std::uint8_t s, bool& pending) {
  if (HaveAvx512()) return DecodeAvx512(buf, n, s, pending);
  return HaveAvx2() ? DecodeAvx2(buf, n, s, pending) : DecodeSse2(buf, n, s, pending);
}

std::size_t EncodeFast(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                       bool& lastWasBreak) {
  if (HaveAvx512()) return EncodeAvx512(in, n, out, lastWasBreak);
  return HaveAvx2() ? EncodeAvx2(in, n, out, lastWasBreak) : EncodeSse2(in, n, out, lastWasBreak);
}

#else

std::size_t DecodeFast(std::uint8_t* buf, std::size_t n, std::uint8_t s, bool& pending) {
  return DecodeScalar(buf, n, s, pending);
}

std::size_t EncodeFast(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                       bool& lastWasBreak) {
  return EncodeScalar(in, n, out, lastWasBreak);
}

#endif

}  // namespace tessary::fxtkernel
