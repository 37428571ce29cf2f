// The 8-bit code page (Windows-1252) through which line bytes are shown, typed, compared and
// exchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Lines hold bytes, one byte per character, and are saved byte for byte. Every byte value maps to
// its own Unicode character so that text going out to the screen or clipboard and coming back in
// never changes a byte. The five bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// map to the C1 control characters of the same value.
namespace tessary::editor::codepage {

// The character byte b stands for. Distinct for all 256 bytes.
char32_t ToUnicode(std::uint8_t b);

// The byte that stands for c, or -1 when the code page has none.
int FromUnicode(char32_t c);

// Lower case by the code page: A-Z, the Latin-1 capitals 0xC0-0xDE except the multiplication sign
// 0xD7, and the four capitals of 0x80-0x9F (S and Z caron, OE, Y diaeresis). Others map to
// themselves.
std::uint8_t ToLower(std::uint8_t b);

// Letters and digits of the code page, the characters of a word for the whole-word search rule.
// A byte counts when its character is a cased, ordinal or other letter, or a decimal digit:
// ASCII letters and digits, f with hook 0x83, S/Z caron and OE 0x8A 0x8C 0x8E 0x9A 0x9C 0x9E,
// Y diaeresis 0x9F, the ordinal indicators 0xAA 0xBA, micro sign 0xB5, and the Latin-1 letters
// 0xC0-0xFF except the multiplication and division signs 0xD7, 0xF7. The underscore, all
// punctuation and symbols, the spacing accents 0x88 and 0x98, the superscript digits and the
// vulgar fractions are not word characters.
bool IsWordChar(std::uint8_t b);

// Whole strings. Bytes to text never fails: every byte has a character.
// Every character of the code page lies in the Basic Multilingual Plane, so in UTF-16 each byte
// is one unit: out receives bytes.size() of them.
void ToUtf16(std::string_view bytes, char16_t* out);
std::string ToUtf8(std::string_view bytes);

// Text to bytes. A character with no byte in the code page is dropped, as is each byte of a
// malformed UTF-8 sequence; when dropped is given it receives how many were dropped, so a caller
// can tell a faithful conversion from a lossy one.
// In UTF-16 a character beyond the Basic Multilingual Plane (a surrogate pair) counts as one,
// and so does a surrogate without its other half.
std::string FromUtf16(std::u16string_view text, std::size_t* dropped = nullptr);
std::string FromUtf8(std::string_view utf8, std::size_t* dropped = nullptr);

}  // namespace tessary::editor::codepage
