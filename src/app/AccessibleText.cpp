// The text offered to screen readers, through the document's index: its pieces by offset, and
// its change events.
#include "app/AccessibleText.h"

#include <QAccessible>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <climits>
#include <utility>

namespace tessary::app {

using editor::TBufferCoord;

namespace {

int Clamped(std::int64_t offset) {
  return static_cast<int>(std::clamp<std::int64_t>(offset, 0, INT_MAX));
}

struct TSpan {
  std::int64_t Start, End;
};

// A line's bounds: its first character, where its characters end, and where the line after it
// starts (the text's end for the last line, which has no break).
struct TLineSpan {
  std::int64_t Start, CharsEnd, End;
};

TLineSpan LineHolding(const TPieceSource& source, std::int64_t offset) {
  const int line = source.LineAt(offset);
  const std::int64_t start = source.LineStart(line);
  if (line + 1 < source.LineCount()) {
    const std::int64_t next = source.LineStart(line + 1);
    return {start, next - 1, next};
  }
  return {start, source.Length(), source.Length()};
}

// The word, sentence or line holding offset (0 <= offset <= the text's length). The text's end is
// where the caret stands after the last character is typed, and readers ask there for the word or
// line just written: it counts as inside the last piece, which is empty when the last line is.
TSpan PieceAt(const TPieceSource& source, std::int64_t offset,
              QAccessible::TextBoundaryType boundary) {
  const TLineSpan line = LineHolding(source, offset);
  if (boundary != QAccessible::WordBoundary && boundary != QAccessible::SentenceBoundary)
    return {line.Start, line.End};

  // The stretch holding offset; the break goes with the line's last stretch, so no stretch is a
  // lone break unless its line is empty.
  const std::int64_t chars = line.CharsEnd - line.Start;
  const std::int64_t index = std::min((offset - line.Start) / kPieceStretch,
                                      std::max<std::int64_t>(0, chars - 1) / kPieceStretch);
  const std::int64_t from = line.Start + index * kPieceStretch;
  const std::int64_t to = std::min(from + kPieceStretch, line.CharsEnd);
  TSpan piece{from, to == line.CharsEnd ? line.End : to};
  if (to == from) return piece;

  const QString text = source.Characters(from, to);
  const bool words = boundary == QAccessible::WordBoundary;
  QTextBoundaryFinder finder(words ? QTextBoundaryFinder::Word : QTextBoundaryFinder::Sentence,
                             text);
  for (qsizetype at = finder.toNextBoundary(); at > 0 && at < text.size();
       at = finder.toNextBoundary()) {
    // Only where a word starts: what lies between two words belongs to the one before.
    if (words && !(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)) continue;
    if (from + at > offset) {
      piece.End = from + at;
      break;
    }
    piece.Start = from + at;
  }
  return piece;
}

}  // namespace

TTextPiece FindPiece(const TPieceSource& source, int offset, QAccessible::TextBoundaryType boundary,
                     TPieceSide side) {
  const int length = source.Length();
  if (offset == -1) offset = length;
  if (length == 0 || offset < 0 || offset > length) return {};
  TSpan span{};
  switch (boundary) {
    case QAccessible::CharBoundary: {
      // One unit a character: the code pages are single-byte, and each byte is one unit.
      const int start = side == TPieceSide::Before ? offset - 1
                        : side == TPieceSide::At   ? offset
                                                   : offset + 1;
      if (start < 0 || start >= length) return {};
      span = {start, start + 1};
      break;
    }
    case QAccessible::NoBoundary:
      if (side != TPieceSide::At || length > TAccessibleText::kEventChars) return {};
      span = {0, length};
      break;
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary:
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary: {
      span = PieceAt(source, offset, boundary);
      if (side == TPieceSide::Before) {
        if (span.Start == 0) return {};
        span = PieceAt(source, span.Start - 1, boundary);
      } else if (side == TPieceSide::After) {
        const TSpan next = PieceAt(source, span.End, boundary);
        // At the text's end the piece found is this one again (the empty last line's included).
        const bool same = next.Start == span.Start && next.End == span.End;
        if (same) return {};
        span = next;
      }
      break;
    }
    default:
      return {};
  }
  return {source.Characters(span.Start, span.End), static_cast<int>(span.Start),
          static_cast<int>(span.End)};
}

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

int TAccessibleText::LineCount() const {
  return model_.Document().LineCount();
}

int TAccessibleText::LineAt(std::int64_t offset) const {
  return model_.Document().LineStarts().LineAt(offset);
}

std::int64_t TAccessibleText::LineStart(int line) const {
  return model_.Document().LineStarts().StartOf(line);
}

QString TAccessibleText::Characters(std::int64_t start, std::int64_t end) const {
  return Text(Clamped(start), Clamped(end));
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
