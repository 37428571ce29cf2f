// The window of text offered to screen readers, and the change events sent for it.
#include "AccessibleTextWindow.h"

#include <QAccessible>
#include <algorithm>
#include <climits>

namespace tessary::app {

using editor::TBufferCoord;

namespace {

// Sizes the string at one UTF-16 unit a byte and lets the code page fill it in place, so a line's
// decoded length equals its byte count, which every offset below relies on.
QString Decode(const editor::TCodePage& page, std::string_view bytes) {
  QString text(qsizetype(bytes.size()), Qt::Uninitialized);
  page.ToUtf16(bytes, reinterpret_cast<char16_t*>(text.data()));
  return text;
}

}  // namespace

// ---- The window of text ---------------------------------------------------------------------

int TAccessibleTextWindow::FirstLine() const {
  const int count = model_.LineCount();
  return std::clamp(first_, 1, std::max(1, count - kLines + 1));
}

int TAccessibleTextWindow::LineCount() const {
  // Counts the lines from the window's first to the document's end, capped at kLines: 2500 - 501 +
  // 1 gives 2000.
  return std::clamp(model_.LineCount() - FirstLine() + 1, 0, kLines);
}

QString TAccessibleTextWindow::Text() const {
  QString text;
  const int first = FirstLine();
  for (int i = 0; i < LineCount(); ++i) {
    if (i) text += QLatin1Char('\n');
    text += Decode(model_.CodePage(), model_.Line(first - 1 + i));
  }
  return text;
}

int TAccessibleTextWindow::Length() const {
  long long length = 0;
  const int first = FirstLine();
  for (int i = 0; i < LineCount(); ++i) {
    // Each line after the first adds one for its joining "\n". The sum is taken in long long and
    // capped at INT_MAX, since Qt's offsets are int, and it matches Text()'s length without
    // decoding anything.
    length += (i ? 1 : 0) + static_cast<long long>(model_.Line(first - 1 + i).size());
  }
  return int(std::min<long long>(length, INT_MAX));
}

int TAccessibleTextWindow::OffsetOf(TBufferCoord pos) const {
  const int first = FirstLine();
  const int count = LineCount();
  if (count == 0) return 0;
  // Positions above the window map to its start, and those below it to its end.
  if (pos.Line < first) return 0;
  if (pos.Line >= first + count) return Length();
  long long offset = 0;
  for (int line = first; line < pos.Line; ++line) {
    offset += static_cast<long long>(model_.Line(line - 1).size()) + 1;
  }
  const long long length = static_cast<long long>(model_.Line(pos.Line - 1).size());
  // Char is 1-based, and a column past the line's end stops at that end: on "abc", Char 10 gives
  // 3.
  offset += std::clamp<long long>(pos.Char - 1, 0, length);
  return int(std::min<long long>(offset, INT_MAX));
}

TBufferCoord TAccessibleTextWindow::PositionOf(int offset) const {
  const int first = FirstLine();
  const int count = LineCount();
  long long left = std::max(0, offset);
  for (int i = 0; i < count; ++i) {
    const long long length = static_cast<long long>(model_.Line(first - 1 + i).size());
    // An offset equal to a line's length is that line's end, not the next line's start. The last
    // line takes any excess, clamped: over "ab" and "cd", offset 2 gives Char 3 of the first line,
    // and offset 3 gives Char 1 of the second.
    if (left <= length || i == count - 1) {
      return {int(std::min(left, length)) + 1, first + i};
    }
    left -= length + 1;
  }
  // Reached only for an empty window.
  return {1, first};
}

int TAccessibleTextWindow::CaretOffset() const {
  return OffsetOf(model_.CaretXY());
}

void TAccessibleTextWindow::Selection(int* start, int* end) const {
  const editor::TSynEditModel& model = model_;
  if (!model.SelAvail()) {
    *start = *end = CaretOffset();
    return;
  }
  TBufferCoord from = model.BlockBegin(), to = model.BlockEnd();
  if (model.SelectionMode() == editor::smLine) {
    // Whole lines, with the last one's line break.
    from.Char = 1;
    to = {1, to.Line + 1};
    // A block ending on the last line has no next line to end at, so its end becomes a column that
    // OffsetOf clamps to that line's end.
    if (to.Line > model.LineCount()) to = {INT_MAX / 2, model.LineCount()};
  }
  *start = OffsetOf(from);
  *end = OffsetOf(to);
}

void TAccessibleTextWindow::Follow() {
  const int caret = model_.CaretXY().Line;
  const int first = FirstLine();
  if (caret >= first && caret < first + kLines) return;
  first_ = std::max(1, caret - kLines / 2);
}

std::string TAccessibleTextWindow::LineBytes(int line) const {
  return std::string(model_.Line(line - 1));
}

void TAccessibleTextWindow::Refill() {
  heardFirst_ = FirstLine();
  heard_.clear();
  // The snapshot that the next change is compared against.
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
    // The first change after listening starts only takes the snapshot; no text event is sent.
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
    for (int line = newFirst; line <= newLast && line <= model_.LineCount(); ++line) {
      if (line > newFirst) after += '\n';
      after += model_.Line(line - 1);
    }
    // The window-relative offset of line from, counting each earlier snapshot line plus its break.
    // A whole-window update starts at 0.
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
    // Common head and tail are trimmed so that only the differing middle is reported. The tail
    // stops at shorter - prefix, so it never overlaps the head: "abc" to "abXc" gives prefix 2,
    // suffix 1, nothing removed and "X" inserted at base + 2.
    while (suffix < shorter - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
      ++suffix;
    }
    const QString removed = Decode(model_.CodePage(), std::string_view(before).substr(
                                                          prefix, before.size() - prefix - suffix));
    const QString inserted = Decode(
        model_.CodePage(), std::string_view(after).substr(prefix, after.size() - prefix - suffix));
    const int at = int(std::min<long long>(base + static_cast<long long>(prefix), INT_MAX));
    // Taken before the events, so the snapshot already holds the text they describe.
    Refill();
    if (whole) {
      QAccessibleTextUpdateEvent event(&target_, at, removed, inserted);
      QAccessible::updateAccessibility(&event);
    } else {
      // Outside a whole update, a replacement is told as a removal, then an insertion at the same
      // offset.
      if (!removed.isEmpty()) {
        QAccessibleTextRemoveEvent event(&target_, at, removed);
        QAccessible::updateAccessibility(&event);
      }
      if (!inserted.isEmpty()) {
        QAccessibleTextInsertEvent event(&target_, at, inserted);
        QAccessible::updateAccessibility(&event);
      }
    }
  }
  if (change.SelectionChanged) {
    int start = 0, end = 0;
    Selection(&start, &end);
    QAccessibleTextSelectionEvent event(&target_, start, end);
    // Carries the caret, which may stand at either end of the selection.
    event.setCursorPosition(CaretOffset());
    QAccessible::updateAccessibility(&event);
  }
  // A text change can shift the caret's offset without moving it in the buffer, so the cursor
  // event follows any text change as well.
  if (change.CaretMoved || textChanged) {
    QAccessibleTextCursorEvent event(&target_, CaretOffset());
    QAccessible::updateAccessibility(&event);
  }
}

}  // namespace tessary::app
