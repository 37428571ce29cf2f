// File names: the extension rule of the save dialog, and names kept as the bytes they are.
#pragma once

#include <QByteArray>
#include <QString>
#include <string>

namespace tessary::app {

// Replaces the name's extension by ".fxt", or appends ".fxt" when it has none. The extension
// starts at the last dot that comes after every path separator, so a dotted folder name is
// never taken for one; a last component such as ".hidden" counts as all extension. Letter
// case is not looked at: "MAIN.FXT" becomes "MAIN.fxt".
QString ApplyFxtExtension(const QString& name);

// A file name on Linux is bytes, not always UTF-8, and Qt's own decoding turns the bytes it
// cannot read into U+FFFD for good. These two keep them: valid UTF-8 reads as the text it is,
// and each byte that is not part of valid UTF-8 becomes the lone surrogate U+DC00 + byte, which
// no decoder of real text produces. FileNameToBytes(FileNameFromBytes(b)) == b for every b.
QString FileNameFromBytes(const QByteArray& bytes);
// The bytes a name stands for, to hand to the system; a name without such escapes gives its
// UTF-8 form, as QFile::encodeName does.
std::string FileNameToBytes(const QString& name);

}  // namespace tessary::app
