// The single-byte code pages through which text bytes become characters and back: the Windows
// ANSI code pages 874 and 1250-1258.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tessary::charset {

// Lines hold bytes, one byte per character, and are saved byte for byte. In every code page each
// of the 256 bytes maps to its own character, so text going out to the screen, the clipboard or
// a UTF-8 file and coming back in never changes a byte. A byte the code page leaves undefined
// maps to what Windows gives it: from 0x80 to 0x9F the C1 control of the same value, above that
// a private-use character. Bytes below 0x80 are ASCII in all of them.
class TCodePage {
 public:
  // The tables as generated; see CodePageTables.inc.
  struct TSource {
    int number;
    std::array<char16_t, 256> unicode;
    std::array<std::uint8_t, 256> lower;
    std::array<std::uint32_t, 8> wordBits;
  };

  // A character the code page writes as a sequence of its own characters; see
  // CodePageDecompositions.inc.
  struct TDecomposition {
    int number;
    char16_t unicode;
    std::uint8_t count;
    std::array<std::uint8_t, 3> bytes;
  };

  explicit TCodePage(const TSource& source);
  TCodePage(const TCodePage&) = delete;
  TCodePage& operator=(const TCodePage&) = delete;

  // The code pages there are, in ascending number (874 first).
  static std::span<const TCodePage* const> All();
  // The code page of that number, or nullptr.
  static const TCodePage* Find(int number);
  // By a name as users write it: "1250", "cp1250", "windows-1250" (any case); nullptr when
  // unknown.
  static const TCodePage* FindByName(std::string_view name);
  // Windows-1252, the one a system without a choice of its own gets.
  static const TCodePage& Default();

  int Number() const { return number_; }

  // The character byte b stands for. Distinct for all 256 bytes, and always in the Basic
  // Multilingual Plane.
  char32_t ToUnicode(std::uint8_t b) const { return unicode_[b]; }
  // The byte that stands for c, or -1 when the code page has none.
  int FromUnicode(char32_t c) const;
  // For a character with no byte of its own, the bytes of the shortest sequence of the code
  // page's characters that is canonically equivalent to it: the base letter and tone mark of
  // Vietnamese in 1258 (U+1EC7 as 0xEA 0xF2), a Hebrew letter and its points in 1255. Empty when
  // there is none. Never longer than the character's UTF-8.
  std::string_view Decomposition(char32_t c) const;
  // Appends c as the code page writes it, as its byte or its decomposition; false, with nothing
  // appended, when it can be written neither way.
  bool Append(char32_t c, std::string& out) const;

  // Lower case by the code page: where the character has a one-character lower case that the
  // code page also holds. Others map to themselves.
  std::uint8_t ToLower(std::uint8_t b) const { return lower_[b]; }
  const std::array<std::uint8_t, 256>& LowerTable() const { return lower_; }

  // The characters of a word for the whole-word search rule: letters (cased, ordinal and other,
  // not the spacing accents), decimal digits, and the combining marks that belong to a letter.
  // The underscore, all punctuation and symbols, superscript digits and fractions are not.
  bool IsWordChar(std::uint8_t b) const { return (wordBits_[b / 32] >> (b % 32)) & 1u; }

  // Whole strings. Bytes to text never fails: every byte has a character. In UTF-16 each byte is
  // one unit: out receives bytes.size() of them.
  void ToUtf16(std::string_view bytes, char16_t* out) const;
  std::string ToUtf8(std::string_view bytes) const;
  // The UTF-8 of n bytes into out, which has room for 3 * n; returns the count written.
  std::size_t ToUtf8(const std::uint8_t* bytes, std::size_t n, char* out) const;

  // Text to bytes, each character as Append writes it. A character that cannot be written is
  // dropped, as is each byte of a malformed UTF-8 sequence; when dropped is given it receives
  // how many were dropped, so a caller can tell a faithful conversion from a lossy one, and
  // firstDropped the first of them (U+FFFD for malformed UTF-8), so a refusal can name it. In
  // UTF-16 a character beyond the Basic Multilingual Plane (a surrogate pair) counts as one,
  // and so does a surrogate without its other half (named by itself).
  std::string FromUtf16(std::u16string_view text, std::size_t* dropped = nullptr,
                        char32_t* firstDropped = nullptr) const;
  std::string FromUtf8(std::string_view utf8, std::size_t* dropped = nullptr,
                       char32_t* firstDropped = nullptr) const;

 private:
  struct TReverse {
    char16_t unicode;
    std::uint8_t byte;
  };

  int number_;
  std::array<char16_t, 256> unicode_;
  std::array<std::uint8_t, 256> lower_;
  std::array<std::uint32_t, 8> wordBits_;
  // The characters of bytes 0x80-0xFF by character, for FromUnicode.
  std::array<TReverse, 128> reverse_;
  // Each byte's UTF-8, its length in the last element.
  std::array<std::array<char, 4>, 256> utf8_;
  // This code page's rows of the decomposition table, by character.
  std::span<const TDecomposition> decompositions_;
};

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when it is malformed (overlong,
// surrogate, beyond U+10FFFF, truncated, or a stray continuation byte).
std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& c);

}  // namespace tessary::charset
