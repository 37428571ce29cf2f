// The editor model's core: loading, options, transactions, change notes, undo, the view position.
#include "SynEditModel.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

#include "ColumnRule.h"

namespace tessary::editor {

TSynEditModel::TSynEditModel() {
  doc_.AddWatcher(&watcher_);
  doc_.SetCaretSource([this] { return TSynCaretState{caret_, anchor_}; });
  doc_.SetFillBeyondEnd(HasOption(eoScrollPastEol));
}

TSynEditModel::~TSynEditModel() {
  doc_.RemoveWatcher(&watcher_);
}

void TSynEditModel::SetOptions(TSynEditorOptions options) {
  options_ = options;
  doc_.SetFillBeyondEnd(HasOption(eoScrollPastEol));
}

// ---- Loading and saving ---------------------------------------------------------------------

void TSynEditModel::LoadFromStream(TStream& stream) {
  bool hadLines = doc_.LineCount() > 0;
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

void TSynEditModel::ResetAfterReload(bool hadLines) {
  if (!hadLines) return;
  caret_ = anchor_ = TBufferCoord{};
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
  return TColumnRule(tabWidth).DisplayColumn(text, ch);
}

int TSynEditModel::DisplayToCharColumn(std::string_view text, int col, int tabWidth) {
  return TColumnRule(tabWidth).CharAt(text, col).Char;
}

int TSynEditModel::CharToDisplayColumn(int line, int ch) const {
  return columns_.DisplayColumn(doc_.Line(line - 1), ch);
}

int TSynEditModel::DisplayToCharColumn(int line, int col) const {
  return columns_.CharAt(doc_.Line(line - 1), col).Char;
}

TBufferCoord TSynEditModel::DisplayToBufferPos(int line, int displayColumn) const {
  line = std::clamp(line, 1, std::max(1, doc_.LineCount()));
  return ClampPos({DisplayToCharColumn(line, std::max(1, displayColumn)), line}, true);
}

TBufferCoord TSynEditModel::ClampPos(TBufferCoord pos, bool limitToMaxWidth) const {
  pos.Line = std::clamp(pos.Line, 1, std::max(1, doc_.LineCount()));
  int len = doc_.LineLength(pos.Line);
  int maxChar = HasOption(eoScrollPastEol) ? kMaxScrollWidth : len + 1;
  if (!limitToMaxWidth) maxChar = std::max(maxChar, len + 1);
  pos.Char = std::clamp(pos.Char, 1, std::max(1, maxChar));
  return pos;
}

// ---- Transactions and change notes ----------------------------------------------------------

void TSynEditModel::EndTransaction() {
  // Removed lines may leave the view below the last page.
  int maxTop = std::max(1, doc_.LineCount() - linesInWindow_ + 1);
  if (!HasOption(eoScrollPastEof) && topLine_ > maxTop) {
    topLine_ = maxTop;
    NoteScroll();
  }
  if (!pending_.Any()) return;
  TSynChange change = pending_;
  pending_ = TSynChange{};
  if (OnChange) OnChange(change);
}

void TSynEditModel::TDocumentWatcher::DocumentChanged(const TSynChange& change) {
  model_.pending_.Merge(change);
}

void TSynEditModel::TDocumentWatcher::TransactionBegan() noexcept {
  caret_ = model_.caret_;
  anchor_ = model_.anchor_;
  topLine_ = model_.topLine_;
  leftChar_ = model_.leftChar_;
  pending_ = model_.pending_;
}

void TSynEditModel::TDocumentWatcher::TransactionRolledBack() noexcept {
  // The view was told nothing of what the transaction did, so it still shows this.
  model_.caret_ = caret_;
  model_.anchor_ = anchor_;
  model_.topLine_ = topLine_;
  model_.leftChar_ = leftChar_;
  model_.pending_ = pending_;
}

void TSynEditModel::TDocumentWatcher::TransactionEnded() {
  model_.EndTransaction();
}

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
  if (undo ? !doc_.CanUndo() : !doc_.CanRedo()) return;
  Transact([&] {
    bool runs = HasOption(eoGroupUndo);
    std::optional<TSynCaretState> state = undo ? doc_.Undo(runs) : doc_.Redo(runs);
    if (!state) return;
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
  int maxTop = std::max(1, doc_.LineCount() - linesInWindow_ + 1);
  if (HasOption(eoScrollPastEof)) maxTop = std::max(1, doc_.LineCount());
  line = std::clamp(line, 1, maxTop);
  if (line == topLine_) return;
  Transact([&] {
    topLine_ = line;
    NoteScroll();
  });
}

void TSynEditModel::SetLeftChar(int column) {
  column = std::clamp(column, 1, std::max(1, kMaxScrollWidth - charsInWindow_ + 1));
  if (column == leftChar_) return;
  Transact([&] {
    leftChar_ = column;
    NoteScroll();
  });
}

void TSynEditModel::SetWindowSize(int linesInWindow, int charsInWindow) {
  linesInWindow = std::max(1, linesInWindow);
  charsInWindow = std::max(1, charsInWindow);
  if (linesInWindow == linesInWindow_ && charsInWindow == charsInWindow_) return;
  Transact([&] {
    linesInWindow_ = linesInWindow;
    charsInWindow_ = charsInWindow;
    NoteScroll();
    SetTopLine(topLine_);
  });
}

void TSynEditModel::EnsureCursorPosVisible() {
  Transact([&] { ScrollToCaret(); });
}

void TSynEditModel::ScrollToCaret() {
  int line = caret_.Line;
  if (line < topLine_) {
    SetTopLine(line);
  } else if (line > topLine_ + linesInWindow_ - 1) {
    SetTopLine(line - linesInWindow_ + 1);
  }
  // The caret may stand just right of the last visible column: it is drawn on the edge.
  int col = CharToDisplayColumn(caret_.Line, caret_.Char);
  if (col < leftChar_) {
    leftChar_ = col;
    NoteScroll();
  } else if (col > leftChar_ + charsInWindow_) {
    leftChar_ = col - charsInWindow_ + 1;
    NoteScroll();
  }
}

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

std::string TSynEditModel::ScrollHintText(int topLine) const {
  char text[48];
  std::snprintf(text, sizeof text, "%d - %d", topLine,
                topLine + std::min(linesInWindow_, doc_.LineCount() - topLine));
  return text;
}

// ---- Bookmarks ------------------------------------------------------------------------------

void TSynEditModel::SetBookmark(int n, TBufferCoord pos) {
  doc_.SetBookmark(n, pos);
}

void TSynEditModel::ClearBookmark(int n) {
  doc_.ClearBookmark(n);
}

}  // namespace tessary::editor
