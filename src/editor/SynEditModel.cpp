// The editor model's core: loading and saving, the recorded edit primitives, undo and redo,
// the view position and the change notes sent to the view.
#include "SynEditModel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "SynEditCommands.h"

namespace tessary::editor {

namespace {

// Where text inserted at start ends (text's lines separated by LF).
TBufferCoord EndOf(TBufferCoord start, std::string_view text) {
  std::size_t lastBreak = text.rfind('\n');
  if (lastBreak == std::string_view::npos) {
    return {start.Char + static_cast<int>(text.size()), start.Line};
  }
  int breaks = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  return {static_cast<int>(text.size() - lastBreak), start.Line + breaks};
}

}  // namespace

TSynEditModel::TSynEditModel() {
  lines_.Insert(0, {});
}

TSynEditModel::~TSynEditModel() = default;

std::string_view TSynEditModel::Line(int index) const {
  return lines_.Get(index);
}

int TSynEditModel::LineLength(int line) const {
  return static_cast<int>(lines_.Get(line - 1).size());
}

// ---- Loading and saving ---------------------------------------------------------------------

void TSynEditModel::LoadFromStream(TStream& stream) {
  std::int64_t pos = stream.Position();
  std::int64_t size = stream.Size() - pos;
  if (size < 0) size = 0;
  char* block = static_cast<char*>(std::malloc(static_cast<std::size_t>(size) + 1));
  if (block == nullptr) throw EOutOfMemory();
  try {
    if (size > 0) stream.ReadBuffer(block, size);
  } catch (...) {
    std::free(block);
    throw;
  }
  bool hadLines = lines_.Count() > 0;
  lines_.Load(block, 0, static_cast<std::size_t>(size));
  ResetAfterReload(hadLines);
}

void TSynEditModel::LoadFromMemoryStream(TMemoryStream& stream) {
  std::int64_t pos = stream.Position();
  std::int64_t size = stream.Size();
  char* block = stream.ReleaseMemory();
  bool hadLines = lines_.Count() > 0;
  lines_.Load(block, static_cast<std::size_t>(pos), static_cast<std::size_t>(size));
  ResetAfterReload(hadLines);
}

void TSynEditModel::SetText(std::string_view text) {
  char* block = static_cast<char*>(std::malloc(text.size() + 1));
  if (block == nullptr) throw EOutOfMemory();
  if (!text.empty()) std::memcpy(block, text.data(), text.size());
  bool hadLines = lines_.Count() > 0;
  lines_.Load(block, 0, text.size());
  ResetAfterReload(hadLines);
}

void TSynEditModel::ResetAfterReload(bool hadLines) {
  BeginUpdate();
  pending_.Reloaded = true;
  if (hadLines) {
    undo_.Clear();
    caret_ = anchor_ = TBufferCoord{};
    topLine_ = leftChar_ = 1;
    NoteCaret();
    NoteSelection();
    NoteScroll();
  }
  EndUpdate();
}

void TSynEditModel::SaveToStream(TStream& stream) const {
  lines_.SaveTo(stream);
}

std::string TSynEditModel::Text() const {
  std::string text;
  for (int i = 0; i < lines_.Count(); ++i) {
    text += lines_.Get(i);
    text += "\r\n";
  }
  return text;
}

void TSynEditModel::Clear() {
  bool hadLines = lines_.Count() > 0;
  lines_.Clear();
  ResetAfterReload(hadLines);
}

void TSynEditModel::SetModified(bool value) {
  if (modified_ == value) return;
  modified_ = value;
  BeginUpdate();
  pending_.ModifiedChanged = true;
  EndUpdate();
}

// ---- Display columns ------------------------------------------------------------------------

int TSynEditModel::CharToDisplayColumn(std::string_view text, int ch, int tabWidth) {
  int col = 0;
  int inLine = std::min(ch - 1, static_cast<int>(text.size()));
  for (int i = 0; i < inLine; ++i) {
    col = text[static_cast<std::size_t>(i)] == '\t' ? (col / tabWidth + 1) * tabWidth : col + 1;
  }
  if (ch - 1 > inLine) col += ch - 1 - inLine;
  return col + 1;
}

int TSynEditModel::DisplayToCharColumn(std::string_view text, int col, int tabWidth) {
  int c = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int next = text[i] == '\t' ? (c / tabWidth + 1) * tabWidth : c + 1;
    if (next > col - 1) return static_cast<int>(i) + 1;
    c = next;
  }
  return static_cast<int>(text.size()) + 1 + std::max(0, col - 1 - c);
}

int TSynEditModel::CharToDisplayColumn(int line, int ch) const {
  return CharToDisplayColumn(lines_.Get(line - 1), ch, tabWidth_);
}

int TSynEditModel::DisplayToCharColumn(int line, int col) const {
  return DisplayToCharColumn(lines_.Get(line - 1), col, tabWidth_);
}

TBufferCoord TSynEditModel::DisplayToBufferPos(int line, int displayColumn) const {
  line = std::clamp(line, 1, std::max(1, lines_.Count()));
  return ClampPos({DisplayToCharColumn(line, std::max(1, displayColumn)), line}, true);
}

TBufferCoord TSynEditModel::ClampPos(TBufferCoord pos, bool limitToMaxWidth) const {
  pos.Line = std::clamp(pos.Line, 1, std::max(1, lines_.Count()));
  int len = LineLength(pos.Line);
  int maxChar = HasOption(eoScrollPastEol) ? kMaxScrollWidth : len + 1;
  if (!limitToMaxWidth) maxChar = std::max(maxChar, len + 1);
  pos.Char = std::clamp(pos.Char, 1, std::max(1, maxChar));
  return pos;
}

// ---- Change notes ---------------------------------------------------------------------------

void TSynEditModel::BeginUpdate() {
  ++updateDepth_;
}

void TSynEditModel::EndUpdate() {
  if (updateDepth_ > 0) --updateDepth_;
  if (updateDepth_ == 0) {
    // Removed lines may leave the view below the last page.
    int maxTop = std::max(1, lines_.Count() - linesInWindow_ + 1);
    if (!HasOption(eoScrollPastEof) && topLine_ > maxTop) {
      topLine_ = maxTop;
      NoteScroll();
    }
  }
  Flush();
}

void TSynEditModel::Flush() {
  if (updateDepth_ > 0 || !pending_.Any()) return;
  TSynChange change = pending_;
  pending_ = TSynChange{};
  if (OnChange) OnChange(change);
}

void TSynEditModel::NoteLines(int first, int last, int delta) {
  if (pending_.FirstLine == 0) {
    pending_.FirstLine = first;
    pending_.LastLine = last;
  } else {
    pending_.FirstLine = std::min(pending_.FirstLine, first);
    pending_.LastLine = std::max(pending_.LastLine, last);
  }
  pending_.LinesDelta += delta;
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

// ---- Raw edits ------------------------------------------------------------------------------

void TSynEditModel::ShiftBookmarks(int line, int delta) {
  // Lines were inserted behind line (delta > 0) or the lines line+1 .. line-delta were joined
  // into line (delta < 0); bookmarks follow their text, those on removed lines land on line.
  for (TBookmark& b : bookmarks_) {
    if (!b.Set || b.Pos.Line <= line) continue;
    if (delta < 0 && b.Pos.Line <= line - delta) {
      b.Pos.Line = line;
    } else {
      b.Pos.Line += delta;
    }
  }
}

TBufferCoord TSynEditModel::RawInsert(TBufferCoord pos, std::string_view text) {
  int index = pos.Line - 1;
  std::size_t at = static_cast<std::size_t>(pos.Char - 1);
  std::size_t nl = text.find('\n');
  if (nl == std::string_view::npos) {
    lines_.Edit(index).insert(at, text);
    NoteLines(pos.Line, pos.Line, 0);
    return {pos.Char + static_cast<int>(text.size()), pos.Line};
  }
  std::string tail;
  {
    std::string& s = lines_.Edit(index);
    tail = s.substr(at);
    s.resize(at);
    s.append(text.substr(0, nl));
  }
  int line = index;
  std::size_t start = nl + 1;
  int endChar = 1;
  for (;;) {
    std::size_t next = text.find('\n', start);
    if (next == std::string_view::npos) {
      std::string last(text.substr(start));
      endChar = static_cast<int>(last.size()) + 1;
      last += tail;
      lines_.Insert(line + 1, last);
      ++line;
      break;
    }
    lines_.Insert(line + 1, text.substr(start, next - start));
    ++line;
    start = next + 1;
  }
  int added = line - index;
  // Inserted at column 1, the breaks push the whole line down, and its bookmark goes with it.
  ShiftBookmarks(pos.Char == 1 ? pos.Line - 1 : pos.Line, added);
  NoteLines(pos.Line, pos.Line + added, added);
  return {endChar, line + 1};
}

std::string TSynEditModel::RawDelete(TBufferCoord from, TBufferCoord to) {
  if (from.Line == to.Line) {
    std::string& s = lines_.Edit(from.Line - 1);
    std::size_t at = static_cast<std::size_t>(from.Char - 1);
    std::size_t n = static_cast<std::size_t>(to.Char - from.Char);
    std::string old = s.substr(at, n);
    s.erase(at, n);
    NoteLines(from.Line, from.Line, 0);
    return old;
  }
  std::string_view first = lines_.Get(from.Line - 1);
  std::string_view last = lines_.Get(to.Line - 1);
  std::string old(first.substr(static_cast<std::size_t>(from.Char - 1)));
  for (int l = from.Line + 1; l < to.Line; ++l) {
    old += '\n';
    old += lines_.Get(l - 1);
  }
  old += '\n';
  old += last.substr(0, static_cast<std::size_t>(to.Char - 1));
  std::string joined(first.substr(0, static_cast<std::size_t>(from.Char - 1)));
  joined += last.substr(static_cast<std::size_t>(to.Char - 1));
  lines_.Assign(from.Line - 1, std::move(joined));
  int removed = to.Line - from.Line;
  lines_.Delete(from.Line, removed);
  ShiftBookmarks(from.Line, -removed);
  NoteLines(from.Line, from.Line, -removed);
  return old;
}

// ---- Recorded edits -------------------------------------------------------------------------

TBufferCoord TSynEditModel::InsertText(TBufferCoord pos, std::string_view text,
                                       TSynChangeReason reason) {
  return ReplaceText(pos, pos, text, reason);
}

std::string TSynEditModel::DeleteText(TBufferCoord from, TBufferCoord to, TSynChangeReason reason) {
  if (lines_.Count() == 0) return {};
  if (to < from) std::swap(from, to);
  from = ClampPos(from, false);
  to = ClampPos(to, false);
  from.Char = std::min(from.Char, LineLength(from.Line) + 1);
  to.Char = std::min(to.Char, LineLength(to.Line) + 1);
  if (!(from < to)) return {};
  TSynUndoItem item;
  item.CaretBefore = caret_;
  item.AnchorBefore = anchor_;
  item.OldText = RawDelete(from, to);
  item.Reason = reason;
  item.Start = from;
  std::string old = item.OldText;
  Record(std::move(item));
  return old;
}

TBufferCoord TSynEditModel::ReplaceText(TBufferCoord from, TBufferCoord to, std::string_view text,
                                        TSynChangeReason reason) {
  if (to < from) std::swap(from, to);
  bool created = false;
  if (lines_.Count() == 0) {
    if (text.empty()) return from;
    lines_.Insert(0, {});
    NoteLines(1, 1, 1);
    created = true;
  }
  from = ClampPos(from, false);
  to = ClampPos(to, false);
  int fromLength = LineLength(from.Line);
  std::string inserted;
  if (from.Char > fromLength + 1) {
    // Text placed beyond the end of a line is preceded by blanks up to its column.
    if (to.Line == from.Line && text.empty()) return from;
    inserted.assign(static_cast<std::size_t>(from.Char - 1 - fromLength), ' ');
    from.Char = fromLength + 1;
    if (to.Line == from.Line) to = from;
  }
  to.Char = std::min(to.Char, LineLength(to.Line) + 1);
  if (!(from < to) && inserted.empty() && text.empty()) return from;
  inserted.append(text);
  TSynUndoItem item;
  item.CaretBefore = caret_;
  item.AnchorBefore = anchor_;
  if (from < to) item.OldText = RawDelete(from, to);
  TBufferCoord end = inserted.empty() ? from : RawInsert(from, inserted);
  item.Reason = reason;
  item.Start = from;
  item.NewText = std::move(inserted);
  item.CreatedFirstLine = created;
  Record(std::move(item));
  return end;
}

void TSynEditModel::Record(TSynUndoItem item) {
  if (undoGroupDepth_ > 0) {
    item.Group = undoGroup_;
    undoGroupUsed_ = true;
  } else {
    item.Group = undo_.NewGroup();
  }
  item.CaretAfter = caret_;
  item.AnchorAfter = anchor_;
  undo_.Add(std::move(item));
  SetModified(true);
}

void TSynEditModel::BeginUndoGroup() {
  if (undoGroupDepth_++ == 0) {
    undoGroup_ = undo_.NewGroup();
    undoGroupUsed_ = false;
  }
}

void TSynEditModel::EndUndoGroup() {
  if (undoGroupDepth_ == 0 || --undoGroupDepth_ > 0) return;
  // Redo puts the caret where the whole step left it, so the newest change keeps that place.
  if (undoGroupUsed_ && undo_.CanUndo() && undo_.PeekUndo().Group == undoGroup_) {
    undo_.PeekUndo().CaretAfter = caret_;
    undo_.PeekUndo().AnchorAfter = anchor_;
  }
}

TSynEditModel::TUndoGroup::TUndoGroup(TSynEditModel& model) : model_(model) {
  model_.BeginUndoGroup();
}

TSynEditModel::TUndoGroup::~TUndoGroup() {
  model_.EndUndoGroup();
}

// ---- Undo and redo --------------------------------------------------------------------------

void TSynEditModel::UndoOrRedo(bool undo) {
  if (undo ? !undo_.CanUndo() : !undo_.CanRedo()) return;
  BeginUpdate();
  auto peek = [&]() -> TSynUndoItem& { return undo ? undo_.PeekUndo() : undo_.PeekRedo(); };
  auto more = [&] { return undo ? undo_.CanUndo() : undo_.CanRedo(); };
  TBufferCoord caret = caret_, anchor = anchor_;
  auto step = [&] {
    std::uint64_t group = peek().Group;
    while (more() && peek().Group == group) {
      TSynUndoItem item = undo ? undo_.PopUndo() : undo_.PopRedo();
      if (undo) {
        if (!item.NewText.empty()) RawDelete(item.Start, EndOf(item.Start, item.NewText));
        if (!item.OldText.empty()) RawInsert(item.Start, item.OldText);
        if (item.CreatedFirstLine && lines_.Count() == 1 && lines_.Get(0).empty()) {
          lines_.Delete(0, 1);
          NoteLines(1, 1, -1);
        }
        caret = item.CaretBefore;
        anchor = item.AnchorBefore;
        undo_.PushRedo(std::move(item));
      } else {
        if (item.CreatedFirstLine && lines_.Count() == 0) {
          lines_.Insert(0, {});
          NoteLines(1, 1, 1);
        }
        if (!item.OldText.empty()) RawDelete(item.Start, EndOf(item.Start, item.OldText));
        if (!item.NewText.empty()) RawInsert(item.Start, item.NewText);
        caret = item.CaretAfter;
        anchor = item.AnchorAfter;
        undo_.PushUndo(std::move(item));
      }
    }
  };
  TSynChangeReason kind = peek().Reason;
  step();
  if (HasOption(eoGroupUndo) && kind != crReplace) {
    while (more() && (undo ? undo_.UndoTopIsSingle() : undo_.RedoTopIsSingle()) &&
           peek().Reason == kind) {
      step();
    }
  }
  SetModified(true);
  SetCaretAndAnchor(ClampPos(caret, false), ClampPos(anchor, false));
  EnsureCursorPosVisible();
  EndUpdate();
}

void TSynEditModel::Undo() {
  UndoOrRedo(true);
}
void TSynEditModel::Redo() {
  UndoOrRedo(false);
}
void TSynEditModel::ClearUndo() {
  undo_.Clear();
}

// ---- Commands -------------------------------------------------------------------------------

void TSynEditModel::ExecuteCommand(TSynEditorCommand command, char ch) {
  BeginUpdate();
  try {
    TSynEditCommands::Execute(*this, command, ch);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// ---- View -----------------------------------------------------------------------------------

void TSynEditModel::SetTopLine(int line) {
  int maxTop = std::max(1, lines_.Count() - linesInWindow_ + 1);
  if (HasOption(eoScrollPastEof)) maxTop = std::max(1, lines_.Count());
  line = std::clamp(line, 1, maxTop);
  if (line == topLine_) return;
  topLine_ = line;
  BeginUpdate();
  NoteScroll();
  EndUpdate();
}

void TSynEditModel::SetLeftChar(int column) {
  column = std::clamp(column, 1, std::max(1, kMaxScrollWidth - charsInWindow_ + 1));
  if (column == leftChar_) return;
  leftChar_ = column;
  BeginUpdate();
  NoteScroll();
  EndUpdate();
}

void TSynEditModel::SetWindowSize(int linesInWindow, int charsInWindow) {
  linesInWindow = std::max(1, linesInWindow);
  charsInWindow = std::max(1, charsInWindow);
  if (linesInWindow == linesInWindow_ && charsInWindow == charsInWindow_) return;
  BeginUpdate();
  linesInWindow_ = linesInWindow;
  charsInWindow_ = charsInWindow;
  NoteScroll();
  SetTopLine(topLine_);
  EndUpdate();
}

void TSynEditModel::EnsureCursorPosVisible() {
  BeginUpdate();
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
  EndUpdate();
}

std::string TSynEditModel::ScrollHintText(int topLine) const {
  char text[48];
  std::snprintf(text, sizeof text, "%d - %d", topLine,
                topLine + std::min(linesInWindow_, lines_.Count() - topLine));
  return text;
}

// ---- Bookmarks ------------------------------------------------------------------------------

bool TSynEditModel::GetBookmark(int n, TBufferCoord& pos) const {
  if (n < 0 || n > 9 || !bookmarks_[static_cast<std::size_t>(n)].Set) return false;
  pos = bookmarks_[static_cast<std::size_t>(n)].Pos;
  return true;
}

void TSynEditModel::SetBookmark(int n, TBufferCoord pos) {
  if (n < 0 || n > 9) return;
  bookmarks_[static_cast<std::size_t>(n)] = {true, pos};
}

void TSynEditModel::ClearBookmark(int n) {
  if (n < 0 || n > 9) return;
  bookmarks_[static_cast<std::size_t>(n)] = {};
}

}  // namespace tessary::editor
