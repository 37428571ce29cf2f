// The editor's clipboard on the system clipboard: plain text plus the private block format.
#include "app/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <string_view>
#include <utility>

#include "app/ClipboardMimeData.h"
#include "app/IncomingText.h"
#include "editor/CodePage.h"
#include "fxt/io/Streams.h"
#if defined(TESSARY_X11_SELECTIONS)
#include "app/X11Selections.h"
#endif
#if defined(Q_OS_WIN)
#include "app/windows/ClipboardText.h"
#endif

namespace tessary::app {

namespace {
QClipboard& SystemClipboard() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) throw Exception("Cannot open clipboard");
  return *clipboard;
}
}  // namespace

QString TQtClipboard::PrivateMimeType() {
  // The name itself, on every platform: on X11 it is the target other programs look for, and
  // Qt for Windows registers a clipboard format under the literal name of each type it writes
  // (its "application/x-qt-windows-mime;value=" form only names formats it reads, and written
  // would register that whole string instead).
  return QString::fromLatin1(editor::kSynEditClipboardFormat);
}

// The private block is the plain text behind a mode byte, so it is the one snapshot both formats
// come from; the text for other programs is made when one of them asks.
void TQtClipboard::SetData(std::string privateBlock) {
  QClipboard& clipboard = SystemClipboard();
#if defined(TESSARY_X11_SELECTIONS)
  x11::ServeTextSelections();
#endif
  clipboard.setMimeData(
      new TClipboardMimeData(PrivateMimeType(), std::move(privateBlock), model_.CodePage()));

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

bool TQtClipboard::ReadPrivateBlock(const std::function<void(std::string_view)>& read) {
  // Our own copy lends its bytes: a paste of a whole document copies them only into the
  // document. The snapshot stays the clipboard's while read runs, which does not touch it.
  if (const auto* own = dynamic_cast<const TClipboardMimeData*>(SystemClipboard().mimeData())) {
    read(own->PrivateBlock());
    return true;
  }
  return TSynClipboard::ReadPrivateBlock(read);
}

std::optional<std::string> TQtClipboard::PlainText() {
  constexpr const char* kRefusal = "Cannot paste the text";
#if defined(TESSARY_X11_SELECTIONS)
  if (std::optional<std::string> text =
          x11::ReadText(QClipboard::Clipboard, model_.CodePage(), kRefusal))
    return text;
#endif
#if defined(Q_OS_WIN)
  // This program's own copy is a data object of Qt's, read through Qt; so is everything on a
  // platform of Qt's own (offscreen), whose clipboard is not the system's.
  if (QGuiApplication::platformName() == QLatin1String("windows") &&
      !SystemClipboard().ownsClipboard()) {
    if (std::optional<std::string> text = ReadClipboardText(model_.CodePage(), kRefusal))
      return text;
  }
#endif
  const QMimeData* data = SystemClipboard().mimeData();
  if (!data) return std::nullopt;
  // Where the owner offers UTF-8 by name (Wayland programs do), its bytes are taken as they
  // are: the string Qt would make of them first is twice their size and one pass more.
  const QString utf8Type = QStringLiteral("text/plain;charset=utf-8");
  if (data->hasFormat(utf8Type)) {
    const QByteArray utf8 = data->data(utf8Type);
    if (!utf8.isEmpty()) {
      std::string text;
      text.reserve(std::size_t(utf8.size()) + TIncomingUtf8::kSlack);
      TIncomingUtf8 incoming(model_.CodePage(), kRefusal);
      incoming.Add(std::string_view(utf8.constData(), std::size_t(utf8.size())), text);
      incoming.End();
      return text;
    }
  }
  if (!data->hasText()) return std::nullopt;
  return IncomingBytes(data->text(), model_.CodePage(), kRefusal);
}

bool TPrimarySelection::Supported() const {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard && clipboard->supportsSelection();
}

bool TPrimarySelection::Owned() const {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard && clipboard->ownsSelection();
}

const QMimeData* TPrimarySelection::Data() const {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard ? clipboard->mimeData(QClipboard::Selection) : nullptr;
}

void TPrimarySelection::SetData(QMimeData* data) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) {
    delete data;
    return;
  }
#if defined(TESSARY_X11_SELECTIONS)
  x11::ServeTextSelections();
#endif
  clipboard->setMimeData(data, QClipboard::Selection);
}

void TPrimarySelection::Clear() {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->clear(QClipboard::Selection);
}

}  // namespace tessary::app
