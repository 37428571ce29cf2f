// The editor's clipboard on the system clipboard: plain text plus the private block format.
#include "QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstring>
#include <string_view>

#include "CodePage.h"
#include "Streams.h"

namespace tessary::app {

namespace {
QClipboard& SystemClipboard() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) throw Exception("Cannot open clipboard");
  return *clipboard;
}
}  // namespace

QString TQtClipboard::PrivateMimeType() {
  // On Windows Qt registers a clipboard format of the given name only through this form; on X11
  // the name itself is the target other programs look for.
#if defined(Q_OS_WIN)
  return QStringLiteral("application/x-qt-windows-mime;value=\"%1\"")
      .arg(QLatin1String(editor::kSynEditClipboardFormat));
#else
  return QString::fromLatin1(editor::kSynEditClipboardFormat);
#endif
}

void TQtClipboard::SetData(const std::string& plainText, const std::string& privateBlock) {
  QClipboard& clipboard = SystemClipboard();
  // Other programs get text in the platform's convention: no NUL, and line feeds that Qt turns
  // into CR LF itself where the platform wants them.
  std::string_view bytes = plainText;
  while (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
  // One pass straight into the string's own storage, one UTF-16 unit a byte, with each CR LF
  // cut to LF. (QString::replace moves the rest of the text once per thousand matches, which
  // for a whole document of short lines is quadratic; a UTF-32 step between would take four
  // bytes a character more.)
  const editor::TCodePage& page = model_.CodePage();
  QString unicode(qsizetype(bytes.size()), Qt::Uninitialized);
  char16_t* out = reinterpret_cast<char16_t*>(unicode.data());
  char16_t* const begin = out;
  for (std::size_t i = 0; i < bytes.size();) {
    const void* cr = std::memchr(bytes.data() + i, '\r', bytes.size() - i);
    const std::size_t end =
        cr ? std::size_t(static_cast<const char*>(cr) - bytes.data()) : bytes.size();
    page.ToUtf16(bytes.substr(i, end - i), out);
    out += end - i;
    i = end;
    if (i == bytes.size()) break;
    if (i + 1 == bytes.size() || bytes[i + 1] != '\n') *out++ = u'\r';
    ++i;
  }
  unicode.truncate(qsizetype(out - begin));

  auto* data = new QMimeData;
  data->setText(unicode);
  data->setData(PrivateMimeType(), QByteArray(privateBlock.data(), qsizetype(privateBlock.size())));
  clipboard.setMimeData(data);

  const QMimeData* placed = clipboard.mimeData();
  if (!placed || !placed->hasFormat(PrivateMimeType())) {
    throw Exception("Clipboard copy operation failed");
  }
}

std::optional<std::string> TQtClipboard::PrivateBlock() {
  const QMimeData* data = SystemClipboard().mimeData();
  if (!data || !data->hasFormat(PrivateMimeType())) return std::nullopt;
  const QByteArray block = data->data(PrivateMimeType());
  // The format is announced but its data cannot be had: the owner failed to deliver it.
  if (block.isEmpty()) throw Exception("Clipboard paste operation failed.");
  return std::string(block.constData(), std::size_t(block.size()));
}

std::optional<std::string> TQtClipboard::PlainText() {
  const QMimeData* data = SystemClipboard().mimeData();
  if (!data || !data->hasText()) return std::nullopt;
  const QString text = data->text();
  return model_.CodePage().FromUtf16(std::u16string_view(
      reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())));
}

}  // namespace tessary::app
