// The editor model's core: loading, options, transactions, change notes, undo, the view position.
#include "editor/SynEditModel.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

#include "editor/ColumnRule.h"
#include "editor/SynEditCommands.h"
#include "editor/SynEditSearch.h"
#include "fxt/file/LineEnds.h"

namespace tessary::editor {

namespace {

// Passes the text through NormalizeBreaks from LineEnds. SetSelText and DragDrop run text through
// it before inserting, and InsertColumnBlock splits rows only at '\n'.
std::string ToLF(std::string_view text) {
  return NormalizeBreaks(text);
}

// The exact complement of commands::IsWordByte: bytes 0 to 32 and 127 are blank. Every byte of 128
// or more counts as part of a word, so the bytes of a multi-byte character stay inside the word
// that SelectWordAt picks.
bool IsBlank(unsigned char c) {
  return c <= 32 || c == 127;
}

}  // namespace

// The watcher merges the document's change notes into pending_ and snapshots the view state at
// transaction boundaries. The lambda lets the document read the current caret and anchor, the same
// TSynCaretState shape that Undo and Redo later hand back.
TSynEditModel::TSynEditModel() {
  doc_.AddWatcher(&watcher_);
  doc_.SetCaretSource([this] { return TSynCaretState{selection_.Caret, selection_.Anchor}; });
  doc_.SetFillBeyondEnd(HasOption(eoScrollPastEol));
}

// doc_ holds a pointer to the member watcher_, so it must be unregistered before the model goes
// away.
TSynEditModel::~TSynEditModel() {
  doc_.RemoveWatcher(&watcher_);
}

// Replaces every option at once and keeps the document's fill flag in step with eoScrollPastEol,
// as the constructor does. Nothing is reclamped here and no change note is queued.
void TSynEditModel::SetOptions(TSynEditorOptions options) {
  options_ = options;
  doc_.SetFillBeyondEnd(HasOption(eoScrollPastEol));
}

// ---- Loading and saving ---------------------------------------------------------------------

void TSynEditModel::LoadFromStream(TStream& stream) {
  // Read before loading: if the old document had no lines, ResetAfterReload leaves the caret and
  // view as they are.
  bool hadLines = doc_.LineCount() > 0;
  // The load and the reset share one transaction, so their notes reach OnChange together in a
  // single call from EndTransaction.
  Transact([&] {
    doc_.LoadFromStream(stream);
    ResetAfterReload(hadLines);
  });
}

void TSynEditModel::LoadFromMemoryStream(TMemoryStream& stream) {
  bool hadLines = doc_.LineCount() > 0;
  Transact([&] {
    doc_.LoadFromMemoryStream(stream);
    ResetAfterReload(hadLines);
  });
}

void TSynEditModel::SetText(std::string_view text) {
  bool hadLines = doc_.LineCount() > 0;
  Transact([&] {
    doc_.SetText(text);
    ResetAfterReload(hadLines);
  });
}

void TSynEditModel::Clear() {
  bool hadLines = doc_.LineCount() > 0;
  Transact([&] {
    doc_.Clear();
    ResetAfterReload(hadLines);
  });
}

// Only a document that had lines gets its caret, anchor and scroll position reset and its caret,
// selection and scroll notes queued.
void TSynEditModel::ResetAfterReload(bool hadLines) {
  if (!hadLines) return;
  selection_.Caret = selection_.Anchor = TBufferCoord{};
  topLine_ = leftChar_ = 1;
  NoteCaret();
  NoteSelection();
  NoteScroll();
}

void TSynEditModel::SetModified(bool value) {
  doc_.SetModified(value);
}

// ---- Display columns ------------------------------------------------------------------------

int TSynEditModel::CharToDisplayColumn(std::string_view text, int ch, int tabWidth) {
  // The static overloads build a TColumnRule for the given tab width on each call. The member
  // overloads below use the model's own columns_.
  return TColumnRule(tabWidth).DisplayColumn(text, ch);
}

int TSynEditModel::DisplayToCharColumn(std::string_view text, int col, int tabWidth) {
  return TColumnRule(tabWidth).CharAt(text, col).Char;
}

// Model lines are 1-based, while doc_.Line takes a 0-based index, hence line - 1.
int TSynEditModel::CharToDisplayColumn(int line, int ch) const {
  return columns_.DisplayColumn(doc_.Line(line - 1), ch);
}

int TSynEditModel::DisplayToCharColumn(int line, int col) const {
  return columns_.CharAt(doc_.Line(line - 1), col).Char;
}

// The line is forced into 1..LineCount (1 for an empty document), and the display column is at
// least 1. The result is then width-limited by ClampPos.
TBufferCoord TSynEditModel::DisplayToBufferPos(int line, int displayColumn) const {
  line = std::clamp(line, 1, std::max(1, doc_.LineCount()));
  return ClampPos({DisplayToCharColumn(line, std::max(1, displayColumn)), line}, true);
}

// Without eoScrollPastEol the caret may stand at most just past the last character. For example,
// with a line length of 10, Char 15 becomes 11. With the option the limit is kMaxScrollWidth. When
// limitToMaxWidth is false, the limit is never below len + 1, so the end of a line longer than
// kMaxScrollWidth stays reachable.
TBufferCoord TSynEditModel::ClampPos(TBufferCoord pos, bool limitToMaxWidth) const {
  // std::max(1, ...) keeps the clamp's upper bound valid when the document has 0 lines.
  pos.Line = std::clamp(pos.Line, 1, std::max(1, doc_.LineCount()));
  int len = doc_.LineLength(pos.Line);
  int maxChar = HasOption(eoScrollPastEol) ? kMaxScrollWidth : len + 1;
  if (!limitToMaxWidth) maxChar = std::max(maxChar, len + 1);
  // The outer std::max(1, ...) keeps std::clamp's precondition that the low bound does not exceed
  // the high one.
  pos.Char = std::clamp(pos.Char, 1, std::max(1, maxChar));
  return pos;
}

// ---- Transactions and change notes ----------------------------------------------------------

void TSynEditModel::EndTransaction() {
  // Removed lines may leave the view below the last page.
  int maxTop = std::max(1, doc_.LineCount() - linesInWindow_ + 1);
  // For example, with 100 lines and a 30-line window, maxTop is 71, and a top line of 80 left by a
  // deletion drops to 71. This runs before the pending_ check, so its scroll note is delivered in
  // the same OnChange.
  if (!HasOption(eoScrollPastEof) && topLine_ > maxTop) {
    topLine_ = maxTop;
    NoteScroll();
  }
  // pending_ is copied and emptied before OnChange runs, so a handler that opens its own
  // transaction starts from no notes and is not sent this change again.
  if (!pending_.Any()) return;
  TSynChange change = pending_;
  pending_ = TSynChange{};
  if (OnChange) OnChange(change);
}

// Notes from the document pile up in pending_ until the transaction ends.
void TSynEditModel::TDocumentWatcher::DocumentChanged(const TSynChange& change) {
  model_.pending_.Merge(change);
}

// The caret, anchor, scroll position and queued notes are snapshotted here so that
// TransactionRolledBack can put them back exactly.
void TSynEditModel::TDocumentWatcher::TransactionBegan() noexcept {
  caret_ = model_.selection_.Caret;
  anchor_ = model_.selection_.Anchor;
  topLine_ = model_.topLine_;
  leftChar_ = model_.leftChar_;
  pending_ = model_.pending_;
}

// Restoring pending_ drops the notes queued by the failed transaction but keeps those queued
// before it began.
void TSynEditModel::TDocumentWatcher::TransactionRolledBack() noexcept {
  // The view was told nothing of what the transaction did, so it still shows this.
  model_.selection_.Caret = caret_;
  model_.selection_.Anchor = anchor_;
  model_.topLine_ = topLine_;
  model_.leftChar_ = leftChar_;
  model_.pending_ = pending_;
}

// The model's notes are flushed only from here, that is, when the document reports the end of a
// transaction.
void TSynEditModel::TDocumentWatcher::TransactionEnded() {
  model_.EndTransaction();
}

// The Note functions only set flags. pending_ is emptied solely by EndTransaction, so callers wrap
// them in Transact to get them delivered (see SetSelectionMode).
void TSynEditModel::NoteCaret() {
  pending_.CaretMoved = true;
}
void TSynEditModel::NoteSelection() {
  pending_.SelectionChanged = true;
}
void TSynEditModel::NoteScroll() {
  pending_.Scrolled = true;
}

// ---- Undo and redo --------------------------------------------------------------------------

void TSynEditModel::UndoOrRedo(bool undo) {
  // Returning early when there is nothing to undo or redo avoids opening an empty transaction.
  if (undo ? !doc_.CanUndo() : !doc_.CanRedo()) return;
  Transact([&] {
    // With eoGroupUndo set, the document is asked to undo or redo a run of steps rather than one.
    bool runs = HasOption(eoGroupUndo);
    std::optional<TSynCaretState> state = undo ? doc_.Undo(runs) : doc_.Redo(runs);
    if (!state) return;
    // The recorded caret and anchor are clamped without the width limit, so they can still land at
    // the end of a very long line.
    SetCaretAndAnchor(ClampPos(state->Caret, false), ClampPos(state->Anchor, false));
    EnsureCursorPosVisible();
  });
}

void TSynEditModel::Undo() {
  UndoOrRedo(true);
}
void TSynEditModel::Redo() {
  UndoOrRedo(false);
}
void TSynEditModel::ClearUndo() {
  doc_.ClearUndo();
}

// ---- View -----------------------------------------------------------------------------------

void TSynEditModel::SetTopLine(int line) {
  // Normally the last page must stay full: with 100 lines and a 30-line window, maxTop is 71. With
  // eoScrollPastEof the last line may reach the top, so maxTop is 100.
  int maxTop = std::max(1, doc_.LineCount() - linesInWindow_ + 1);
  if (HasOption(eoScrollPastEof)) maxTop = std::max(1, doc_.LineCount());
  line = std::clamp(line, 1, maxTop);
  // An unchanged top line opens no transaction and queues no scroll note.
  if (line == topLine_) return;
  Transact([&] {
    topLine_ = line;
    NoteScroll();
  });
}

void TSynEditModel::SetLeftChar(int column) {
  // Keeps the window's right edge within kMaxScrollWidth columns.
  column = std::clamp(column, 1, std::max(1, kMaxScrollWidth - charsInWindow_ + 1));
  if (column == leftChar_) return;
  Transact([&] {
    leftChar_ = column;
    NoteScroll();
  });
}

// Sizes below 1 become 1. An unchanged size returns without a note.
void TSynEditModel::SetWindowSize(int linesInWindow, int charsInWindow) {
  linesInWindow = std::max(1, linesInWindow);
  charsInWindow = std::max(1, charsInWindow);
  if (linesInWindow == linesInWindow_ && charsInWindow == charsInWindow_) return;
  Transact([&] {
    linesInWindow_ = linesInWindow;
    charsInWindow_ = charsInWindow;
    NoteScroll();
    // Re-clamps the current top line against the new window height, for example after the window
    // grows past the end of the text.
    SetTopLine(topLine_);
  });
}

// The scroll happens inside a transaction so its notes are delivered even when no outer
// transaction is open.
void TSynEditModel::EnsureCursorPosVisible() {
  Transact([&] { ScrollToCaret(); });
}

void TSynEditModel::ScrollToCaret() {
  int line = selection_.Caret.Line;
  if (line < topLine_) {
    SetTopLine(line);
  } else if (line > topLine_ + linesInWindow_ - 1) {
    SetTopLine(line - linesInWindow_ + 1);
  }
  // The caret may stand just right of the last visible column: it is drawn on the edge.
  int col = CharToDisplayColumn(selection_.Caret.Line, selection_.Caret.Char);
  // leftChar_ is written directly, without SetLeftChar's kMaxScrollWidth clamp. With leftChar_ 1
  // and 80 characters in the window, column 81 stays put, while column 82 makes leftChar_ 3.
  if (col < leftChar_) {
    leftChar_ = col;
    NoteScroll();
  } else if (col > leftChar_ + charsInWindow_) {
    leftChar_ = col - charsInWindow_ + 1;
    NoteScroll();
  }
}

// Starts from column 1 rather than the current left column, so a position that fits in the first
// window scrolls fully back to the left.
void TSynEditModel::ScrollHorizontallyTo(TBufferCoord pos) {
  int left = 1;
  int col = CharToDisplayColumn(pos.Line, pos.Char);
  if (col > left + charsInWindow_) left = col - charsInWindow_ + 1;
  if (left == leftChar_) return;
  Transact([&] {
    leftChar_ = left;
    NoteScroll();
  });
}

// Shows the range from topLine down to the last line visible, or the last line of the text if that
// comes first. For example, with 100 lines and a 30-line window, top 10 gives "10 - 40" and top 90
// gives "90 - 100".
std::string TSynEditModel::ScrollHintText(int topLine) const {
  char text[48];
  std::snprintf(text, sizeof text, "%d - %d", topLine,
                topLine + std::min(linesInWindow_, doc_.LineCount() - topLine));
  return text;
}

// ---- Ends and modes -------------------------------------------------------------------------

bool TSynEditModel::SelAvail() const {
  return selection_.Any(doc_, columns_);
}

// Does no clamping; callers clamp first. A caret note is queued only when the caret moves, and a
// selection note when either end changes.
void TSynEditModel::SetCaretAndAnchor(TBufferCoord caret, TBufferCoord anchor) {
  Transact([&] {
    if (caret != selection_.Caret) NoteCaret();
    if (caret != selection_.Caret || anchor != selection_.Anchor) NoteSelection();
    selection_.Caret = caret;
    selection_.Anchor = anchor;
  });
}

// With select set, the anchor stays where it was, so the selection grows or shrinks toward pos.
// Otherwise the selection collapses to pos.
void TSynEditModel::MoveCaret(TBufferCoord pos, bool select) {
  pos = ClampPos(pos, true);
  SetCaretAndAnchor(pos, select ? selection_.Anchor : pos);
}

void TSynEditModel::SetCaretXY(TBufferCoord pos) {
  Transact([&] {
    MoveCaret(pos, false);
    EnsureCursorPosVisible();
  });
}

// Takes the anchor first, whereas SetCaretAndAnchor takes the caret first. Both ends are clamped
// without the width limit.
void TSynEditModel::SetSelection(TBufferCoord anchor, TBufferCoord caret) {
  Transact([&] {
    SetCaretAndAnchor(ClampPos(caret, false), ClampPos(anchor, false));
    EnsureCursorPosVisible();
  });
}

// The caret does not move, so only a selection note is queued, and only if there was a selection.
void TSynEditModel::ClearSelection() {
  SetCaretAndAnchor(selection_.Caret, selection_.Caret);
}

// The anchor goes to the start of the text and the caret to the end of the last line.
void TSynEditModel::SelectAll() {
  Transact([&] {
    int last = std::max(1, doc_.LineCount());
    SetCaretAndAnchor({doc_.LineLength(last) + 1, last}, {1, 1});
    EnsureCursorPosVisible();
  });
}

// The mode is set before the transaction, which serves only to flush the selection note through
// EndTransaction.
void TSynEditModel::SetSelectionMode(TSynSelectionMode mode) {
  if (mode == selection_.Mode) return;
  selection_.Mode = mode;
  Transact([&] { NoteSelection(); });
}

// Reported as a caret change, since no other note fits.
void TSynEditModel::SetInsertMode(bool insert) {
  if (insert == insertMode_) return;
  insertMode_ = insert;
  Transact([&] { NoteCaret(); });
}

TSynLineSelection TSynEditModel::SelectionOnLine(int line) const {
  return selection_.OnLine(line, doc_, columns_);
}

bool TSynEditModel::IsPointInSelection(TBufferCoord pos) const {
  return selection_.Contains(pos, doc_, columns_);
}

// ---- Selected text --------------------------------------------------------------------------

std::string TSynEditModel::SelText() const {
  std::string text;
  selection_.AppendText(text, 0, doc_, columns_);
  return text;
}

// The block is the mode's value as one byte, then the selected text, then a trailing NUL. The text
// is appended with argument 1, against 0 in SelText. With no selection the result is empty.
std::string TSynEditModel::ClipboardPrivateBlock() const {
  if (!SelAvail()) return {};
  std::string block(1, static_cast<char>(selection_.Mode));
  selection_.AppendText(block, 1, doc_, columns_);
  block += '\0';
  return block;
}

// ---- Replacing the selection ----------------------------------------------------------------

void TSynEditModel::DeleteSelection(TSynChangeReason reason) {
  if (!SelAvail()) return;
  TBufferCoord b = selection_.Begin(), e = selection_.End();
  switch (selection_.Mode) {
    case smLine: {
      int count = doc_.LineCount();
      if (e.Line < count) {
        doc_.DeleteText({1, b.Line}, {1, e.Line + 1}, reason);
      } else if (b.Line > 1) {
        doc_.DeleteText({doc_.LineLength(b.Line - 1) + 1, b.Line - 1},
                        {doc_.LineLength(e.Line) + 1, e.Line}, reason);
      } else {
        doc_.DeleteText({1, 1}, {doc_.LineLength(e.Line) + 1, e.Line}, reason);
      }
      int line = std::min(b.Line, std::max(1, doc_.LineCount()));
      SetCaretAndAnchor({1, line}, {1, line});
      return;
    }
    case smColumn: {
      const auto [from, to] = selection_.Columns(doc_, columns_);
      for (int l = b.Line; l <= e.Line; ++l) {
        // Each line converts the shared display columns to its own character columns, since tabs
        // make them differ. Lines that end before the block's left edge are skipped.
        int f = DisplayToCharColumn(l, from), t = DisplayToCharColumn(l, to);
        if (f <= doc_.LineLength(l)) doc_.DeleteText({f, l}, {t, l}, reason);
      }
      TBufferCoord corner{DisplayToCharColumn(b.Line, from), b.Line};
      SetCaretAndAnchor(corner, corner);
      return;
    }
    case smNormal:
      break;
  }
  doc_.DeleteText(b, e, reason);
  TBufferCoord at = ClampPos(b, false);
  SetCaretAndAnchor(at, at);
}

// Every row goes at the caret's display column on consecutive lines, converted to a character
// column per line. nextRow returns the text up to the next '\n' (or to the end) and sets next to
// that break's position, or npos after the last row.
void TSynEditModel::InsertColumnBlock(std::string_view text, TSynChangeReason reason) {
  int col = CharToDisplayColumn(selection_.Caret.Line, selection_.Caret.Char);
  int line = selection_.Caret.Line;
  TBufferCoord end = selection_.Caret;
  std::size_t start = 0;
  auto nextRow = [&](std::size_t& next) {
    next = text.find('\n', start);
    return text.substr(start, next == std::string_view::npos ? text.npos : next - start);
  };
  if (doc_.LineCount() == 0) {
    // Nothing to put the rows beside: the first of them makes the first line.
    for (;;) {
      std::size_t next;
      std::string_view row = nextRow(next);
      // Once the first row has made a line, each later row first appends a break after the last
      // line.
      if (line > doc_.LineCount() && doc_.LineCount() > 0) {
        int last = doc_.LineCount();
        doc_.InsertText({doc_.LineLength(last) + 1, last}, "\n", reason);
      }
      TBufferCoord at{DisplayToCharColumn(line, col), line};
      // An empty row inserts nothing, and the end stays at its insertion point.
      end = row.empty() ? at : doc_.InsertText(at, row, reason);
      if (next == std::string_view::npos) break;
      start = next + 1;
      ++line;
    }
  } else {
    // The lines the rows reach beyond the end come first, in one change; then every row goes
    // beside its line as one change of many places, however many lines it spans.
    const int rows = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    const int missing = line + rows - 1 - doc_.LineCount();
    if (missing > 0) {
      int last = doc_.LineCount();
      doc_.InsertText({doc_.LineLength(last) + 1, last},
                      std::string(static_cast<std::size_t>(missing), '\n'), reason);
    }
    doc_.Transact([&](TSynDocument::TTransaction& t) {
      TSynDocument::TInsertMany many(t, reason);
      for (;;) {
        std::size_t next;
        std::string_view row = nextRow(next);
        TBufferCoord at{DisplayToCharColumn(line, col), line};
        end = row.empty() ? at : many.Insert(at, row);
        if (next == std::string_view::npos) break;
        start = next + 1;
        ++line;
      }
      // Records the collected inserts once the loop has placed every row.
      many.Record();
    });
  }
  end = ClampPos(end, false);
  SetCaretAndAnchor(end, end);
}

void TSynEditModel::InsertLineBlock(std::string text, TSynChangeReason reason) {
  // Ensures the block ends in a break, so it lands as whole lines above the caret's line.
  if (text.empty() || text.back() != '\n') text += '\n';
  TBufferCoord end = doc_.InsertMovedText({1, selection_.Caret.Line}, std::move(text), reason);
  // Only the line of the returned end is kept: the caret goes to column 1 of the first line after
  // the block.
  end = ClampPos({1, end.Line}, false);
  SetCaretAndAnchor(end, end);
}

// Inserts at the caret without deleting any selection first. The end is width-limited.
void TSynEditModel::InsertPastedText(std::string&& text) {
  TBufferCoord end =
      ClampPos(doc_.InsertMovedText(selection_.Caret, std::move(text), crPaste), true);
  SetCaretAndAnchor(end, end);
}

// The deletion and the insertion form one undo step. After a column deletion the caret stands at
// the block's top-left corner, where InsertColumnBlock starts.
void TSynEditModel::SetSelText(std::string_view text) {
  Transact(
      [&] {
        DeleteSelection(crInsertText);
        std::string lf = ToLF(text);
        if (selection_.Mode == smColumn) {
          InsertColumnBlock(lf, crInsertText);
        } else {
          TBufferCoord end = ClampPos(doc_.InsertText(selection_.Caret, lf, crInsertText), false);
          SetCaretAndAnchor(end, end);
        }
        EnsureCursorPosVisible();
      },
      TTransaction::kOneUndoStep);
}

// ---- Mouse ----------------------------------------------------------------------------------

void TSynEditModel::MouseDown(TBufferCoord pos, bool extend) {
  Transact([&] {
    MoveCaret(pos, extend);
    EnsureCursorPosVisible();
  });
}

// Dragging is a mouse-down that always extends the selection from the anchor.
void TSynEditModel::MouseMove(TBufferCoord pos) {
  MouseDown(pos, true);
}

void TSynEditModel::SelectWordAt(TBufferCoord pos) {
  pos = ClampPos(pos, true);
  std::string_view s = doc_.Line(pos.Line - 1);
  std::size_t i = static_cast<std::size_t>(pos.Char - 1);
  // A caret past the line's end is treated as standing just after its last byte.
  if (i > s.size()) i = s.size();
  auto word = [&](std::size_t k) { return !IsBlank(static_cast<unsigned char>(s[k])); };
  std::size_t b = i, e = i;
  // A word is found if the byte under the caret or the one before it is a word byte, so clicking
  // just after a word selects it. In "foo bar", Char 4 selects Chars 1 to 3, with the caret at 4
  // and the anchor at 1.
  if ((i < s.size() && word(i)) || (i > 0 && word(i - 1))) {
    while (b > 0 && word(b - 1)) --b;
    while (e < s.size() && word(e)) ++e;
  }
  Transact([&] {
    if (e > b) {
      SetCaretAndAnchor({static_cast<int>(e) + 1, pos.Line}, {static_cast<int>(b) + 1, pos.Line});
    } else {
      SetCaretAndAnchor(pos, pos);
    }
    EnsureCursorPosVisible();
  });
}

void TSynEditModel::SelectLine(int line) {
  line = std::clamp(line, 1, std::max(1, doc_.LineCount()));
  Transact([&] {
    // The selection runs to the start of the next line, taking the break with it, except on the
    // last line, where it ends at the line's end.
    TBufferCoord end = line < doc_.LineCount() ? TBufferCoord{1, line + 1}
                                               : TBufferCoord{doc_.LineLength(line) + 1, line};
    SetCaretAndAnchor(end, {1, line});
    EnsureCursorPosVisible();
  });
}

void TSynEditModel::DragDrop(TBufferCoord target, bool copy) {
  if (!HasOption(eoDragDropEditing) || !SelAvail()) return;
  target = ClampPos(target, true);
  // Dropping onto the selection itself does nothing.
  if (IsPointInSelection(target)) return;
  Transact(
      [&] {
        // The text is taken before any deletion, while the selection still holds it.
        std::string text = ToLF(SelText());
        TBufferCoord b = selection_.Begin(), e = selection_.End();
        switch (selection_.Mode) {
          case smLine: {
            int count = e.Line - b.Line + 1;
            if (!copy) {
              DeleteSelection(crDragDrop);
              if (target.Line > e.Line) target.Line -= count;
            }
            int line = target.Line;
            if (line > doc_.LineCount()) {
              // Dropped below the last line: the lines go behind it.
              int last = doc_.LineCount();
              // Appends the block behind the last line: a leading break, then the text without its
              // last byte.
              std::string lines = "\n";
              lines.append(text, 0, text.size() - 1);
              doc_.InsertText({doc_.LineLength(last) + 1, last}, lines, crDragDrop);
              SetCaretAndAnchor({doc_.LineLength(doc_.LineCount()) + 1, doc_.LineCount()},
                                {1, last + 1});
            } else {
              TBufferCoord end = doc_.InsertText({1, line}, text, crDragDrop);
              SetCaretAndAnchor(ClampPos({1, end.Line}, false), {1, line});
            }
            break;
          }
          case smColumn: {
            const auto [from, to] = selection_.Columns(doc_, columns_);
            const int width = to - from;
            int col = CharToDisplayColumn(target.Line, target.Char);
            if (!copy) {
              DeleteSelection(crDragDrop);
              // Only the rows that lost text shift left. For example, with from 5, to 9 (width 4)
              // and a drop at column 12 on one of those rows, the drop moves to column 8.
              if (target.Line >= b.Line && target.Line <= e.Line && col > from) col -= width;
            }
            SetCaretAndAnchor({DisplayToCharColumn(target.Line, col), target.Line},
                              {DisplayToCharColumn(target.Line, col), target.Line});
            InsertColumnBlock(text, crDragDrop);
            // Selects the inserted block, with the anchor at its top-left and the caret at its
            // right edge on the last row.
            int lastLine = target.Line + (e.Line - b.Line);
            SetCaretAndAnchor({DisplayToCharColumn(lastLine, col + width), lastLine},
                              {DisplayToCharColumn(target.Line, col), target.Line});
            break;
          }
          case smNormal: {
            if (!copy) {
              if (e < target) {
                if (target.Line == e.Line) {
                  // On the selection's own last line the target moves left by the removed length.
                  // For example, with b {3,2}, e {8,2} and target {12,2}, the target becomes
                  // {7,2}. On a later line only the line number moves up.
                  target = {b.Char + (target.Char - e.Char), b.Line};
                } else {
                  target.Line -= e.Line - b.Line;
                }
              }
              DeleteSelection(crDragDrop);
            }
            // Dropped beyond a line's end, filling blanks come first and the text still starts at
            // the target.
            TBufferCoord end = doc_.InsertText(target, text, crDragDrop);
            // The dropped text stays selected, with the anchor at the drop point.
            SetCaretAndAnchor(ClampPos(end, false), target);
            break;
          }
        }
        EnsureCursorPosVisible();
      },
      TTransaction::kOneUndoStep);
}

// ---- Commands and search ------------------------------------------------------------------

void TSynEditModel::ExecuteCommand(TSynEditorCommand command, char ch) {
  // Running the command inside a transaction delivers all of its notes in one OnChange call.
  Transact([&] { commands::Execute(*this, command, ch); });
}

void TSynEditModel::TypeCharacter(std::string_view bytes) {
  Transact([&] { commands::Type(*this, bytes); });
}

// Passed straight to the search functions, with no transaction opened here.
int TSynEditModel::FindAndReplace(std::string_view find, std::string_view replace,
                                  TSynSearchOptions options) {
  return search::FindAndReplace(*this, find, replace, options);
}

// ---- Bookmarks ------------------------------------------------------------------------------

void TSynEditModel::SetBookmark(int n, TBufferCoord pos) {
  // Bookmarks live in the document; the model only passes calls through.
  doc_.SetBookmark(n, pos);
}

void TSynEditModel::ClearBookmark(int n) {
  doc_.ClearBookmark(n);
}

}  // namespace tessary::editor
