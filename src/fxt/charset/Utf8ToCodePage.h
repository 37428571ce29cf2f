// UTF-8 text to the bytes of a code page as it streams past, in pieces of any size, stopping
// at the first character the code page cannot hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "fxt/charset/CodePages.h"

namespace tessary::charset {

class TUtf8ToCodePage {
 public:
  explicit TUtf8ToCodePage(const TCodePage& page) : page_(page) {}

  struct TFault {
    enum class TKind {
      // A character the code page has no byte for.
      kNoByte,
      // Bytes that are not UTF-8 (or a sequence the text ends inside).
      kMalformed,
    };
    TKind kind;
    // For kNoByte.
    char32_t character;
    // Lines end at LF, CR LF or CR and are counted from 1.
    std::int64_t line;
  };

  // Converts the next n bytes into out, which has room for n + 1 (a sequence begun in the last
  // piece ends in this one); returns the count written. A sequence cut off at the end of the
  // piece is held for the next. A byte order mark at the very start is no text and is skipped.
  // After a fault nothing more is converted: what comes before it is written, and Fault() says
  // what and where.
  std::size_t Add(const std::uint8_t* in, std::size_t n, std::uint8_t* out);
  // The text has ended; a sequence still held is a fault.
  void End();

  const std::optional<TFault>& Fault() const { return fault_; }

 private:
  // One whole character: its byte into out, or the fault.
  bool Put(char32_t c, std::uint8_t*& out);
  void Count(std::uint8_t b);

  const TCodePage& page_;
  std::optional<TFault> fault_;
  std::uint8_t held_[4] = {};
  std::size_t heldCount_ = 0;
  bool started_ = false;
  std::int64_t line_ = 1;
  bool afterCr_ = false;
};

}  // namespace tessary::charset
