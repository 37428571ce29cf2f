// The document: loading, the recorded edits and their raw forms, undo and redo, change notes.
#include "SynDocument.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "LineEnds.h"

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

std::string NormalizeBreaks(std::string_view text) {
  if (const void* nul = std::memchr(text.data(), '\0', text.size()))
    text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
  std::string out;
  out.reserve(text.size());
  // Runs between CRs are copied whole: a pasted document is mostly such runs.
  std::size_t i = 0;
  while (i < text.size()) {
    const void* cr = std::memchr(text.data() + i, '\r', text.size() - i);
    const std::size_t end =
        cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - text.data()) : text.size();
    out.append(text.substr(i, end - i));
    if (end == text.size()) break;
    out += '\n';
    i = end + 1;
    if (i < text.size() && text[i] == '\n') ++i;
  }
  return out;
}

std::string NormalizeBreaks(std::string&& text) {
  if (const void* nul = std::memchr(text.data(), '\0', text.size()))
    text.resize(static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
  const void* cr = std::memchr(text.data(), '\r', text.size());
  if (!cr) return std::move(text);
  // Each run between CRs moves back over the bytes the breaks before it gave up.
  const std::size_t n = text.size();
  std::size_t out = static_cast<std::size_t>(static_cast<const char*>(cr) - text.data());
  std::size_t i = out;
  while (i < n) {
    text[out++] = '\n';
    ++i;
    if (i < n && text[i] == '\n') ++i;
    cr = std::memchr(text.data() + i, '\r', n - i);
    const std::size_t end =
        cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - text.data()) : n;
    std::memmove(text.data() + out, text.data() + i, end - i);
    out += end - i;
    i = end;
  }
  text.resize(out);
  return std::move(text);
}

TSynDocument::TSynDocument() {
  lines_.Insert(0, {});
  starts_.Inserted(0, 1);
}

std::int64_t TSynDocument::OffsetOf(TBufferCoord pos) const {
  if (lines_.Count() == 0) return 0;
  const int line = std::clamp(pos.Line, 1, lines_.Count());
  const auto length = static_cast<std::int64_t>(lines_.Get(line - 1).size());
  return starts_.StartOf(line - 1) + std::clamp<std::int64_t>(pos.Char - 1, 0, length);
}

TBufferCoord TSynDocument::PositionOf(std::int64_t offset) const {
  if (lines_.Count() == 0) return {1, 1};
  offset = std::clamp<std::int64_t>(offset, 0, TextLength());
  const int line = starts_.LineAt(offset);
  return {static_cast<int>(offset - starts_.StartOf(line)) + 1, line + 1};
}

// ---- Operations and their notes -------------------------------------------------------------

void TSynDocument::BeginOperation() {
  if (operationDepth_ == 0) {
    wantEdits_ = std::any_of(watchers_.begin(), watchers_.end(),
                             [](const TSynDocumentWatcher* w) { return w->WantsEdits(); });
    // Asked only for a watcher that wants the text: the index is built on first use.
    if (wantEdits_ && !pending_.Any()) edits_.LengthBefore = TextLength();
    Save();
  }
  ++operationDepth_;
}

void TSynDocument::Save() {
  // Asked once an operation, not once an edit: the count lives in thread-local storage.
  saved_.Exceptions = std::uncaught_exceptions();
  saved_.Modified = modified_;
  saved_.Bookmarks = bookmarks_;
  saved_.Pending = pending_;
  saved_.Edits = edits_.List.size();
  saved_.EditBytes = editBytes_;
  lines_.BeginJournal();
  undo_.Mark();
}

void TSynDocument::RollBack() noexcept {
  TurnBackInPlace();
  lines_.RollbackJournal();
  undo_.Rollback();
  modified_ = saved_.Modified;
  bookmarks_ = saved_.Bookmarks;
  pending_ = saved_.Pending;
  // Built again when next asked rather than journaled: a failure is rare.
  starts_.Invalidate();
  if (edits_.List.size() > saved_.Edits) {
    edits_.List.erase(edits_.List.begin() + static_cast<std::ptrdiff_t>(saved_.Edits),
                      edits_.List.end());
  }
  editBytes_ = std::min(editBytes_, saved_.EditBytes);
}

void TSynDocument::KeepWhatIsDone() {
  if (operationDepth_ == 0) return;
  inPlace_ = {};
  lines_.CommitJournal();
  undo_.Commit();
  const int exceptions = saved_.Exceptions;
  Save();
  saved_.Exceptions = exceptions;
}

void TSynDocument::EndOperation() noexcept(false) {
  if (--operationDepth_ > 0) return;
  if (std::uncaught_exceptions() > saved_.Exceptions) {
    RollBack();
  } else {
    inPlace_ = {};
    lines_.CommitJournal();
    undo_.Commit();
  }
  if (pending_.Any()) Notify();
}

void TSynDocument::Notify() {
  TSynDocument& d = *this;
  TSynChange change = d.pending_;
  d.pending_ = TSynChange{};
  TSynTextEdits edits = std::move(d.edits_);
  d.edits_ = TSynTextEdits{};
  d.editBytes_ = 0;
  if (d.wantEdits_) edits.LengthAfter = d.TextLength();
  if (change.Reloaded) edits.List.clear();
  // A copy: a watcher may remove itself while being told. There is usually one watcher, the
  // editor, so the copy is made on the stack when it can be.
  constexpr std::size_t kOnStack = 4;
  std::array<TSynDocumentWatcher*, kOnStack> few{};
  std::vector<TSynDocumentWatcher*> many;
  const std::size_t n = d.watchers_.size();
  TSynDocumentWatcher* const* watchers = few.data();
  if (n <= kOnStack) {
    std::copy(d.watchers_.begin(), d.watchers_.end(), few.begin());
  } else {
    many = d.watchers_;
    watchers = many.data();
  }
  for (std::size_t i = 0; i < n; ++i) {
    try {
      watchers[i]->DocumentEdited(change, edits);
    } catch (...) {
      // Already failing: the other watchers still hear of what was done, but the first error
      // stands. The count of exceptions in flight is asked only here, on failure.
      if (std::uncaught_exceptions() == 0) throw;
    }
  }
}

void TSynDocument::AddWatcher(TSynDocumentWatcher* watcher) {
  watchers_.push_back(watcher);
}

void TSynDocument::RemoveWatcher(TSynDocumentWatcher* watcher) {
  watchers_.erase(std::remove(watchers_.begin(), watchers_.end(), watcher), watchers_.end());
}

void TSynDocument::NoteLines(int first, int last, int delta) {
  pending_.MergeLines(first, last, delta);
}

void TSynDocument::DropEdits() noexcept {
  std::vector<TSynTextEdit>().swap(edits_.List);
  editBytes_ = 0;
  edits_.Dropped = true;
}

void TSynDocument::NoteEdit(TBufferCoord start, std::string_view removed,
                            std::string_view inserted) {
  if (!wantEdits_ || edits_.Dropped) return;
  NoteEditAt(start, OffsetOf(start), removed, inserted);
}

void TSynDocument::NoteEditAt(TBufferCoord start, std::int64_t offset, std::string_view removed,
                              std::string_view inserted) {
  const std::size_t bytes = removed.size() + inserted.size();
  if (!KeepsEdits(bytes)) {
    if (wantEdits_) DropEdits();
    return;
  }
  edits_.List.push_back({start, offset, std::string(removed), std::string(inserted)});
  editBytes_ += bytes;
}

void TSynDocument::ForgetEdits() noexcept {
  edits_.List.clear();
  edits_.Dropped = false;
  editBytes_ = 0;
}

// ---- Loading and saving ---------------------------------------------------------------------

void TSynDocument::Load(char* block, std::size_t start, std::size_t size) {
  bool hadLines = lines_.Count() > 0;
  TOperation op(*this);
  lines_.Load(block, start, size);
  starts_.Invalidate();
  ForgetEdits();
  pending_.Reloaded = true;
  if (hadLines) undo_.Clear();
  KeepWhatIsDone();
}

void TSynDocument::LoadFromStream(TStream& stream) {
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
  Load(block, 0, static_cast<std::size_t>(size));
}

void TSynDocument::LoadFromMemoryStream(TMemoryStream& stream) {
  std::int64_t pos = stream.Position();
  std::int64_t size = stream.Size();
  char* block = stream.ReleaseMemory();
  Load(block, static_cast<std::size_t>(pos), static_cast<std::size_t>(size));
}

void TSynDocument::SetText(std::string_view text) {
  char* block = static_cast<char*>(std::malloc(text.size() + 1));
  if (block == nullptr) throw EOutOfMemory();
  if (!text.empty()) std::memcpy(block, text.data(), text.size());
  Load(block, 0, text.size());
}

std::string TSynDocument::Text() const {
  std::size_t size = 0;
  for (int i = 0; i < lines_.Count(); ++i) size += lines_.Get(i).size() + kLineEnd.size();
  std::string text;
  text.reserve(size);
  AppendEndedLines(
      0, static_cast<std::size_t>(lines_.Count()),
      [this](std::size_t i) { return lines_.Get(static_cast<int>(i)); },
      [&text](std::string_view bytes) { text += bytes; });
  return text;
}

void TSynDocument::Clear() {
  TOperation op(*this);
  bool hadLines = lines_.Count() > 0;
  lines_.Clear();
  starts_.Invalidate();
  ForgetEdits();
  pending_.Reloaded = true;
  if (hadLines) undo_.Clear();
  KeepWhatIsDone();
}

void TSynDocument::SetModified(bool value) {
  if (modified_ == value) return;
  TOperation op(*this);
  modified_ = value;
  pending_.ModifiedChanged = true;
}

// ---- Raw edits ------------------------------------------------------------------------------

void TSynDocument::ShiftBookmarks(int line, int delta) {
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

TBufferCoord TSynDocument::RawInsert(TBufferCoord pos, std::string_view text) {
  int index = pos.Line - 1;
  std::size_t at = static_cast<std::size_t>(pos.Char - 1);
  std::size_t nl = text.find('\n');
  if (nl == std::string_view::npos) {
    lines_.Splice(index, at, 0, text);
    starts_.Resized(index, static_cast<std::int64_t>(text.size()));
    NoteLines(pos.Line, pos.Line, 0);
    return {pos.Char + static_cast<int>(text.size()), pos.Line};
  }
  const std::string_view first = lines_.Get(index);
  std::string tail(first.substr(at));
  const std::size_t firstSize = first.size();
  lines_.Splice(index, at, first.size() - at, text.substr(0, nl));
  Resized(index, firstSize);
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
  starts_.Inserted(index + 1, added);
  // Inserted at column 1, the breaks push the whole line down, and its bookmark goes with it.
  ShiftBookmarks(pos.Char == 1 ? pos.Line - 1 : pos.Line, added);
  NoteLines(pos.Line, pos.Line + added, added);
  return {endChar, line + 1};
}

std::string TSynDocument::RawDelete(TBufferCoord from, TBufferCoord to) {
  if (from.Line == to.Line) {
    std::size_t at = static_cast<std::size_t>(from.Char - 1);
    std::size_t n = static_cast<std::size_t>(to.Char - from.Char);
    std::string old(lines_.Get(from.Line - 1).substr(at, n));
    lines_.Splice(from.Line - 1, at, n, {});
    starts_.Resized(from.Line - 1, -static_cast<std::int64_t>(n));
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
  std::int64_t removedChars = 0;
  for (int l = from.Line; l < to.Line; ++l)
    removedChars += static_cast<std::int64_t>(lines_.Get(l).size()) + 1;
  const std::size_t firstSize = first.size();
  lines_.Set(from.Line - 1, joined);
  Resized(from.Line - 1, firstSize);
  int removed = to.Line - from.Line;
  lines_.Delete(from.Line, removed);
  starts_.Removed(from.Line, removed, removedChars);
  ShiftBookmarks(from.Line, -removed);
  NoteLines(from.Line, from.Line, -removed);
  return old;
}

namespace {

// Turns a line's bytes (len of them, with room for the result) in place into the line with the
// a bytes at each of n places (offset(i), ascending) replaced by piece(i), b bytes each. What is
// still to be read always lies at or behind what is written (shrinking, going forward) or at or
// before it (growing, going backward), so nothing is overwritten before it is read.
template <class Offset, class Piece>
void RewriteBytes(char* p, std::size_t len, std::size_t n, Offset offset, std::size_t a,
                  std::size_t b, Piece piece) noexcept {
  auto move = [](char* to, const char* from, std::size_t k) {
    if (k > 0) std::memmove(to, from, k);
  };
  if (n == 0) return;
  if (b <= a) {
    std::size_t w = offset(0);
    for (std::size_t i = 0; i < n; ++i) {
      move(p + w, piece(i).data(), b);
      w += b;
      const std::size_t r = offset(i) + a, next = i + 1 < n ? offset(i + 1) : len;
      move(p + w, p + r, next - r);
      w += next - r;
    }
    return;
  }
  std::size_t w = len + n * (b - a);
  for (std::size_t i = n; i-- > 0;) {
    const std::size_t from = offset(i) + a, to = i + 1 < n ? offset(i + 1) : len;
    w -= to - from;
    move(p + w, p + from, to - from);
    w -= b;
    move(p + w, piece(i).data(), b);
  }
}

}  // namespace

bool TSynDocument::BeginInPlace(const TSynManyPlaces& places, bool forward) {
  if (inPlace_.Places != nullptr || !lines_.Journaling()) return false;
  inPlace_ = {&places, forward, 0, lines_.JournalLength()};
  return true;
}

void TSynDocument::TurnBackInPlace() noexcept {
  if (inPlace_.Places == nullptr) return;
  // What came after it in the operation goes back first.
  lines_.RollbackJournalTo(inPlace_.JournalLength);
  const TSynManyPlaces& p = *inPlace_.Places;
  const bool forward = inPlace_.Forward;
  const std::string_view replacement = p.Replacement();
  // Forward, the lines hold the replacement where the places were; turned back, each place
  // gets its old bytes again. Otherwise the other way round.
  const std::size_t now = forward ? replacement.size() : p.Length();
  const std::size_t then = forward ? p.Length() : replacement.size();
  std::size_t k = 0;
  while (k < inPlace_.Done) {
    const int line = p.Start(k).Line;
    const std::size_t first = k;
    while (k < inPlace_.Done && p.Start(k).Line == line) ++k;
    const std::size_t n = k - first;
    auto offset = [&](std::size_t i) {
      const std::size_t at = static_cast<std::size_t>(p.Start(first + i).Char - 1);
      return forward ? at + i * now - i * then : at;
    };
    auto piece = [&](std::size_t i) { return forward ? p.Old(first + i) : replacement; };
    const std::size_t length = lines_.Get(line - 1).size() + n * then - n * now;
    lines_.RewriteInPlace(line - 1, length, [&](char* bytes, std::size_t old) {
      RewriteBytes(bytes, old, n, offset, now, then, piece);
    });
  }
  inPlace_ = {};
}

template <class Piece>
void TSynDocument::RewriteLine(int line, const std::vector<std::size_t>& offsets,
                               std::size_t length, std::size_t pieceSize, Piece piece,
                               TSynManyPlaces* places, bool inPlace) {
  std::string_view s = lines_.Get(line - 1);
  const std::size_t before = s.size();
  std::string& out = rewritten_;
  out.clear();
  out.reserve(s.size() + offsets.size() * pieceSize);
  // Each place as it stands once the places before it on the line are replaced.
  const bool noting = wantEdits_ && !edits_.Dropped;
  const std::int64_t lineStart = noting ? starts_.StartOf(line - 1) : 0;
  std::size_t prev = 0;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    std::size_t j = offsets[i];
    if (noting) {
      const std::size_t at = out.size() + (j - prev);
      NoteEditAt({static_cast<int>(at) + 1, line}, lineStart + static_cast<std::int64_t>(at),
                 s.substr(j, length), piece(i));
    }
    out.append(s.substr(prev, j - prev));
    out.append(piece(i));
    if (places != nullptr) places->Add({static_cast<int>(j) + 1, line}, s.substr(j, length));
    prev = j + length;
  }
  out.append(s.substr(prev));
  // Copied into the line list; the buffer serves the next line unless it grew large.
  if (inPlace) {
    lines_.SetKeepingRoom(line - 1, out);
    inPlace_.Done += offsets.size();
  } else {
    lines_.Set(line - 1, out);
  }
  Resized(line - 1, before);
  if (out.capacity() > (std::size_t{1} << 20)) std::string().swap(out);
  NoteLines(line, line, 0);
}

void TSynDocument::RawReplaceMany(const TSynUndoItem& item, bool undo) {
  const TSynManyPlaces& places = *item.Places;
  const std::size_t oldLength = places.Length();
  const std::string_view newText = item.NewText;
  const std::size_t newLength = newText.size();
  std::vector<std::size_t> offsets;
  if (places.IsVaried()) {
    // One place a line, each with its own text.
    offsets.resize(1);
    for (std::size_t k = 0; k < places.Count(); ++k) {
      const int line = places.Start(k).Line;
      offsets[0] = static_cast<std::size_t>(places.Start(k).Char - 1);
      const std::string_view from = undo ? places.New(k) : places.Old(k);
      const std::string_view to = undo ? places.Old(k) : places.New(k);
      RewriteLine(
          line, offsets, from.size(), to.size(), [&](std::size_t) { return to; }, nullptr, false);
    }
    return;
  }
  const bool inPlace = BeginInPlace(places, !undo);
  std::size_t k = 0;
  while (k < places.Count()) {
    const int line = places.Start(k).Line;
    const std::size_t first = k;
    offsets.clear();
    // Undoing, the i-th place of the line has moved by i times the change in length.
    for (std::size_t i = 0; k < places.Count() && places.Start(k).Line == line; ++k, ++i) {
      std::size_t at = static_cast<std::size_t>(places.Start(k).Char - 1);
      offsets.push_back(undo ? at + i * newLength - i * oldLength : at);
    }
    if (undo) {
      RewriteLine(
          line, offsets, newLength, oldLength, [&](std::size_t i) { return places.Old(first + i); },
          nullptr, inPlace);
    } else {
      RewriteLine(
          line, offsets, oldLength, newLength, [&](std::size_t) { return newText; }, nullptr,
          inPlace);
    }
  }
}

// ---- Recorded edits -------------------------------------------------------------------------

TBufferCoord TSynDocument::ClampEdit(TBufferCoord pos) const {
  pos.Line = std::clamp(pos.Line, 1, std::max(1, lines_.Count()));
  int len = LineLength(pos.Line);
  int maxChar = fillBeyondEnd_ ? std::max(kMaxColumn, len + 1) : len + 1;
  pos.Char = std::clamp(pos.Char, 1, maxChar);
  return pos;
}

TSynCaretState TSynDocument::CaretNow() const {
  return caretSource_ ? caretSource_() : TSynCaretState{};
}

TBufferCoord TSynDocument::InsertText(TBufferCoord pos, std::string_view text,
                                      TSynChangeReason reason) {
  return ReplaceText(pos, pos, text, reason);
}

void TSynDocument::DeleteText(TBufferCoord from, TBufferCoord to, TSynChangeReason reason) {
  if (lines_.Count() == 0) return;
  if (to < from) std::swap(from, to);
  from = ClampEdit(from);
  to = ClampEdit(to);
  from.Char = std::min(from.Char, LineLength(from.Line) + 1);
  to.Char = std::min(to.Char, LineLength(to.Line) + 1);
  if (!(from < to)) return;
  TOperation op(*this);
  TSynUndoItem item;
  SetCaretsOf(item, CaretNow());
  item.OldText = RawDelete(from, to);
  NoteEdit(from, item.OldText, {});
  item.Reason = reason;
  item.Start = from;
  Record(std::move(item));
}

void TSynDocument::SetCaretsOf(TSynUndoItem& item, TSynCaretState caret) {
  // Nothing above the document runs while a single edit is made, so the caret it ends with
  // is the one it began with, and the source is asked once.
  item.CaretBefore = item.CaretAfter = caret.Caret;
  item.AnchorBefore = item.AnchorAfter = caret.Anchor;
}

TBufferCoord TSynDocument::InsertMovedText(TBufferCoord pos, std::string&& text,
                                           TSynChangeReason reason) {
  return Replace(pos, pos, text, &text, reason);
}

TBufferCoord TSynDocument::ReplaceText(TBufferCoord from, TBufferCoord to, std::string_view text,
                                       TSynChangeReason reason) {
  return Replace(from, to, text, nullptr, reason);
}

TBufferCoord TSynDocument::Replace(TBufferCoord from, TBufferCoord to, std::string_view text,
                                   std::string* owned, TSynChangeReason reason) {
  if (to < from) std::swap(from, to);
  if (lines_.Count() == 0 && text.empty()) return from;
  TOperation op(*this);
  bool created = false;
  if (lines_.Count() == 0) {
    lines_.Insert(0, {});
    starts_.Inserted(0, 1);
    NoteLines(1, 1, 1);
    created = true;
  }
  from = ClampEdit(from);
  to = ClampEdit(to);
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
  if (owned != nullptr && inserted.empty()) {
    inserted = std::move(*owned);
  } else {
    inserted.append(text);
  }
  TSynUndoItem item;
  SetCaretsOf(item, CaretNow());
  if (from < to) item.OldText = RawDelete(from, to);
  TBufferCoord end = inserted.empty() ? from : RawInsert(from, inserted);
  NoteEdit(from, item.OldText, inserted);
  item.Reason = reason;
  item.Start = from;
  item.NewText = std::move(inserted);
  item.CreatedFirstLine = created;
  Record(std::move(item));
  return end;
}

TSynDocument::TReplaceMany::TReplaceMany(TSynDocument& document, std::size_t length,
                                         std::string_view replacement)
    : document_(document),
      operation_(document),
      length_(length),
      exceptions_(std::uncaught_exceptions()) {
  item_.Reason = crReplaceAll;
  item_.NewText.assign(replacement);
  item_.Places = std::make_unique<TSynManyPlaces>(length, replacement);
  inPlace_ = document_.BeginInPlace(*item_.Places, true);
}

void TSynDocument::TReplaceMany::ReplaceInLine(int line, const std::vector<std::size_t>& offsets) {
  if (offsets.empty()) return;
  TSynManyPlaces& places = *item_.Places;
  if (places.Count() == 0) item_.Start = {static_cast<int>(offsets.front()) + 1, line};
  std::string_view replacement = item_.NewText;
  document_.RewriteLine(
      line, offsets, length_, replacement.size(), [&](std::size_t) { return replacement; }, &places,
      inPlace_);
}

void TSynDocument::TReplaceMany::SetCarets(TSynCaretState before, TSynCaretState after) {
  item_.CaretBefore = before.Caret;
  item_.AnchorBefore = before.Anchor;
  item_.CaretAfter = after.Caret;
  item_.AnchorAfter = after.Anchor;
}

TSynDocument::TReplaceMany::~TReplaceMany() noexcept(false) {
  // Ended by an exception, the lines go back (here, while the places that tell how still
  // exist; the operation does the rest) and there is nothing to record.
  if (std::uncaught_exceptions() > exceptions_) {
    if (inPlace_) document_.TurnBackInPlace();
    return;
  }
  if (item_.Places->Count() == 0) {
    if (inPlace_) document_.inPlace_ = {};
    return;
  }
  try {
    document_.Record(std::move(item_));
  } catch (...) {
    if (inPlace_) document_.TurnBackInPlace();
    throw;
  }
}

TSynDocument::TInsertMany::TInsertMany(TSynDocument& document, TSynChangeReason reason)
    : document_(document), operation_(document), exceptions_(std::uncaught_exceptions()) {
  item_.Reason = reason;
  item_.Places = std::make_unique<TSynManyPlaces>(TSynManyPlaces::Varied(0));
  const TSynCaretState before = document_.CaretNow();
  item_.CaretBefore = before.Caret;
  item_.AnchorBefore = before.Anchor;
}

TBufferCoord TSynDocument::TInsertMany::Insert(TBufferCoord pos, std::string_view text) {
  TSynDocument& d = document_;
  pos = d.ClampEdit(pos);
  const int length = d.LineLength(pos.Line);
  std::size_t fill = 0;
  if (pos.Char > length + 1) {
    if (text.empty()) return pos;
    fill = static_cast<std::size_t>(pos.Char - 1 - length);
    pos.Char = length + 1;
  }
  if (text.empty()) return pos;
  const std::string_view s = d.lines_.Get(pos.Line - 1);
  const std::size_t at = static_cast<std::size_t>(pos.Char - 1);
  std::string& out = d.rewritten_;
  out.clear();
  out.reserve(s.size() + fill + text.size());
  out.append(s.substr(0, at));
  out.append(fill, ' ');
  out.append(text);
  out.append(s.substr(at));
  TSynManyPlaces& places = *item_.Places;
  if (places.Count() == 0) item_.Start = pos;
  places.Add(pos, {}, std::string_view(out).substr(at, fill + text.size()));
  d.NoteEdit(pos, {}, std::string_view(out).substr(at, fill + text.size()));
  // Written whole, the line goes to the shared chunks rather than to an allocation of its own.
  const std::size_t before = s.size();
  d.lines_.Set(pos.Line - 1, out);
  d.Resized(pos.Line - 1, before);
  if (out.capacity() > (std::size_t{1} << 20)) std::string().swap(out);
  d.NoteLines(pos.Line, pos.Line, 0);
  return {pos.Char + static_cast<int>(fill + text.size()), pos.Line};
}

TSynDocument::TInsertMany::~TInsertMany() noexcept(false) {
  // Ended by an exception, the operation puts the lines back from its journal.
  if (std::uncaught_exceptions() > exceptions_ || item_.Places->Count() == 0) return;
  const TSynCaretState after = document_.CaretNow();
  item_.CaretAfter = after.Caret;
  item_.AnchorAfter = after.Anchor;
  document_.Record(std::move(item_));
}

void TSynDocument::Record(TSynUndoItem&& item) {
  if (undoGroupDepth_ > 0) {
    item.Group = undoGroup_;
    undoGroupUsed_ = true;
  } else {
    item.Group = undo_.NewGroup();
  }
  undo_.Add(std::move(item));
  SetModified(true);
}

void TSynDocument::BeginUndoGroup() {
  if (undoGroupDepth_++ == 0) {
    undoGroup_ = undo_.NewGroup();
    undoGroupUsed_ = false;
  }
}

void TSynDocument::EndUndoGroup() {
  CloseUndoGroup(nullptr);
}

void TSynDocument::EndUndoGroup(TSynCaretState after) {
  CloseUndoGroup(&after);
}

void TSynDocument::CloseUndoGroup(const TSynCaretState* after) {
  if (undoGroupDepth_ == 0 || --undoGroupDepth_ > 0) return;
  // Redo puts the caret where the whole step left it, so the newest change keeps that place.
  if (undoGroupUsed_ && undo_.CanUndo() && undo_.PeekUndo().Group == undoGroup_) {
    const TSynCaretState now = after != nullptr ? *after : CaretNow();
    undo_.PeekUndo().CaretAfter = now.Caret;
    undo_.PeekUndo().AnchorAfter = now.Anchor;
  }
}

// ---- Undo and redo --------------------------------------------------------------------------

void TSynDocument::ApplyUndo(const TSynUndoItem& item) {
  if (item.Places) {
    RawReplaceMany(item, true);
    return;
  }
  if (!item.NewText.empty()) RawDelete(item.Start, EndOf(item.Start, item.NewText));
  if (!item.OldText.empty()) RawInsert(item.Start, item.OldText);
  NoteEdit(item.Start, item.NewText, item.OldText);
  if (item.CreatedFirstLine && lines_.Count() == 1 && lines_.Get(0).empty()) {
    lines_.Delete(0, 1);
    starts_.Removed(0, 1, 1);
    NoteLines(1, 1, -1);
  }
}

void TSynDocument::ApplyRedo(const TSynUndoItem& item) {
  if (item.Places) {
    RawReplaceMany(item, false);
    return;
  }
  if (item.CreatedFirstLine && lines_.Count() == 0) {
    lines_.Insert(0, {});
    starts_.Inserted(0, 1);
    NoteLines(1, 1, 1);
  }
  if (!item.OldText.empty()) RawDelete(item.Start, EndOf(item.Start, item.OldText));
  if (!item.NewText.empty()) RawInsert(item.Start, item.NewText);
  NoteEdit(item.Start, item.OldText, item.NewText);
}

std::optional<TSynCaretState> TSynDocument::Undo(bool runs) {
  if (!undo_.CanUndo()) return std::nullopt;
  TOperation op(*this);
  TSynCaretState state;
  auto step = [&] {
    std::uint64_t group = undo_.PeekUndo().Group;
    while (undo_.CanUndo() && undo_.PeekUndo().Group == group) {
      const TSynUndoItem& item = undo_.PeekUndo();
      ApplyUndo(item);
      state = {item.CaretBefore, item.AnchorBefore};
      undo_.StepToRedo();
    }
  };
  TSynChangeReason kind = undo_.PeekUndo().Reason;
  const bool many = undo_.PeekUndo().Places != nullptr;
  step();
  // A press of Replace stands for a deletion and an insertion, and a Replace All or a column
  // paste (any change of many places) is a step of its own: none runs together with its
  // neighbours.
  if (runs && kind != crReplace && kind != crReplaceAll && !many) {
    while (undo_.UndoTopIsSingle() && undo_.PeekUndo().Reason == kind && !undo_.PeekUndo().Places)
      step();
  }
  SetModified(true);
  return state;
}

std::optional<TSynCaretState> TSynDocument::Redo(bool runs) {
  if (!undo_.CanRedo()) return std::nullopt;
  TOperation op(*this);
  TSynCaretState state;
  auto step = [&] {
    std::uint64_t group = undo_.PeekRedo().Group;
    while (undo_.CanRedo() && undo_.PeekRedo().Group == group) {
      const TSynUndoItem& item = undo_.PeekRedo();
      ApplyRedo(item);
      state = {item.CaretAfter, item.AnchorAfter};
      undo_.StepToUndo();
    }
  };
  TSynChangeReason kind = undo_.PeekRedo().Reason;
  const bool many = undo_.PeekRedo().Places != nullptr;
  step();
  if (runs && kind != crReplace && kind != crReplaceAll && !many) {
    while (undo_.RedoTopIsSingle() && undo_.PeekRedo().Reason == kind && !undo_.PeekRedo().Places)
      step();
  }
  SetModified(true);
  return state;
}

// ---- Bookmarks ------------------------------------------------------------------------------

bool TSynDocument::GetBookmark(int n, TBufferCoord& pos) const {
  if (n < 0 || n > 9 || !bookmarks_[static_cast<std::size_t>(n)].Set) return false;
  pos = bookmarks_[static_cast<std::size_t>(n)].Pos;
  return true;
}

void TSynDocument::SetBookmark(int n, TBufferCoord pos) {
  if (n < 0 || n > 9) return;
  bookmarks_[static_cast<std::size_t>(n)] = {true, pos};
}

void TSynDocument::ClearBookmark(int n) {
  if (n < 0 || n > 9) return;
  bookmarks_[static_cast<std::size_t>(n)] = {};
}

}  // namespace tessary::editor
