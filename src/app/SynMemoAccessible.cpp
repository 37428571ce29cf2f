// The editor widget's accessibility: text, caret and selection as offsets, and change events.
#include "SynMemoAccessible.h"

#include <QAccessible>
#include <QScrollBar>
#include <algorithm>

#include "CodePage.h"
#include "ErrorReport.h"
#include "SynMemo.h"

namespace tessary::app {

using editor::TBufferCoord;

namespace {

QString Decode(const editor::TCodePage& page, std::string_view bytes) {
  QString text(qsizetype(bytes.size()), Qt::Uninitialized);
  page.ToUtf16(bytes, reinterpret_cast<char16_t*>(text.data()));
  return text;
}

std::string Encode(const editor::TCodePage& page, const QString& text) {
  return page.FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                            std::size_t(text.size())));
}

}  // namespace

// ---- The window of text ---------------------------------------------------------------------

int TAccessibleTextWindow::FirstLine() const {
  const int count = memo_.Model().LineCount();
  return std::clamp(first_, 1, std::max(1, count - kLines + 1));
}

int TAccessibleTextWindow::LineCount() const {
  return std::clamp(memo_.Model().LineCount() - FirstLine() + 1, 0, kLines);
}

QString TAccessibleTextWindow::Text() const {
  QString text;
  const int first = FirstLine();
  for (int i = 0; i < LineCount(); ++i) {
    if (i) text += QLatin1Char('\n');
    text += Decode(memo_.Model().CodePage(), memo_.Model().Line(first - 1 + i));
  }
  return text;
}

int TAccessibleTextWindow::Length() const {
  long long length = 0;
  const int first = FirstLine();
  for (int i = 0; i < LineCount(); ++i) {
    length += (i ? 1 : 0) + static_cast<long long>(memo_.Model().Line(first - 1 + i).size());
  }
  return int(std::min<long long>(length, INT_MAX));
}

int TAccessibleTextWindow::OffsetOf(TBufferCoord pos) const {
  const int first = FirstLine();
  const int count = LineCount();
  if (count == 0) return 0;
  if (pos.Line < first) return 0;
  if (pos.Line >= first + count) return Length();
  long long offset = 0;
  for (int line = first; line < pos.Line; ++line) {
    offset += static_cast<long long>(memo_.Model().Line(line - 1).size()) + 1;
  }
  const long long length = static_cast<long long>(memo_.Model().Line(pos.Line - 1).size());
  offset += std::clamp<long long>(pos.Char - 1, 0, length);
  return int(std::min<long long>(offset, INT_MAX));
}

TBufferCoord TAccessibleTextWindow::PositionOf(int offset) const {
  const int first = FirstLine();
  const int count = LineCount();
  long long left = std::max(0, offset);
  for (int i = 0; i < count; ++i) {
    const long long length = static_cast<long long>(memo_.Model().Line(first - 1 + i).size());
    if (left <= length || i == count - 1) {
      return {int(std::min(left, length)) + 1, first + i};
    }
    left -= length + 1;
  }
  return {1, first};
}

int TAccessibleTextWindow::CaretOffset() const {
  return OffsetOf(memo_.Model().CaretXY());
}

void TAccessibleTextWindow::Selection(int* start, int* end) const {
  const editor::TSynEditModel& model = memo_.Model();
  if (!model.SelAvail()) {
    *start = *end = CaretOffset();
    return;
  }
  TBufferCoord from = model.BlockBegin(), to = model.BlockEnd();
  if (model.SelectionMode() == editor::smLine) {
    // Whole lines, with the last one's line break.
    from.Char = 1;
    to = {1, to.Line + 1};
    if (to.Line > model.LineCount()) to = {INT_MAX / 2, model.LineCount()};
  }
  *start = OffsetOf(from);
  *end = OffsetOf(to);
}

void TAccessibleTextWindow::Follow() {
  const int caret = memo_.Model().CaretXY().Line;
  const int first = FirstLine();
  if (caret >= first && caret < first + kLines) return;
  first_ = std::max(1, caret - kLines / 2);
}

std::string TAccessibleTextWindow::LineBytes(int line) const {
  return std::string(memo_.Model().Line(line - 1));
}

void TAccessibleTextWindow::Refill() {
  heardFirst_ = FirstLine();
  heard_.clear();
  for (int i = 0; i < LineCount(); ++i) heard_.push_back(LineBytes(heardFirst_ + i));
  heardValid_ = true;
}

void TAccessibleTextWindow::Changed(const editor::TSynChange& change) {
  // Qt passes events on only while an assistive tool is active; until then nothing is kept.
  if (!QAccessible::isActive()) {
    heardValid_ = false;
    heard_.clear();
    return;
  }
  Follow();
  const bool textChanged = change.FirstLine != 0 || change.LinesDelta != 0 || change.Reloaded;
  if (!heardValid_) {
    Refill();
  } else if (textChanged || heardFirst_ != FirstLine()) {
    // Only the lines that changed are compared: from the first changed line to the last one, or
    // to the window's end when lines came or went. A change above the window, or a window that
    // moved, is told as one update of the whole window.
    const bool whole =
        change.Reloaded || heardFirst_ != FirstLine() || change.FirstLine < heardFirst_;
    const int from = whole ? heardFirst_ : change.FirstLine;
    const int oldLast =
        whole || change.LinesDelta != 0 ? heardFirst_ + int(heard_.size()) - 1 : change.LastLine;
    const int newFirst = whole ? FirstLine() : from;
    const int newLast =
        whole || change.LinesDelta != 0 ? FirstLine() + LineCount() - 1 : change.LastLine;
    std::string before, after;
    for (int line = from; line <= oldLast; ++line) {
      const int index = line - heardFirst_;
      if (index < 0 || index >= int(heard_.size())) continue;
      if (line > from) before += '\n';
      before += heard_[std::size_t(index)];
    }
    for (int line = newFirst; line <= newLast && line <= memo_.Model().LineCount(); ++line) {
      if (line > newFirst) after += '\n';
      after += memo_.Model().Line(line - 1);
    }
    long long base = 0;
    if (!whole) {
      for (int index = 0; index < from - heardFirst_ && index < int(heard_.size()); ++index) {
        base += static_cast<long long>(heard_[std::size_t(index)].size()) + 1;
      }
    }
    std::size_t prefix = 0;
    const std::size_t shorter = std::min(before.size(), after.size());
    while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
      ++suffix;
    }
    const QString removed =
        Decode(memo_.Model().CodePage(),
               std::string_view(before).substr(prefix, before.size() - prefix - suffix));
    const QString inserted =
        Decode(memo_.Model().CodePage(),
               std::string_view(after).substr(prefix, after.size() - prefix - suffix));
    const int at = int(std::min<long long>(base + static_cast<long long>(prefix), INT_MAX));
    Refill();
    if (whole) {
      QAccessibleTextUpdateEvent event(&memo_, at, removed, inserted);
      QAccessible::updateAccessibility(&event);
    } else {
      if (!removed.isEmpty()) {
        QAccessibleTextRemoveEvent event(&memo_, at, removed);
        QAccessible::updateAccessibility(&event);
      }
      if (!inserted.isEmpty()) {
        QAccessibleTextInsertEvent event(&memo_, at, inserted);
        QAccessible::updateAccessibility(&event);
      }
    }
  }
  if (change.SelectionChanged) {
    int start = 0, end = 0;
    Selection(&start, &end);
    QAccessibleTextSelectionEvent event(&memo_, start, end);
    event.setCursorPosition(CaretOffset());
    QAccessible::updateAccessibility(&event);
  }
  if (change.CaretMoved || textChanged) {
    QAccessibleTextCursorEvent event(&memo_, CaretOffset());
    QAccessible::updateAccessibility(&event);
  }
}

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

const TAccessibleTextWindow& TSynMemoAccessible::Window() const {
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
  if (type == QAccessible::Value) return Window().Text();
  if (type == QAccessible::Name && widget()->accessibleName().isEmpty()) {
    return QStringLiteral("Text");
  }
  return QAccessibleWidget::text(type);
}

void TSynMemoAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = 0;
  if (selectionIndex != 0 || !Memo().Model().SelAvail()) return;
  Window().Selection(startOffset, endOffset);
}

int TSynMemoAccessible::selectionCount() const {
  return Memo().Model().SelAvail() ? 1 : 0;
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
    Memo().Model().SetSelection(Window().PositionOf(startOffset), Window().PositionOf(endOffset));
  });
}

int TSynMemoAccessible::cursorPosition() const {
  return Window().CaretOffset();
}

void TSynMemoAccessible::setCursorPosition(int position) {
  Guarded([&] { Memo().Model().SetCaretXY(Window().PositionOf(position)); });
}

QString TSynMemoAccessible::text(int startOffset, int endOffset) const {
  const QString all = Window().Text();
  startOffset = std::clamp(startOffset, 0, int(all.size()));
  endOffset = endOffset < 0 ? int(all.size()) : std::clamp(endOffset, startOffset, int(all.size()));
  return all.mid(startOffset, endOffset - startOffset);
}

int TSynMemoAccessible::characterCount() const {
  return Window().Length();
}

QRect TSynMemoAccessible::characterRect(int offset) const {
  const TSynMemo& memo = Memo();
  const QPointF corner = memo.PointOf(Window().PositionOf(offset));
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
  return Window().OffsetOf(memo.PositionAt(left));
}

void TSynMemoAccessible::scrollToSubstring(int startIndex, int endIndex) {
  Guarded([&] {
    editor::TSynEditModel& model = Memo().Model();
    const TBufferCoord end = Window().PositionOf(endIndex);
    const TBufferCoord start = Window().PositionOf(startIndex);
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

void TSynMemoAccessible::deleteText(int startOffset, int endOffset) {
  replaceText(startOffset, endOffset, QString());
}

void TSynMemoAccessible::insertText(int offset, const QString& text) {
  replaceText(offset, offset, text);
}

void TSynMemoAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
  Guarded([&] {
    editor::TSynEditModel& model = Memo().Model();
    const editor::TSynSelectionMode mode = model.SelectionMode();
    // Offsets run through the text as a stream, whatever mode the user selects in.
    model.SetSelectionMode(editor::smNormal);
    model.SetSelection(Window().PositionOf(startOffset), Window().PositionOf(endOffset));
    model.SetSelText(Encode(model.CodePage(), text));
    model.SetSelectionMode(mode);
  });
}

}  // namespace tessary::app
