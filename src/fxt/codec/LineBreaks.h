// Where a line of text ends: the one rule the codec's neighbours, the file layer and the editor
// read text by.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessary {

// A line ends at CR, at LF, and at a CR LF pair, which is one break. A NUL is no break in the
// text itself, but it ends the bytes of a line: the editor cuts what it loads or is given at
// the first one, and the format stores it as a break (so a save reports it).
inline constexpr char kLineBreakCr = '\r';
inline constexpr char kLineBreakLf = '\n';

inline constexpr bool IsLineBreak(std::uint8_t c) {
  return c == kLineBreakCr || c == kLineBreakLf;
}
// A break or a NUL: a byte no line holds.
inline constexpr bool EndsLineBytes(std::uint8_t c) {
  return IsLineBreak(c) || c == 0;
}
// Whether c begins a break when the byte before it was (afterCr) or was not a CR: every CR
// does, and an LF that does not finish a CR LF.
inline constexpr bool StartsLineBreak(bool afterCr, std::uint8_t c) {
  return c == kLineBreakCr || (c == kLineBreakLf && !afterCr);
}
// Where the break at text[at] (at < n, a CR or LF) ends: past a CR LF as one.
inline constexpr std::size_t PastLineBreak(const char* text, std::size_t at, std::size_t n) {
  if (text[at] == kLineBreakCr && at + 1 < n && text[at + 1] == kLineBreakLf) return at + 2;
  return at + 1;
}

}  // namespace tessary
