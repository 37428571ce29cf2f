// Text that comes in from other programs, in the document's code page: all of it, or a refusal
// that names the character the code page cannot hold.
#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

#include "editor/CodePage.h"

namespace tessary::app {

// The bytes of text pasted, read from the PRIMARY selection, written by a screen reader or given
// as the replacement of a search, each character as the code page writes it (a letter and its
// combining marks where the page has no byte for the whole). A character it cannot write at all
// raises Exception with "<refusal>: U+0141 "Ł" cannot be written in code page 1252", and
// nothing is converted.
std::string IncomingBytes(const QString& text, const editor::TCodePage& page, const char* refusal);
std::string IncomingBytes(std::u16string_view text, const editor::TCodePage& page,
                          const char* refusal);

// The same for UTF-8 that arrives in pieces, as another program hands over a large text: each
// piece is converted as it comes, so the text never exists as a string of characters. Bytes that
// are not UTF-8 are refused as U+FFFD, which is what they would become as a string; a byte order
// mark at the very start is dropped, as Qt drops it.
class TIncomingUtf8 {
 public:
  TIncomingUtf8(const editor::TCodePage& page, const char* refusal)
      : page_(page), refusal_(refusal) {}

  // Appends the bytes of piece to out; a sequence cut off at the piece's end is completed by the
  // next. Raises the refusal at the first character that cannot be written. Never needs more
  // capacity than the size of out and piece together plus kSlack, so that out reserved for the
  // whole text plus kSlack is never moved.
  void Add(std::string_view piece, std::string& out);

  static constexpr std::size_t kSlack = 4;
  // The text has ended: a sequence still incomplete is refused.
  void End();

 private:
  void AddBlock(std::string_view piece, std::string& out);
  // Writes the character c into out at used, which has room for three bytes.
  void Put(char32_t c, char* out, std::size_t& used);
  [[noreturn]] void Refuse(char32_t c) const;

  const editor::TCodePage& page_;
  const char* refusal_;
  char held_[4] = {};
  std::size_t heldCount_ = 0;
  bool started_ = false;
};

// How a refusal names a character: its code point, then the character itself when it can be
// shown.
std::string CharacterName(char32_t c);

}  // namespace tessary::app
