// The extension rule that gives a name chosen in the save dialog the ".fxt" extension.
#include "FileNames.h"

namespace tessary::app {

namespace {

// "\" and ":" separate paths only on Windows; elsewhere they are ordinary file-name characters.
bool IsDelimiter(QChar c) {
#ifdef Q_OS_WIN
  return c == u'.' || c == u'/' || c == u'\\' || c == u':';
#else
  return c == u'.' || c == u'/';
#endif
}

}  // namespace

QString ApplyFxtExtension(const QString& name) {
  const QString extension = QStringLiteral(".fxt");
  for (qsizetype i = name.size() - 1; i >= 0; --i) {
    if (!IsDelimiter(name[i])) continue;
    if (name[i] == u'.') return name.left(i) + extension;
    break;
  }
  return name + extension;
}

}  // namespace tessary::app
