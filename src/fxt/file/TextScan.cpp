// TTextScan: sixteen bytes at a time where SSE2 is there, byte by byte around what it finds.
#include "fxt/file/TextScan.h"

#include "fxt/codec/LineBreaks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessary {

namespace {

#if defined(__SSE2__)
// Sums the byte lanes of a vector of per-lane counts (each under 256).
inline std::int64_t SumLanes(__m128i counts) {
  const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
  return _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
}
#endif

}  // namespace

void TTextScan::Step(std::uint8_t c) {
  if (c == 0) {
    if (firstNul_ == 0) firstNul_ = lineEnds_ + 1;
  } else if (IsLineBreak(c)) {
    if (StartsLineBreak(prev_ == kLineBreakCr, c)) {
      if (IsLineBreak(prev_) && firstBlank_ == 0) firstBlank_ = lineEnds_ + 1;
      ++lineEnds_;
    }
  }
  prev_ = c;
}

void TTextScan::ScanScalar(const std::uint8_t* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) Step(bytes[i]);
}

void TTextScan::Scan(const std::uint8_t* bytes, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  if (n >= 17) {
    Step(bytes[0]);
    i = 1;
    const __m128i lf = _mm_set1_epi8(kLineBreakLf);
    const __m128i cr = _mm_set1_epi8(kLineBreakCr);
    const __m128i zero = _mm_setzero_si128();
    // Line ends counted per lane, folded into lineEnds_ before a lane can overflow.
    __m128i counts = zero;
    int rounds = 0;
    for (; i + 16 <= n; i += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i - 1));
      const __m128i aLf = _mm_cmpeq_epi8(a, lf), aCr = _mm_cmpeq_epi8(a, cr);
      const __m128i pLf = _mm_cmpeq_epi8(p, lf), pCr = _mm_cmpeq_epi8(p, cr);
      const __m128i aBreak = _mm_or_si128(aLf, aCr);
      const __m128i pBreak = _mm_or_si128(pLf, pCr);
      const __m128i crlf = _mm_and_si128(pCr, aLf);
      // A line ends at every CR and at every LF that does not finish a CR LF.
      const __m128i ends = _mm_andnot_si128(crlf, aBreak);
      const __m128i blank = _mm_and_si128(ends, pBreak);
      const __m128i nul = _mm_cmpeq_epi8(a, zero);
      // Only what is still to be found sends a block down the per-byte path.
      unsigned odd = 0;
      if (firstBlank_ == 0) odd |= static_cast<unsigned>(_mm_movemask_epi8(blank));
      if (firstNul_ == 0) odd |= static_cast<unsigned>(_mm_movemask_epi8(nul));
      if (odd != 0) {
        lineEnds_ += SumLanes(counts);
        counts = zero;
        rounds = 0;
        for (std::size_t k = 0; k < 16; ++k) {
          prev_ = bytes[i + k - 1];
          Step(bytes[i + k]);
        }
      } else {
        counts = _mm_sub_epi8(counts, ends);
        if (++rounds == 255) {
          lineEnds_ += SumLanes(counts);
          counts = zero;
          rounds = 0;
        }
      }
    }
    lineEnds_ += SumLanes(counts);
    prev_ = bytes[i - 1];
  }
#endif
  for (; i < n; ++i) Step(bytes[i]);
}

std::size_t CountLineFeeds(const std::uint8_t* bytes, std::size_t n) {
  std::size_t count = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8(kLineBreakLf);
  while (i + 16 <= n) {
    __m128i counts = _mm_setzero_si128();
    for (int round = 0; round < 255 && i + 16 <= n; ++round, i += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
      counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(a, lf));
    }
    count += static_cast<std::size_t>(SumLanes(counts));
  }
#endif
  for (; i < n; ++i) count += bytes[i] == kLineBreakLf;
  return count;
}

}  // namespace tessary
