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
  const QMimeData* data = SystemClipboard().mimeData();
  if (!data || !data->hasText()) return std::nullopt;
  return IncomingBytes(data->text(), model_.CodePage(), "Cannot paste the text");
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
  clipboard->setMimeData(data, QClipboard::Selection);
}

void TPrimarySelection::Clear() {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->clear(QClipboard::Selection);
}

}  // namespace tessary::app
