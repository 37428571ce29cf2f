// The editor's clipboard on the system clipboard: plain text plus the private block format.
#include "QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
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
  // One pass: QString::replace moves the rest of the text once per thousand matches, which
  // for a whole document of short lines is quadratic.
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  const QString unicode = QString::fromStdU32String(editor::codepage::ToU32(text));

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
  std::u32string chars;
  chars.reserve(std::size_t(text.size()));
  for (char32_t c : text.toUcs4()) chars += c;
  return editor::codepage::FromU32(chars);
}

}  // namespace tessary::app
