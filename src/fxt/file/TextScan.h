// What encoding would lose from a text, found while it streams past: its first blank line
// (the format stores each run of line breaks as one) and its first NUL byte (which reads
// back as a line break). Lines end at LF, CR LF or CR and are counted from 1.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessary {

class TTextScan {
 public:
  // Takes the next n bytes of the text.
  void Scan(const std::uint8_t* bytes, std::size_t n);

  // 0 while none has been seen.
  std::int64_t FirstBlankLine() const { return firstBlank_; }
  std::int64_t FirstNulLine() const { return firstNul_; }

  // The per-byte form that Scan must agree with; public for the tests.
  void ScanScalar(const std::uint8_t* bytes, std::size_t n);

 private:
  void Step(std::uint8_t c);

  std::int64_t lineEnds_ = 0;
  // A text starts as if after a line break, so a break at its first byte is a blank line 1.
  std::uint8_t prev_ = '\n';
  std::int64_t firstBlank_ = 0;
  std::int64_t firstNul_ = 0;
};

// LF bytes in n bytes.
std::size_t CountLineFeeds(const std::uint8_t* bytes, std::size_t n);

}  // namespace tessary
