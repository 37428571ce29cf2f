// Text that comes in from other programs, in the document's code page, all of it or none.
#include "app/IncomingText.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "fxt/io/Streams.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TESSARY_INCOMING_SSE2 1
#endif

namespace tessary::app {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// The stretch of a text converted between two growths of the result.
constexpr std::size_t kBlock = std::size_t(1) << 16;
constexpr char32_t kByteOrderMark = 0xFEFF;

[[noreturn]] void Refuse(const char* refusal, char32_t c, const editor::TCodePage& page) {
  throw Exception(std::string(refusal) + ": " + CharacterName(c) +
                  " cannot be written in code page " + std::to_string(page.Number()));
}

// Narrows the ASCII units at the start of in (below 0x80) into out and returns how many those
// are; eight at a time, the rest one by one. out has room for n bytes.
std::size_t NarrowAscii(const char16_t* in, std::size_t n, char* out) {
  std::size_t i = 0;
#if defined(TESSARY_INCOMING_SSE2)
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), _mm_setzero_si128())) != 0xFFFF)
      break;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(v, v));
  }
#endif
  for (; i < n && in[i] < 0x80; ++i) out[i] = static_cast<char>(in[i]);
  return i;
}

// Copies the ASCII bytes at the start of in into out and returns how many those are; sixteen at
// a time, the rest one by one. out has room for n bytes.
std::size_t CopyAscii(const char* in, std::size_t n, char* out) {
  std::size_t i = 0;
#if defined(TESSARY_INCOMING_SSE2)
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const unsigned high = unsigned(_mm_movemask_epi8(v));
    if (high != 0) {
      const std::size_t run = std::size_t(std::countr_zero(high));
      std::memcpy(out + i, in + i, run);
      return i + run;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
  }
#endif
  for (; i < n && static_cast<unsigned char>(in[i]) < 0x80; ++i) out[i] = in[i];
  return i;
}

// The length a lead byte announces, or 0 for a byte no sequence starts with.
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

}  // namespace

std::string CharacterName(char32_t c) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  std::string name = code;
  const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
  if (!surrogate && c <= 0x10FFFF && QChar::isPrint(c) && c != kReplacement) {
    name += " \"";
    name += QString::fromUcs4(&c, 1).toStdString();
    name += '"';
  }
  return name;
}

std::string IncomingBytes(const QString& text, const editor::TCodePage& page, const char* refusal) {
  return IncomingBytes(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                           static_cast<std::size_t>(text.size())),
                       page, refusal);
}

std::string IncomingBytes(std::u16string_view units, const editor::TCodePage& page,
                          const char* refusal) {
  // A pasted document is mostly ASCII, which is narrowed in blocks; the code page sees only the
  // stretches of other characters. The string is filled a block at a time, so that each part of
  // it is written while it is still in the cache, and no block ends inside a surrogate pair.
  std::string bytes;
  bytes.reserve(units.size());
  std::size_t used = 0;
  for (std::size_t block = 0; block < units.size();) {
    std::size_t end = std::min(units.size(), block + kBlock);
    if (end < units.size() && units[end - 1] >= 0xD800 && units[end - 1] <= 0xDBFF) ++end;
    bytes.resize(used + (end - block));
    for (std::size_t i = block; i < end;) {
      const std::size_t ascii = NarrowAscii(units.data() + i, end - i, bytes.data() + used);
      i += ascii;
      used += ascii;
      if (i == end) break;
      std::size_t stretch = i + 1;
      while (stretch < end && units[stretch] >= 0x80) ++stretch;
      std::size_t dropped = 0;
      char32_t first = 0;
      const std::string piece = page.FromUtf16(units.substr(i, stretch - i), &dropped, &first);
      if (dropped != 0) Refuse(refusal, first, page);
      // A character the page writes as a letter and its marks takes more bytes than units.
      if (used + piece.size() + (end - stretch) > bytes.size())
        bytes.resize(used + piece.size() + (end - stretch));
      std::memcpy(bytes.data() + used, piece.data(), piece.size());
      used += piece.size();
      i = stretch;
    }
    bytes.resize(used);
    block = end;
  }
  return bytes;
}

void TIncomingUtf8::Refuse(char32_t c) const {
  app::Refuse(refusal_, c, page_);
}

void TIncomingUtf8::Put(char32_t c, char* out, std::size_t& used) {
  const bool first = !started_;
  started_ = true;
  if (first && c == kByteOrderMark) return;
  const int b = page_.FromUnicode(c);
  if (b >= 0) {
    out[used++] = static_cast<char>(b);
    return;
  }
  // Never longer than the character's UTF-8, so no more than three bytes.
  const std::string_view sequence = page_.Decomposition(c);
  if (sequence.empty()) Refuse(c);
  std::memcpy(out + used, sequence.data(), sequence.size());
  used += sequence.size();
}

void TIncomingUtf8::Add(std::string_view piece, std::string& out) {
  // A block at a time, so that out is written while the part of it just made room in is still
  // in the cache.
  for (std::size_t i = 0; i < piece.size(); i += kBlock) AddBlock(piece.substr(i, kBlock), out);
}

void TIncomingUtf8::AddBlock(std::string_view piece, std::string& out) {
  // Every character takes at most as many bytes as its UTF-8, and a held sequence becomes one
  // character; the slack lets the ASCII copy store whole blocks.
  std::size_t used = out.size();
  out.resize(used + piece.size() + kSlack);
  char* const to = out.data();
  std::size_t i = 0;
  if (heldCount_ > 0) {
    const std::size_t want = SequenceLength(static_cast<unsigned char>(held_[0]));
    while (heldCount_ < want && i < piece.size()) {
      if ((static_cast<unsigned char>(piece[i]) & 0xC0) != 0x80) Refuse(kReplacement);
      held_[heldCount_++] = piece[i++];
    }
    if (heldCount_ < want) {
      out.resize(used);
      return;
    }
    char32_t c = 0;
    if (charset::DecodeUtf8(std::string_view(held_, heldCount_), 0, c) != want)
      Refuse(kReplacement);
    heldCount_ = 0;
    Put(c, to, used);
  }
  while (i < piece.size()) {
    const std::size_t ascii = CopyAscii(piece.data() + i, piece.size() - i, to + used);
    if (ascii > 0) started_ = true;
    i += ascii;
    used += ascii;
    if (i == piece.size()) break;
    const std::size_t want = SequenceLength(static_cast<unsigned char>(piece[i]));
    if (want == 0) Refuse(kReplacement);
    if (piece.size() - i < want) {
      // Cut off by the piece's end, unless what is there is already wrong.
      for (std::size_t k = i + 1; k < piece.size(); ++k)
        if ((static_cast<unsigned char>(piece[k]) & 0xC0) != 0x80) Refuse(kReplacement);
      heldCount_ = piece.size() - i;
      std::memcpy(held_, piece.data() + i, heldCount_);
      break;
    }
    char32_t c = 0;
    if (charset::DecodeUtf8(piece, i, c) != want) Refuse(kReplacement);
    Put(c, to, used);
    i += want;
  }
  out.resize(used);
}

void TIncomingUtf8::End() {
  if (heldCount_ > 0) {
    heldCount_ = 0;
    Refuse(kReplacement);
  }
}

}  // namespace tessary::app
