// Text selections on X11 at the X server's pace: another program's text read in the pieces it
// sends and converted as they arrive, and this program's own text handed out a piece at a time
// as a reader asks for it, converted only then.
#pragma once

#include <QClipboard>
#include <optional>
#include <string>

#include "editor/CodePage.h"

namespace tessary::app::x11 {

// Qt's X11 clipboard converts the whole text before the first byte goes out and then sends it
// in pieces as large as one request may be (16 MB), which the X server and the reader copy
// through memory that is never warm; reading, it keeps the whole text twice over (as bytes,
// then as a string twice their size) before the editor sees a byte. Both cost more than the
// transfer itself for a document of a hundred megabytes.
//
// From the first call on, this program answers other programs' requests for the text of its own
// clipboard and PRIMARY offers (UTF8_STRING, text/plain;charset=utf-8, text/plain) itself, in
// pieces of a size the server moves quickly, each converted from the copied bytes just before
// it is sent; every other request, and every request on other platforms, stays with Qt. Does
// nothing when the program does not run on X11.
void ServeTextSelections();

// The text another program holds as the clipboard or PRIMARY selection, read over a connection
// of its own as UTF-8 and turned into the code page's bytes a piece at a time. Nothing when it
// cannot be read that way (not on X11, this program holds the selection, nobody does, the owner
// offers no UTF8_STRING, or the connection reaches another display than Qt's): Qt is asked
// then. Raises the refusal of TIncomingUtf8 for a character the code page cannot hold, and
// "Clipboard paste operation failed." when the owner stops answering.
std::optional<std::string> ReadText(QClipboard::Mode mode, const editor::TCodePage& page,
                                    const char* refusal);

}  // namespace tessary::app::x11
