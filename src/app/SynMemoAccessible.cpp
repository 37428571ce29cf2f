// The editor widget's accessibility: text, caret and selection as offsets, and change events.
#include "app/SynMemoAccessible.h"

#include <QAccessible>
#include <QScrollBar>
#include <algorithm>
#include <utility>

#include "app/ErrorReport.h"
#include "app/IncomingText.h"
#include "app/SynMemo.h"
#include "editor/CodePage.h"

namespace tessary::app {

using editor::TBufferCoord;

// ---- The interface --------------------------------------------------------------------------

namespace {
QAccessibleInterface* Factory(const QString& className, QObject* object) {
  if (className == QLatin1String(TSynMemo::staticMetaObject.className()) && object &&
      object->isWidgetType()) {
    if (auto* memo = qobject_cast<TSynMemo*>(object)) return new TSynMemoAccessible(memo);
  }
  return nullptr;
}
}  // namespace

void TSynMemoAccessible::Install() {
  static const bool installed = [] {
    QAccessible::installFactory(Factory);
    return true;
  }();
  (void)installed;
}

TSynMemoAccessible::TSynMemoAccessible(TSynMemo* memo)
    : QAccessibleWidget(memo, QAccessible::EditableText) {}

TSynMemo& TSynMemoAccessible::Memo() const {
  return *static_cast<TSynMemo*>(widget());
}

const TAccessibleText& TSynMemoAccessible::Offered() const {
  return Memo().AccessibleText();
}

void* TSynMemoAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  if (type == QAccessible::EditableTextInterface)
    return static_cast<QAccessibleEditableTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TSynMemoAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.editable = true;
  state.multiLine = true;
  state.selectableText = true;
  state.focusable = true;
  return state;
}

QString TSynMemoAccessible::text(QAccessible::Text type) const {
  // The whole text as a value only while it is short enough to pass in one message; readers
  // take longer text through the text interface, a piece at a time.
  if (type == QAccessible::Value) {
    return Offered().Length() <= TAccessibleText::kEventChars
               ? Offered().Text(0, Offered().Length())
               : QString();
  }
  if (type == QAccessible::Name && widget()->accessibleName().isEmpty()) {
    return QStringLiteral("Text");
  }
  return QAccessibleWidget::text(type);
}

void TSynMemoAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = 0;
  if (selectionIndex < 0 || selectionIndex >= Offered().SelectionCount()) return;
  Offered().Selection(selectionIndex, startOffset, endOffset);
}

int TSynMemoAccessible::selectionCount() const {
  return Offered().SelectionCount();
}

void TSynMemoAccessible::addSelection(int startOffset, int endOffset) {
  setSelection(0, startOffset, endOffset);
}

void TSynMemoAccessible::removeSelection(int selectionIndex) {
  if (selectionIndex != 0) return;
  Guarded([&] { Memo().Model().ClearSelection(); });
}

void TSynMemoAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
  if (selectionIndex != 0) return;
  Guarded([&] {
    Memo().Model().SetSelection(Offered().PositionOf(startOffset), Offered().PositionOf(endOffset));
  });
}

int TSynMemoAccessible::cursorPosition() const {
  return Offered().CaretOffset();
}

void TSynMemoAccessible::setCursorPosition(int position) {
  Guarded([&] { Memo().Model().SetCaretXY(Offered().PositionOf(position)); });
}

QString TSynMemoAccessible::text(int startOffset, int endOffset) const {
  const int length = Offered().Length();
  return Offered().Text(startOffset, endOffset < 0 ? length : endOffset);
}

int TSynMemoAccessible::characterCount() const {
  return Offered().Length();
}

QRect TSynMemoAccessible::characterRect(int offset) const {
  const TSynMemo& memo = Memo();
  // The caret past its line's end has the line's end as its offset, and its own column here.
  const TBufferCoord caret = memo.Model().CaretXY();
  const bool caretBeyond = offset == Offered().CaretOffset() &&
                           caret.Char > memo.Model().Document().LineLength(caret.Line) + 1;
  const QPointF corner = memo.PointOf(caretBeyond ? caret : Offered().PositionOf(offset));
  const QRectF cell(corner, QSizeF(memo.CharAdvance(), memo.LineHeight()));
  const QRect local = cell.toAlignedRect();
  return QRect(memo.viewport()->mapToGlobal(local.topLeft()), local.size());
}

int TSynMemoAccessible::offsetAtPoint(const QPoint& point) const {
  const TSynMemo& memo = Memo();
  const QPoint local = memo.viewport()->mapFromGlobal(point);
  if (!memo.viewport()->rect().contains(local)) return -1;
  // The character under the point, not the nearest boundary: step back half a cell.
  const QPointF left(local.x() - memo.CharAdvance() / 2, local.y());
  return Offered().OffsetOf(memo.PositionAt(left));
}

void TSynMemoAccessible::scrollToSubstring(int startIndex, int endIndex) {
  Guarded([&] {
    editor::TSynEditModel& model = Memo().Model();
    const TBufferCoord end = Offered().PositionOf(endIndex);
    const TBufferCoord start = Offered().PositionOf(startIndex);
    // Bring the end into view, then the start, so the start wins when both cannot show.
    model.SetTopLine(std::min(model.TopLine(), end.Line));
    if (end.Line >= model.TopLine() + model.LinesInWindow())
      model.SetTopLine(end.Line - model.LinesInWindow() + 1);
    if (start.Line < model.TopLine()) model.SetTopLine(start.Line);
  });
}

QString TSynMemoAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
  // One run of plain text: no attribute changes anywhere.
  *startOffset = 0;
  *endOffset = characterCount();
  (void)offset;
  return QString();
}

QString TSynMemoAccessible::Piece(int offset, QAccessible::TextBoundaryType boundaryType,
                                  TPieceSide side, int* startOffset, int* endOffset) const {
  // -2 stands for the caret, by Qt's convention; some bridges pass it on unconverted.
  if (offset == -2) offset = cursorPosition();
  TTextPiece piece = FindPiece(Offered(), offset, boundaryType, side);
  *startOffset = piece.Start;
  *endOffset = piece.End;
  return std::move(piece.Text);
}

QString TSynMemoAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int* startOffset, int* endOffset) const {
  return Piece(offset, boundaryType, TPieceSide::Before, startOffset, endOffset);
}

QString TSynMemoAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int* startOffset, int* endOffset) const {
  return Piece(offset, boundaryType, TPieceSide::At, startOffset, endOffset);
}

QString TSynMemoAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int* startOffset, int* endOffset) const {
  return Piece(offset, boundaryType, TPieceSide::After, startOffset, endOffset);
}

void TSynMemoAccessible::deleteText(int startOffset, int endOffset) {
  replaceText(startOffset, endOffset, QString());
}

void TSynMemoAccessible::insertText(int offset, const QString& text) {
  replaceText(offset, offset, text);
}

void TSynMemoAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
  Guarded([&] {
    editor::TSynEditModel& model = Memo().Model();
    // Refused before anything changes when the code page cannot hold a character of it.
    std::string bytes = IncomingBytes(text, model.CodePage(), "Cannot insert the text");
    const editor::TSynSelectionMode mode = model.SelectionMode();
    // Offsets run through the text as a stream, whatever mode the user selects in.
    model.SetSelectionMode(editor::smNormal);
    model.SetSelection(Offered().PositionOf(startOffset), Offered().PositionOf(endOffset));
    model.SetSelText(bytes);
    model.SetSelectionMode(mode);
  });
}

}  // namespace tessary::app
