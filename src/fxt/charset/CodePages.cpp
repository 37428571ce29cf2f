// The code pages' tables and the whole-string conversions between bytes, UTF-16 and UTF-8.
#include "fxt/charset/CodePages.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace tessary::charset {
namespace {

// Builds one TCodePage per generated table, and converts between a code page's bytes and Unicode.
// Each constructor derives a reverse index sorted by character, the UTF-8 of each byte, and the
// page's slice of the shared decomposition table. Pages() builds them all once, and Find,
// FindByName, All and Default read that array. Text becomes bytes through Append, which tries
// FromUnicode's single byte before a decomposition. The static_asserts pin the orderings and the
// ASCII identity these lookups depend on.
constexpr TCodePage::TSource kSources[] = {
#include "fxt/charset/CodePageTables.inc"
};

constexpr TCodePage::TDecomposition kDecompositions[] = {
#include "fxt/charset/CodePageDecompositions.inc"
};

// Rows must be ordered by code page number, then strictly by character within a page, so no
// character repeats for a page; the constructor's partition_point and Decomposition's lower_bound
// rely on this.
constexpr bool DecompositionsAreSorted() {
  for (std::size_t i = 1; i < std::size(kDecompositions); ++i) {
    const auto& a = kDecompositions[i - 1];
    const auto& b = kDecompositions[i];
    if (a.number > b.number || (a.number == b.number && a.unicode >= b.unicode)) return false;
  }
  return true;
}
// Each code page's rows are one run, searched by halving.
static_assert(DecompositionsAreSorted());

// Checked at compile time over every table, so a table whose bytes below 0x80 are not themselves
// fails to build.
constexpr bool LowerHalvesAreAscii() {
  for (const TCodePage::TSource& s : kSources)
    for (unsigned b = 0; b < 0x80; ++b)
      if (s.unicode[b] != b) return false;
  return true;
}
// FromUnicode and the UTF-8 paths take ASCII as it is.
static_assert(LowerHalvesAreAscii());

constexpr std::size_t kCount = std::size(kSources);

// TCodePage has no copy or default constructor, so each element is constructed in place from its
// source by this pack expansion.
template <std::size_t... I>
std::array<TCodePage, kCount> Build(std::index_sequence<I...>) {
  return {TCodePage(kSources[I])...};
}

// Built on first use, so that no other static's start-up can see them unbuilt.
const std::array<const TCodePage*, kCount>& Pages() {
  static const std::array<TCodePage, kCount> pages = Build(std::make_index_sequence<kCount>());
  static const auto pointers = [] {
    std::array<const TCodePage*, kCount> all{};
    for (std::size_t i = 0; i < kCount; ++i) all[i] = &pages[i];
    return all;
  }();
  return pointers;
}

// Writes one to three bytes at out[at] and advances at; U+0141 is below 0x800 and becomes 0xC5
// 0x81.
void AppendUtf8(char* out, std::size_t& at, char32_t c) {
  if (c < 0x80) {
    out[at++] = static_cast<char>(c);
  } else if (c < 0x800) {
    out[at++] = static_cast<char>(0xC0 | (c >> 6));
    out[at++] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Every character of the code pages lies in the Basic Multilingual Plane.
    out[at++] = static_cast<char>(0xE0 | (c >> 12));
    out[at++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[at++] = static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

TCodePage::TCodePage(const TSource& source)
    : number_(source.number),
      unicode_(source.unicode),
      lower_(source.lower),
      wordBits_(source.wordBits),
      reverse_{},
      utf8_{},
      decompositions_{} {
  // utf8_ keeps each byte's encoded bytes with their count in element 3, and every byte from 0x80
  // up is paired with its character for the reverse search.
  for (unsigned b = 0; b < 256; ++b) {
    std::size_t n = 0;
    AppendUtf8(utf8_[b].data(), n, unicode_[b]);
    utf8_[b][3] = static_cast<char>(n);
    if (b >= 0x80) reverse_[b - 0x80] = {unicode_[b], static_cast<std::uint8_t>(b)};
  }
  // Sorted by character so FromUnicode can search by halving.
  std::sort(reverse_.begin(), reverse_.end(),
            [](const TReverse& a, const TReverse& b) { return a.unicode < b.unicode; });
  // Finds the first row of this page, then the end of its run; a page with no rows gets an empty
  // span.
  const TDecomposition* first =
      std::partition_point(std::begin(kDecompositions), std::end(kDecompositions),
                           [this](const TDecomposition& d) { return d.number < number_; });
  const TDecomposition* last =
      std::partition_point(first, std::end(kDecompositions),
                           [this](const TDecomposition& d) { return d.number == number_; });
  decompositions_ = std::span<const TDecomposition>(first, last);
}

std::span<const TCodePage* const> TCodePage::All() {
  return Pages();
}

const TCodePage* TCodePage::Find(int number) {
  for (const TCodePage* page : Pages())
    if (page->Number() == number) return page;
  return nullptr;
}

const TCodePage* TCodePage::FindByName(std::string_view name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string_view digits = lower;
  // Strips at most one prefix, so "windows-cp1250" is left as "cp1250" and refused by the digit
  // check.
  for (std::string_view prefix : {"windows-", "cp"}) {
    if (digits.starts_with(prefix)) {
      digits.remove_prefix(prefix.size());
      break;
    }
  }
  // Up to four digits with no leading zero: "0874", "12500", an empty name and a bare "cp" all
  // give nullptr.
  if (digits.empty() || digits.size() > 4 || digits.front() == '0') return nullptr;
  int number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return nullptr;
    number = number * 10 + (c - '0');
  }
  return Find(number);
}

const TCodePage& TCodePage::Default() {
  static const TCodePage& page = *Find(1252);
  return page;
}

int TCodePage::FromUnicode(char32_t c) const {
  // The static_assert above proves ASCII maps to itself in every table, and no table entry lies
  // above U+FFFF.
  if (c < 0x80) return static_cast<int>(c);
  if (c > 0xFFFF) return -1;
  const auto it = std::lower_bound(
      reverse_.begin(), reverse_.end(), c,
      [](const TReverse& r, char32_t value) { return char32_t(r.unicode) < value; });
  // lower_bound gives the first entry not below c; only an exact match yields its byte.
  return it != reverse_.end() && it->unicode == c ? it->byte : -1;
}

std::string_view TCodePage::Decomposition(char32_t c) const {
  if (c > 0xFFFF) return {};
  const auto it = std::lower_bound(
      decompositions_.begin(), decompositions_.end(), c,
      [](const TDecomposition& d, char32_t value) { return char32_t(d.unicode) < value; });
  if (it == decompositions_.end() || it->unicode != c) return {};
  return std::string_view(reinterpret_cast<const char*>(it->bytes.data()), it->count);
}

bool TCodePage::Append(char32_t c, std::string& out) const {
  const int b = FromUnicode(c);
  if (b >= 0) {
    out += static_cast<char>(b);
    return true;
  }
  const std::string_view sequence = Decomposition(c);
  if (sequence.empty()) return false;
  out += sequence;
  return true;
}

void TCodePage::ToUtf16(std::string_view bytes, char16_t* out) const {
  for (char ch : bytes) *out++ = unicode_[static_cast<std::uint8_t>(ch)];
}

std::size_t TCodePage::ToUtf8(const std::uint8_t* bytes, std::size_t n, char* out) const {
  char* const start = out;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = bytes[i];
    if (b < 0x80) {
      *out++ = static_cast<char>(b);
      continue;
    }
    const std::array<char, 4>& u = utf8_[b];
    // Three bytes always copied, the length moving on by the real count.
    out[0] = u[0], out[1] = u[1], out[2] = u[2];
    // Bytes past the real length are overwritten by the next character or, in the string form, cut
    // off by resize.
    out += u[3];
  }
  return static_cast<std::size_t>(out - start);
}

std::string TCodePage::ToUtf8(std::string_view bytes) const {
  // Three bytes per input byte is the most a Basic Multilingual Plane character needs, so the
  // buffer is sized up front and shrunk to the count.
  std::string out(bytes.size() * 3, '\0');
  out.resize(ToUtf8(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), out.data()));
  return out;
}

std::string TCodePage::FromUtf16(std::u16string_view text, std::size_t* dropped,
                                 char32_t* firstDropped) const {
  std::string out;
  out.reserve(text.size());
  std::size_t lost = 0;
  char32_t first = 0;
  // Counts every lost character but remembers only the first.
  const auto lose = [&](char32_t c) {
    if (lost++ == 0) first = c;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u < 0x80) {
      out += static_cast<char>(u);
      continue;
    }
    // A pair stands for one character, which no byte of a code page reaches.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, one drop with both units
      // consumed.
      lose(0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
      continue;
    }
    // A lone surrogate is dropped as itself and never reaches Append.
    if ((u >= 0xD800 && u <= 0xDFFF) || !Append(u, out)) lose(u);
  }
  if (dropped) *dropped = lost;
  if (firstDropped) *firstDropped = first;
  return out;
}

std::string TCodePage::FromUtf8(std::string_view utf8, std::size_t* dropped,
                                char32_t* firstDropped) const {
  std::string out;
  out.reserve(utf8.size());
  std::size_t lost = 0;
  char32_t first = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    const std::size_t len = DecodeUtf8(utf8, i, c);
    if (len == 0 || !Append(c, out)) {
      // A malformed sequence is reported as U+FFFD and skipped one byte at a time, so each of its
      // bytes counts as a separate drop.
      if (lost++ == 0) first = len ? c : 0xFFFD;
    }
    i += len ? len : 1;
  }
  if (dropped) *dropped = lost;
  if (firstDropped) *firstDropped = first;
  return out;
}

std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& c) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned lead = byte(i);
  std::size_t len;
  char32_t min;
  if (lead < 0x80) {
    c = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    len = 2, c = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    len = 3, c = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    len = 4, c = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() - i < len) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  // The per-length minimum rejects overlong forms: C0 80 decodes to 0, below 0x80. Values past
  // U+10FFFF and surrogates are rejected too.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return len;
}

}  // namespace tessary::charset
