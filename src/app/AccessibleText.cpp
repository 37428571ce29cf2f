// The text offered to screen readers, through the document's index, and its change events.
#include "AccessibleText.h"

#include <QAccessible>
#include <algorithm>
#include <climits>

namespace tessary::app {

using editor::TBufferCoord;

namespace {

int Clamped(std::int64_t offset) {
  return static_cast<int>(std::clamp<std::int64_t>(offset, 0, INT_MAX));
}

}  // namespace

TAccessibleText::TAccessibleText(editor::TSynEditModel& model, QObject& target)
    : model_(model), target_(target) {
  model_.AddWatcher(this);
}

TAccessibleText::~TAccessibleText() {
  model_.RemoveWatcher(this);
}

QString TAccessibleText::Decode(std::string_view bytes) const {
  QString text(qsizetype(bytes.size()), Qt::Uninitialized);
  model_.CodePage().ToUtf16(bytes, reinterpret_cast<char16_t*>(text.data()));
  return text;
}

int TAccessibleText::Length() const {
  return Clamped(model_.Document().TextLength());
}

QString TAccessibleText::Text(int start, int end) const {
  const editor::TSynDocument& d = model_.Document();
  start = std::clamp(start, 0, Length());
  end = std::clamp(end, start, Length());
  if (start == end) return QString();
  const TBufferCoord from = d.PositionOf(start), to = d.PositionOf(end);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(end - start));
  for (int line = from.Line; line <= to.Line; ++line) {
    const std::string_view text = d.Line(line - 1);
    const std::size_t a = line == from.Line ? static_cast<std::size_t>(from.Char - 1) : 0;
    const std::size_t b = line == to.Line ? static_cast<std::size_t>(to.Char - 1) : text.size();
    if (line > from.Line) bytes += '\n';
    bytes.append(text.substr(a, b - a));
  }
  return Decode(bytes);
}

int TAccessibleText::OffsetOf(TBufferCoord pos) const {
  return Clamped(model_.Document().OffsetOf(pos));
}

TBufferCoord TAccessibleText::PositionOf(int offset) const {
  return model_.Document().PositionOf(offset);
}

int TAccessibleText::CaretOffset() const {
  return OffsetOf(model_.CaretXY());
}

int TAccessibleText::SelectionCount() const {
  if (!model_.SelAvail()) return 0;
  if (model_.SelectionMode() != editor::smColumn) return 1;
  return model_.BlockEnd().Line - model_.BlockBegin().Line + 1;
}

void TAccessibleText::Selection(int index, int* start, int* end) const {
  const editor::TSynEditModel& model = model_;
  if (!model.SelAvail()) {
    *start = *end = CaretOffset();
    return;
  }
  TBufferCoord from = model.BlockBegin(), to = model.BlockEnd();
  switch (model.SelectionMode()) {
    case editor::smColumn: {
      // The same display columns on each line of the block, found in that line's own text.
      const int line = std::clamp(from.Line + index, from.Line, to.Line);
      const editor::TSynEditModel::TLineSelection columns = model.SelectionOnLine(line);
      from = {model.DisplayToCharColumn(line, columns.FromColumn), line};
      to = {model.DisplayToCharColumn(line, columns.ToColumn), line};
      break;
    }
    case editor::smLine:
      // Whole lines, with the last one's line break.
      from.Char = 1;
      to = {1, to.Line + 1};
      if (to.Line > model.Document().LineCount()) to = {INT_MAX / 2, model.Document().LineCount()};
      break;
    case editor::smNormal:
      break;
  }
  *start = OffsetOf(from);
  *end = OffsetOf(to);
}

// ---- Events ---------------------------------------------------------------------------------

bool TAccessibleText::WantsEdits() const {
  // Qt passes events on only while an assistive tool is active; until then nothing is kept.
  return QAccessible::isActive();
}

void TAccessibleText::TellSpan(std::int64_t at, std::int64_t removed, std::int64_t inserted) {
  if (removed > kEventChars || inserted > kEventChars || (removed <= 0 && inserted <= 0)) return;
  // What was there is gone from the document: each of its characters is told as an object
  // replacement character, so offsets and lengths stay right for whoever keeps count.
  const QString old(qsizetype(std::max<std::int64_t>(0, removed)), QChar(0xFFFC));
  const QString now = Text(Clamped(at), Clamped(at + inserted));
  QAccessibleTextUpdateEvent event(&target_, Clamped(at), old, now);
  QAccessible::updateAccessibility(&event);
}

void TAccessibleText::DocumentEdited(const editor::TSynChange& change,
                                     const editor::TSynTextEdits& edits) {
  if (!QAccessible::isActive()) return;
  const editor::TSynDocument& d = model_.Document();
  if (change.Reloaded) {
    TellSpan(0, edits.LengthBefore, edits.LengthAfter);
    return;
  }
  if (edits.Dropped) {
    // Too large to have been kept: everything between the note's lines, or from its first line
    // to the end when lines came or went.
    const std::int64_t start = change.FirstLine > 0 ? d.OffsetOf({1, change.FirstLine}) : 0;
    const std::int64_t end = change.FirstLine > 0 && change.LinesDelta == 0
                                 ? d.OffsetOf({INT_MAX, change.LastLine})
                                 : edits.LengthAfter;
    const std::int64_t inserted = end - start;
    TellSpan(start, inserted - (edits.LengthAfter - edits.LengthBefore), inserted);
    return;
  }
  for (const editor::TSynTextEdit& edit : edits.List) {
    const int at = Clamped(edit.Offset);
    if (!edit.Removed.empty() && std::int64_t(edit.Removed.size()) <= kEventChars) {
      QAccessibleTextRemoveEvent event(&target_, at, Decode(edit.Removed));
      QAccessible::updateAccessibility(&event);
    }
    if (!edit.Inserted.empty() && std::int64_t(edit.Inserted.size()) <= kEventChars) {
      QAccessibleTextInsertEvent event(&target_, at, Decode(edit.Inserted));
      QAccessible::updateAccessibility(&event);
    }
  }
}

void TAccessibleText::Changed(const editor::TSynChange& change) {
  if (!QAccessible::isActive()) return;
  const bool textChanged = change.FirstLine != 0 || change.LinesDelta != 0 || change.Reloaded;
  if (change.SelectionChanged) {
    int start = 0, end = 0;
    Selection(0, &start, &end);
    QAccessibleTextSelectionEvent event(&target_, start, end);
    event.setCursorPosition(CaretOffset());
    QAccessible::updateAccessibility(&event);
  }
  if (change.CaretMoved || textChanged) {
    QAccessibleTextCursorEvent event(&target_, CaretOffset());
    QAccessible::updateAccessibility(&event);
  }
}

}  // namespace tessary::app
