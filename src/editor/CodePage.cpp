// Windows-1252 tables and the whole-string conversions between line bytes, UTF-16 and UTF-8.
#include "CodePage.h"

#include <array>

namespace tessary::editor::codepage {
namespace {

// 0x80-0x9F are the only bytes whose character differs from the byte's own value.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

// Each byte maps to its own value except 0x80 to 0x9F, which take their entry from kHighControls:
// byte 0x41 stays 0x41, and byte 0x85 takes kHighControls[5].
constexpr std::array<char32_t, 256> MakeToUnicode() {
  std::array<char32_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b) t[b] = (b >= 0x80 && b < 0xA0) ? kHighControls[b - 0x80] : b;
  return t;
}

// ASCII capitals and 0xC0 to 0xDE (except 0xD7) fold by adding 0x20, so 0x41 gives 0x61 and 0xC9
// gives 0xE9. 0x8A, 0x8C and 0x8E fold by 0x10, 0x9F folds to 0xFF, and every other byte maps to
// itself.
constexpr std::array<std::uint8_t, 256> MakeToLower() {
  std::array<std::uint8_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned l = b;
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) l = b + 0x20;
    if (b == 0x8A || b == 0x8C || b == 0x8E) l = b + 0x10;
    if (b == 0x9F) l = 0xFF;
    t[b] = static_cast<std::uint8_t>(l);
  }
  return t;
}

// Digits, ASCII letters and every byte from 0xC0 up except 0xD7 and 0xF7 count as word bytes; the
// loop below adds the listed bytes in the 0x80 to 0xBF range.
constexpr std::array<bool, 256> MakeWordChars() {
  std::array<bool, 256> t{};
  for (unsigned b = 0; b < 256; ++b) {
    t[b] = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
           (b >= 0xC0 && b != 0xD7 && b != 0xF7);
  }
  for (unsigned b : {0x83u, 0x8Au, 0x8Cu, 0x8Eu, 0x9Au, 0x9Cu, 0x9Eu, 0x9Fu, 0xAAu, 0xB5u, 0xBAu})
    t[b] = true;
  return t;
}

// The tables are built at compile time, so each lookup below is a single index into 256 entries.
constexpr auto kToUnicode = MakeToUnicode();
constexpr auto kToLower = MakeToLower();
constexpr auto kWordChars = MakeWordChars();

// This compares every pair of the 256 entries at compile time. If two bytes shared a character,
// FromUnicode could return only one of them, so the other would not survive a trip through UTF-16
// or UTF-8.
constexpr bool AllDistinct() {
  for (unsigned a = 0; a < 256; ++a)
    for (unsigned b = a + 1; b < 256; ++b)
      if (kToUnicode[a] == kToUnicode[b]) return false;
  return true;
}
static_assert(AllDistinct(), "a byte would not come back unchanged");

// This uses one to three bytes. For example, 0xE9 becomes 0xC3 (0xC0 | 0xE9 >> 6) followed by 0xA9
// (0x80 | 0x29).
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // The code page reaches no further than U+2122, so three bytes are always enough.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when it is malformed (overlong,
// surrogate, beyond U+10FFFF, truncated, or a stray continuation byte).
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
  // The length is checked before any continuation byte is read, so a lead byte at the end of the
  // input returns 0 rather than reading past it.
  if (s.size() - i < len) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  // For "C3 A9", c builds up as (3 << 6) | 0x29 = 0xE9, which is at least 0x80, so the length 2 is
  // returned. For "C0 80", c is 0, which is below min, so the sequence is rejected as overlong.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

char32_t ToUnicode(std::uint8_t b) {
  return kToUnicode[b];
}

// The identity ranges are answered without a search. Any other character is looked up among the 32
// table entries, and -1 means no byte of the code page stands for it.
int FromUnicode(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (std::size_t i = 0; i < kHighControls.size(); ++i)
    if (kHighControls[i] == c) return static_cast<int>(0x80 + i);
  return -1;
}

std::uint8_t ToLower(std::uint8_t b) {
  return kToLower[b];
}

bool IsWordChar(std::uint8_t b) {
  return kWordChars[b];
}

// out must have room for bytes.size() units. Each byte gives exactly one unit, because no table
// value needs a surrogate pair.
void ToUtf16(std::string_view bytes, char16_t* out) {
  for (char ch : bytes) *out++ = static_cast<char16_t>(kToUnicode[static_cast<std::uint8_t>(ch)]);
}

std::string ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) AppendUtf8(out, kToUnicode[static_cast<std::uint8_t>(ch)]);
  return out;
}

// Each character without a byte is counted once in dropped, and a surrogate pair counts as one
// character because i skips its low half. A lone surrogate also has no byte and is counted.
std::string FromUtf16(std::u16string_view text, std::size_t* dropped) {
  std::string out;
  out.reserve(text.size());
  std::size_t lost = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      out += static_cast<char>(u);
      continue;
    }
    // A pair stands for one character, which no byte of the code page reaches.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF)
      ++i;
    const int b = FromUnicode(u);
    if (b < 0)
      ++lost;
    else
      out += static_cast<char>(b);
  }
  if (dropped) *dropped = lost;
  return out;
}

// A malformed sequence counts as one lost character and advances a single byte. For "C3 41", C3 is
// dropped because 41 is not a continuation byte, and 41 then comes through as 'A'.
std::string FromUtf8(std::string_view utf8, std::size_t* dropped) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t lost = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    const std::size_t len = DecodeUtf8(utf8, i, c);
    const int b = len ? FromUnicode(c) : -1;
    if (b < 0)
      ++lost;
    else
      out += static_cast<char>(b);
    i += len ? len : 1;
  }
  if (dropped) *dropped = lost;
  return out;
}

}  // namespace tessary::editor::codepage
