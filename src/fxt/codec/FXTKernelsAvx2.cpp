// AVX2 block loops, 32 bytes a step with no branch on the data. Bytes are dropped (tags; the
// second and later breaks of a run) and, when encoding, high characters doubled, eight bytes
// at a time through byte shuffles looked up in tables indexed by an 8-bit mask.
#include "fxt/codec/FXTKernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstring>

#include "fxt/codec/FXTKernelSteps.h"

namespace tessary::fxtkernel {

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

}  // namespace tessary::fxtkernel

#endif
