// File names: the extension rule of the save dialog, and names kept as the bytes they are.
#include "app/FileNames.h"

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

constexpr char16_t kEscapeBase = 0xDC00;

// Length of the valid UTF-8 sequence at bytes[i], or 0 when the byte there starts none
// (overlong forms, surrogates and values past U+10FFFF are not valid).
int ValidSequence(const unsigned char* bytes, qsizetype i, qsizetype size) {
  const unsigned char lead = bytes[i];
  if (lead < 0x80) return 1;
  int length;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > size) return 0;
  if (bytes[i + 1] < low || bytes[i + 1] > high) return 0;
  for (int k = 2; k < length; ++k) {
    if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return 0;
  }
  return length;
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

QString FileNameFromBytes(const QByteArray& bytes) {
#ifdef Q_OS_WIN
  // Windows names are UTF-16 and reach the file system as UTF-8, which holds every one of them.
  return QString::fromUtf8(bytes);
#endif
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype size = bytes.size();
  QString name;
  name.reserve(size);
  qsizetype i = 0;
  while (i < size) {
    qsizetype run = i;
    while (run < size) {
      const int length = ValidSequence(data, run, size);
      if (length == 0) break;
      run += length;
    }
    if (run > i) name += QString::fromUtf8(bytes.constData() + i, run - i);
    if (run < size) name += QChar(char16_t(kEscapeBase + data[run++]));
    i = run;
  }
  return name;
}

std::string FileNameToBytes(const QString& name) {
#ifdef Q_OS_WIN
  return name.toUtf8().toStdString();
#endif
  std::string bytes;
  bytes.reserve(std::size_t(name.size()));
  qsizetype i = 0;
  while (i < name.size()) {
    qsizetype run = i;
    // Escapes stand alone: a high surrogate before one would have made a pair when decoded.
    while (run < name.size() && !(name[run].unicode() >= kEscapeBase + 0x80 &&
                                  name[run].unicode() <= kEscapeBase + 0xFF &&
                                  (run == 0 || !name[run - 1].isHighSurrogate()))) {
      ++run;
    }
    if (run > i) bytes += name.mid(i, run - i).toUtf8().toStdString();
    if (run < name.size()) bytes += char(name[run++].unicode() - kEscapeBase);
    i = run;
  }
  return bytes;
}

}  // namespace tessary::app
