// Text that comes in from other programs, in the document's code page, all of it or none.
#include "app/IncomingText.h"

#include <cstdio>
#include <string_view>

#include "fxt/io/Streams.h"

namespace tessary::app {

std::string CharacterName(char32_t c) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  std::string name = code;
  const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
  if (!surrogate && c <= 0x10FFFF && QChar::isPrint(c) && c != 0xFFFD) {
    name += " \"";
    name += QString::fromUcs4(&c, 1).toStdString();
    name += '"';
  }
  return name;
}

std::string IncomingBytes(const QString& text, const editor::TCodePage& page, const char* refusal) {
  std::size_t dropped = 0;
  char32_t first = 0;
  std::string bytes =
      page.FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                         static_cast<std::size_t>(text.size())),
                     &dropped, &first);
  if (dropped != 0) {
    throw Exception(std::string(refusal) + ": " + CharacterName(first) +
                    " cannot be written in code page " + std::to_string(page.Number()));
  }
  return bytes;
}

}  // namespace tessary::app
