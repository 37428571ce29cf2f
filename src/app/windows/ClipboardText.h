// The clipboard's text on Windows, read through the system rather than through Qt.
#pragma once

#include <optional>
#include <string>

#include "editor/CodePage.h"

namespace tessary::app {

// Qt 6.4 turns a pasted CF_UNICODETEXT into a string and then replaces its CR LF pairs a
// thousand at a time, moving all the text after them each time: a paste of a hundred megabytes
// from another program would not end. This reads CF_UNICODETEXT as it lies in the clipboard
// and converts it to the code page's bytes in one pass, its CR LF left for the paste to make
// LF. Nothing when the clipboard holds no such text or cannot be opened (Qt is asked then);
// raises the refusal of IncomingBytes.
std::optional<std::string> ReadClipboardText(const editor::TCodePage& page, const char* refusal);

}  // namespace tessary::app
