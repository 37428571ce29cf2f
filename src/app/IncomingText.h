// Text that comes in from other programs, in the document's code page: all of it, or a refusal
// that names the character the code page cannot hold.
#pragma once

#include <QString>
#include <string>

#include "editor/CodePage.h"

namespace tessary::app {

// The bytes of text pasted, read from the PRIMARY selection, written by a screen reader or given
// as the replacement of a search, each character as the code page writes it (a letter and its
// combining marks where the page has no byte for the whole). A character it cannot write at all
// raises Exception with "<refusal>: U+0141 "Ł" cannot be written in code page 1252", and
// nothing is converted.
std::string IncomingBytes(const QString& text, const editor::TCodePage& page, const char* refusal);

// How a refusal names a character: its code point, then the character itself when it can be
// shown.
std::string CharacterName(char32_t c);

}  // namespace tessary::app
