// The extension rule that gives a name chosen in the save dialog the ".fxt" extension.
#pragma once

#include <QString>

namespace tessary::app {

// Replaces the name's extension by ".fxt", or appends ".fxt" when it has none. The extension
// starts at the last dot that comes after every path separator, so a dotted folder name is
// never taken for one; a last component such as ".hidden" counts as all extension. Letter
// case is not looked at: "MAIN.FXT" becomes "MAIN.fxt".
QString ApplyFxtExtension(const QString& name);

}  // namespace tessary::app
