// The document: loading, the recorded edits and their raw forms, undo and redo, change notes.
#include "editor/SynDocument.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "fxt/codec/LineBreaks.h"
#include "fxt/file/LineEnds.h"

namespace tessary::editor {

namespace {

// Where text inserted at start ends (text's lines separated by LF).
TBufferCoord EndOf(TBufferCoord start, std::string_view text) {
  // For "ab\ncd" at {5, 2} the end is {3, 3}: size 5 less the break at 2. With no break, "abc" at
  // {5, 2} ends at {8, 2}.
  std::size_t lastBreak = text.rfind('\n');
  if (lastBreak == std::string_view::npos) {
    return {start.Char + static_cast<int>(text.size()), start.Line};
  }
  int breaks = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  return {static_cast<int>(text.size() - lastBreak), start.Line + breaks};
}

}  // namespace

std::string NormalizeBreaks(std::string_view text) {
  // The text stops at the first NUL, such as the final byte of a clipboard block.
  if (const void* nul = std::memchr(text.data(), '\0', text.size()))
    text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
  std::string out;
  out.reserve(text.size());
  // Runs between CRs are copied whole: a pasted document is mostly such runs.
  std::size_t i = 0;
  while (i < text.size()) {
    const void* cr = std::memchr(text.data() + i, kLineBreakCr, text.size() - i);
    const std::size_t end =
        cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - text.data()) : text.size();
    out.append(text.substr(i, end - i));
    if (end == text.size()) break;
    // Each break that begins with a CR becomes one LF, and the copy goes on from where
    // PastLineBreak says the break ends.
    out += kLineBreakLf;
    i = PastLineBreak(text.data(), end, text.size());
  }
  return out;
}

std::string NormalizeBreaks(std::string&& text) {
  if (const void* nul = std::memchr(text.data(), '\0', text.size()))
    text.resize(static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
  const void* cr = std::memchr(text.data(), '\r', text.size());
  // With no CR, the string is moved out as it is and its bytes are not copied.
  if (!cr) return std::move(text);
  // Each run between CRs moves back over the bytes the breaks before it gave up.
  const std::size_t n = text.size();
  // out is where the next byte is written and i where the next one is read. Each CR LF or lone CR
  // gives one byte, so out never passes i, and "a\r\nb\rc" becomes "a\nb\nc" in place.
  std::size_t out = static_cast<std::size_t>(static_cast<const char*>(cr) - text.data());
  std::size_t i = out;
  while (i < n) {
    text[out++] = '\n';
    ++i;
    if (i < n && text[i] == '\n') ++i;
    cr = std::memchr(text.data() + i, '\r', n - i);
    const std::size_t end =
        cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - text.data()) : n;
    // memmove, because a run and its new place can overlap.
    std::memmove(text.data() + out, text.data() + i, end - i);
    out += end - i;
    i = end;
  }
  text.resize(out);
  return std::move(text);
}

TSynDocument::TSynDocument() {
  // The change is not noted here, unlike in AddFirstLine below.
  text_.AddFirstLine();
}

void TSynDocument::AddFirstLine() {
  NoteLines(text_.AddFirstLine());
}

// ---- Transactions and their notes -----------------------------------------------------------

TSynDocument::TTransaction::TTransaction(TSynDocument& document, TKind kind) noexcept
    : document_(document), kind_(kind) {
  document_.Begin(kind_);
}

TSynDocument::TTransaction::~TTransaction() {
  // A transaction left without Commit, by an exception or an early return, has its changes taken
  // back.
  if (!done_) document_.Abandon(kind_);
}

void TSynDocument::TTransaction::Commit() {
  // Done first: whatever End throws, the changes are kept and nothing is left to take back.
  done_ = true;
  document_.End(kind_);
}

void TSynDocument::Begin(TTransaction::TKind kind) noexcept {
  // Only the outermost Begin asks the watchers, saves the state and tells them; nested ones only
  // open an undo group.
  if (transactionDepth_++ == 0) {
    wantEdits_ = std::any_of(watchers_.begin(), watchers_.end(),
                             [](const TSynDocumentWatcher* w) { return w->WantsEdits(); });
    // Asked only for a watcher that wants the text: the index is built on first use.
    if (wantEdits_ && !pending_.Any()) edits_.LengthBefore = TextLength();
    Save();
    for (TSynDocumentWatcher* w : watchers_) w->TransactionBegan();
  }
  // Each kOneUndoStep level opens the group, but only the outermost opening gives it a new id.
  if (kind == TTransaction::kOneUndoStep) OpenUndoGroup();
}

void TSynDocument::Save() noexcept {
  // This is what RollBack restores; the edit list is cut back to its saved length rather than
  // copied.
  saved_.Modified = modified_;
  saved_.Pending = pending_;
  saved_.Edits = edits_.List.size();
  saved_.EditBytes = editBytes_;
  text_.BeginJournal();
  undo_.Mark();
}

void TSynDocument::End(TTransaction::TKind kind) {
  // The group is closed at each level, matching Begin.
  if (kind == TTransaction::kOneUndoStep) CloseUndoGroup(true);
  if (--transactionDepth_ > 0) return;
  // A change of many places that was never recorded would leave text the history cannot reach.
  if (failed_ || many_) {
    RollBack();
    return;
  }
  // Journal and undo are committed before the watchers hear, so a watcher that throws from Notify
  // leaves the changes kept.
  text_.CommitJournal();
  undo_.Commit();
  Notify();
}

void TSynDocument::Abandon(TTransaction::TKind kind) noexcept {
  if (kind == TTransaction::kOneUndoStep) undoGroupDepth_ = std::max(0, undoGroupDepth_ - 1);
  if (--transactionDepth_ > 0) {
    // An inner failure cannot undo only its own part, so the outer transaction is marked and its
    // End rolls all of it back.
    failed_ = true;
    return;
  }
  RollBack();
}

void TSynDocument::RollBack() noexcept {
  // The store first, while the places of a change it made in place still exist.
  text_.RollbackJournal();
  // A change of many places that was not yet recorded is dropped along with the rest.
  many_.reset();
  undo_.Rollback();
  modified_ = saved_.Modified;
  pending_ = saved_.Pending;
  // Every undo group opened in the transaction goes with it.
  undoGroupDepth_ = 0;
  failed_ = false;
  if (edits_.List.size() > saved_.Edits) {
    edits_.List.erase(edits_.List.begin() + static_cast<std::ptrdiff_t>(saved_.Edits),
                      edits_.List.end());
  }
  editBytes_ = std::min(editBytes_, saved_.EditBytes);
  for (TSynDocumentWatcher* w : watchers_) w->TransactionRolledBack();
}

void TSynDocument::KeepWhatIsDone() noexcept {
  // Outside a transaction there is nothing to keep.
  if (transactionDepth_ == 0) return;
  text_.CommitJournal();
  undo_.Commit();
  // This is a new save point: a later rollback in the same transaction goes back to here, not to
  // Begin.
  Save();
}

template <class Tell>
void TSynDocument::TellWatchers(Tell tell, std::exception_ptr& error) {
  // A copy: a watcher may remove itself while being told. There is usually one watcher, the
  // editor, so the copy is made on the stack when it can be.
  constexpr std::size_t kOnStack = 4;
  std::array<TSynDocumentWatcher*, kOnStack> few{};
  std::vector<TSynDocumentWatcher*> many;
  // n is read once, and the copy holds the watchers present when telling began.
  const std::size_t n = watchers_.size();
  TSynDocumentWatcher* const* watchers = few.data();
  if (n <= kOnStack) {
    std::copy(watchers_.begin(), watchers_.end(), few.begin());
  } else {
    many = watchers_;
    watchers = many.data();
  }
  for (std::size_t i = 0; i < n; ++i) {
    try {
      tell(*watchers[i]);
    } catch (...) {
      // The other watchers still hear of what was done, but the first error stands.
      if (!error) error = std::current_exception();
    }
  }
}

void TSynDocument::Notify() {
  std::exception_ptr error;
  if (pending_.Any()) {
    // The change is taken out before telling, so anything noted while the watchers are told
    // belongs to a new change.
    TSynChange change = pending_;
    pending_ = TSynChange{};
    // edits_ and editBytes_ are reset as well, so the next transaction gathers edits from zero.
    TSynTextEdits edits = std::move(edits_);
    edits_ = TSynTextEdits{};
    editBytes_ = 0;
    if (wantEdits_) edits.LengthAfter = TextLength();
    // After a load or clear the raw edits say nothing useful, so watchers get an empty list.
    if (change.Reloaded) edits.List.clear();
    TellWatchers([&](TSynDocumentWatcher& w) { w.DocumentEdited(change, edits); }, error);
  }
  // Told even when nothing changed, after every watcher has heard of the edit.
  TellWatchers([](TSynDocumentWatcher& w) { w.TransactionEnded(); }, error);
  // Only once every watcher has been told, and only the first error.
  if (error) std::rethrow_exception(error);
}

void TSynDocument::AddWatcher(TSynDocumentWatcher* watcher) {
  watchers_.push_back(watcher);
}

void TSynDocument::RemoveWatcher(TSynDocumentWatcher* watcher) {
  // Removes every entry for the watcher, so one added twice is removed in one call.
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
  // Raw edits are gathered only for a watcher that wants them, and not at all once the list is
  // dropped.
  if (!wantEdits_ || edits_.Dropped) return;
  NoteEditAt(start, OffsetOf(start), removed, inserted);
}

void TSynDocument::NoteEditAt(TBufferCoord start, std::int64_t offset, std::string_view removed,
                              std::string_view inserted) {
  const std::size_t bytes = removed.size() + inserted.size();
  // When KeepsEdits refuses the bytes, the whole list is dropped rather than kept in part, and
  // Dropped tells the watchers so.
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

void TSynDocument::Load(TBlock<char> block, std::size_t start, std::size_t size) {
  // Read before the load, so undo is cleared only when a text that had lines is replaced.
  bool hadLines = text_.LineCount() > 0;
  TTransaction t(*this);
  text_.Load(std::move(block), start, size);
  ForgetEdits();
  pending_.Reloaded = true;
  if (hadLines) undo_.Clear();
  // The loaded text becomes the save point, so nothing later in this transaction can take the load
  // back.
  KeepWhatIsDone();
  t.Commit();
}

namespace {

// A block for a text of size bytes, one more so that an empty text still has one.
TBlock<char> TextBlock(std::size_t size) {
  TBlock<char> block(static_cast<char*>(std::malloc(size + 1)));
  if (block == nullptr) throw EOutOfMemory();
  return block;
}

}  // namespace

void TSynDocument::LoadFromStream(TStream& stream) {
  std::int64_t pos = stream.Position();
  // From the stream's position to its end; a position past the end gives an empty text.
  std::int64_t size = stream.Size() - pos;
  if (size < 0) size = 0;
  TBlock<char> block = TextBlock(static_cast<std::size_t>(size));
  if (size > 0) stream.ReadBuffer(block.get(), size);
  Load(std::move(block), 0, static_cast<std::size_t>(size));
}

void TSynDocument::LoadFromMemoryStream(TMemoryStream& stream) {
  std::int64_t pos = stream.Position();
  std::int64_t size = stream.Size();
  // The text is read from the stream's own memory, starting at the stream's position.
  TBlock<char> block(stream.ReleaseMemory());
  Load(std::move(block), static_cast<std::size_t>(pos), static_cast<std::size_t>(size));
}

void TSynDocument::SetText(std::string_view text) {
  TBlock<char> block = TextBlock(text.size());
  if (!text.empty()) std::memcpy(block.get(), text.data(), text.size());
  Load(std::move(block), 0, text.size());
}

std::string TSynDocument::Text() const {
  std::size_t size = 0;
  // Sized first, so the string is allocated once: each line plus a kLineEnd.
  for (int i = 0; i < text_.LineCount(); ++i) size += text_.Line(i).size() + kLineEnd.size();
  std::string text;
  text.reserve(size);
  AppendEndedLines(
      0, static_cast<std::size_t>(text_.LineCount()),
      [this](std::size_t i) { return text_.Line(static_cast<int>(i)); },
      [&text](std::string_view bytes) { text += bytes; });
  return text;
}

void TSynDocument::Clear() {
  TTransaction t(*this);
  bool hadLines = text_.LineCount() > 0;
  text_.Clear();
  ForgetEdits();
  pending_.Reloaded = true;
  if (hadLines) undo_.Clear();
  KeepWhatIsDone();
  t.Commit();
}

void TSynDocument::SetModified(bool value) {
  // An unchanged value opens no transaction and notes nothing.
  if (modified_ == value) return;
  TTransaction t(*this);
  modified_ = value;
  // Watchers hear of it through the pending change when the transaction commits.
  pending_.ModifiedChanged = true;
  t.Commit();
}

template <class Piece>
void TSynDocument::RewriteLine(int line, const std::vector<std::size_t>& offsets,
                               std::size_t length, std::size_t pieceSize, Piece piece,
                               TSynManyPlaces* places, bool inPlace) {
  // Places are gathered for undo, and edits for watchers, only when one of them is wanted; the
  // line is read before it is rewritten.
  const bool noting = wantEdits_ && !edits_.Dropped;
  if (noting || places != nullptr) {
    const std::string_view s = text_.Line(line - 1);
    const std::int64_t lineStart = noting ? text_.Starts().StartOf(line - 1) : 0;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
      const std::size_t j = offsets[i];
      if (noting) {
        // Each place as it stands once the places before it on the line are replaced.
        const std::size_t at = j + i * pieceSize - i * length;
        // For places at 2 and 10 where 3 characters become 5, the second is noted at 10 + 5 - 3 =
        // 12.
        NoteEditAt({static_cast<int>(at) + 1, line}, lineStart + static_cast<std::int64_t>(at),
                   s.substr(j, length), piece(i));
      }
      // Undo keeps each place as it was in the line before, with the text it held.
      if (places != nullptr) places->Add({static_cast<int>(j) + 1, line}, s.substr(j, length));
    }
  }
  // s is a view into the line and is not used after the line is replaced here.
  NoteLines(text_.ReplacePlaces(line, offsets, length, pieceSize, piece, inPlace));
}

void TSynDocument::RawReplaceMany(const TSynUndoItem& item, bool undo) {
  const TSynManyPlaces& places = *item.Places;
  const std::size_t oldLength = places.Length();
  const std::string_view newText = item.NewText;
  const std::size_t newLength = newText.size();
  std::vector<std::size_t> offsets;
  // Varied places each hold their own texts, so each is rewritten alone, and undo swaps what is
  // there now with what goes back.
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
  const bool inPlace = text_.BeginInPlace(places, !undo);
  std::size_t k = 0;
  while (k < places.Count()) {
    const int line = places.Start(k).Line;
    const std::size_t first = k;
    offsets.clear();
    // Undoing, the i-th place of the line has moved by i times the change in length.
    for (std::size_t i = 0; k < places.Count() && places.Start(k).Line == line; ++k, ++i) {
      std::size_t at = static_cast<std::size_t>(places.Start(k).Char - 1);
      // For places at 4 and 9 where 2 characters became 6, undo finds the second at 9 + 6 - 2 =
      // 13.
      offsets.push_back(undo ? at + i * newLength - i * oldLength : at);
    }
    if (undo) {
      // Undo puts back each place's old text; redo writes the one replacement at every place.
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
  // The line is clamped into 1 .. LineCount(), or to 1 with no lines. The column goes into 1 ..
  // one past the line's end, or up to kMaxColumn when text may be placed beyond the end.
  pos.Line = std::clamp(pos.Line, 1, std::max(1, text_.LineCount()));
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
  if (text_.LineCount() == 0) return;
  if (to < from) std::swap(from, to);
  from = ClampEdit(from);
  to = ClampEdit(to);
  // A deletion cannot reach past a line's end, even where ClampEdit allowed it.
  from.Char = std::min(from.Char, LineLength(from.Line) + 1);
  to.Char = std::min(to.Char, LineLength(to.Line) + 1);
  // An empty range does nothing, and no transaction is opened.
  if (!(from < to)) return;
  TTransaction t(*this);
  TSynUndoItem item;
  SetCaretsOf(item, CaretNow());
  // Delete returns the removed text, which is kept for undo and for the watchers.
  TSynTextChange change = text_.Delete(from, to);
  NoteLines(change);
  item.OldText = std::move(change.Removed);
  NoteEdit(from, item.OldText, {});
  item.Reason = reason;
  item.Start = from;
  Record(std::move(item));
  t.Commit();
}

void TSynDocument::SetCaretsOf(TSynUndoItem& item, TSynCaretState caret) {
  // Nothing above the document runs while a single edit is made, so the caret it ends with
  // is the one it began with, and the source is asked once.
  item.CaretBefore = item.CaretAfter = caret.Caret;
  item.AnchorBefore = item.AnchorAfter = caret.Anchor;
}

TBufferCoord TSynDocument::InsertMovedText(TBufferCoord pos, std::string&& text,
                                           TSynChangeReason reason) {
  // owned lets Replace take the bytes of text instead of copying them.
  return Replace(pos, pos, text, &text, reason);
}

TBufferCoord TSynDocument::ReplaceText(TBufferCoord from, TBufferCoord to, std::string_view text,
                                       TSynChangeReason reason) {
  return Replace(from, to, text, nullptr, reason);
}

TBufferCoord TSynDocument::Replace(TBufferCoord from, TBufferCoord to, std::string_view text,
                                   std::string* owned, TSynChangeReason reason) {
  if (to < from) std::swap(from, to);
  // With no lines and nothing to insert, no transaction is opened.
  if (text_.LineCount() == 0 && text.empty()) return from;
  TTransaction t(*this);
  bool created = false;
  if (text_.LineCount() == 0) {
    // Marked so that undoing this edit removes the first line again (see Apply).
    AddFirstLine();
    created = true;
  }
  from = ClampEdit(from);
  to = ClampEdit(to);
  int fromLength = LineLength(from.Line);
  std::string inserted;
  // For example, a line of 4 characters and from.Char 8 get 3 blanks, and the insertion goes at
  // column 5.
  if (from.Char > fromLength + 1) {
    // Text placed beyond the end of a line is preceded by blanks up to its column.
    if (to.Line == from.Line && text.empty()) {
      t.Commit();
      return from;
    }
    inserted.assign(static_cast<std::size_t>(from.Char - 1 - fromLength), ' ');
    from.Char = fromLength + 1;
    // A replacement that began past the end of its own line removes nothing from that line.
    if (to.Line == from.Line) to = from;
  }
  to.Char = std::min(to.Char, LineLength(to.Line) + 1);
  // With nothing to remove or insert, the transaction is committed with no undo step.
  if (!(from < to) && inserted.empty() && text.empty()) {
    t.Commit();
    return from;
  }
  if (owned != nullptr && inserted.empty()) {
    // The owned text is moved in only when no blanks go before it.
    inserted = std::move(*owned);
  } else {
    inserted.append(text);
  }
  TSynUndoItem item;
  SetCaretsOf(item, CaretNow());
  if (from < to) {
    // Removed before inserting, both at from, so end is where the insertion ends.
    TSynTextChange removed = text_.Delete(from, to);
    NoteLines(removed);
    item.OldText = std::move(removed.Removed);
  }
  TBufferCoord end = from;
  if (!inserted.empty()) {
    const TSynTextChange added = text_.Insert(from, inserted);
    NoteLines(added);
    end = added.End;
  }
  NoteEdit(from, item.OldText, inserted);
  item.Reason = reason;
  item.Start = from;
  item.NewText = std::move(inserted);
  item.CreatedFirstLine = created;
  Record(std::move(item));
  t.Commit();
  return end;
}

TSynUndoItem& TSynDocument::StartMany(TSynUndoItem&& item) {
  // Held by the document until RecordMany; End rolls the transaction back while it is still held.
  many_ = std::make_unique<TSynUndoItem>(std::move(item));
  return *many_;
}

void TSynDocument::RecordMany() {
  // Handed to the undo list only once it holds it: a failure before then leaves it here, for
  // the transaction's rollback to turn the lines back from.
  if (many_->Places->Count() > 0) Record(std::move(*many_));
  many_.reset();
}

namespace {

TSynUndoItem ManyItem(TSynChangeReason reason, std::string_view newText,
                      std::unique_ptr<TSynManyPlaces> places) {
  TSynUndoItem item;
  item.Reason = reason;
  item.NewText.assign(newText);
  item.Places = std::move(places);
  return item;
}

}  // namespace

TSynDocument::TReplaceMany::TReplaceMany(TTransaction& transaction, std::size_t length,
                                         std::string_view replacement)
    : document_(transaction.Document()),
      item_(document_.StartMany(ManyItem(crReplaceAll, replacement,
                                         std::make_unique<TSynManyPlaces>(length, replacement)))),
      length_(length),
      inPlace_(document_.text_.BeginInPlace(*item_.Places, true)) {}

void TSynDocument::TReplaceMany::ReplaceInLine(int line, const std::vector<std::size_t>& offsets) {
  if (offsets.empty()) return;
  TSynManyPlaces& places = *item_.Places;
  // The first place replaced is where the undo step starts.
  if (places.Count() == 0) item_.Start = {static_cast<int>(offsets.front()) + 1, line};
  std::string_view replacement = item_.NewText;
  document_.RewriteLine(
      line, offsets, length_, replacement.size(), [&](std::size_t) { return replacement; }, &places,
      inPlace_);
}

void TSynDocument::TReplaceMany::Record(TSynCaretState before, TSynCaretState after) {
  item_.CaretBefore = before.Caret;
  item_.AnchorBefore = before.Anchor;
  item_.CaretAfter = after.Caret;
  item_.AnchorAfter = after.Anchor;
  // Nothing replaced, nothing to turn back.
  if (inPlace_ && item_.Places->Count() == 0) document_.text_.ForgetInPlace();
  document_.RecordMany();
}

TSynDocument::TInsertMany::TInsertMany(TTransaction& transaction, TSynChangeReason reason)
    : document_(transaction.Document()),
      item_(document_.StartMany(
          ManyItem(reason, {}, std::make_unique<TSynManyPlaces>(TSynManyPlaces::Varied(0))))) {
  // The caret before is read before any insertion is made.
  const TSynCaretState before = document_.CaretNow();
  item_.CaretBefore = before.Caret;
  item_.AnchorBefore = before.Anchor;
}

TBufferCoord TSynDocument::TInsertMany::Insert(TBufferCoord pos, std::string_view text) {
  TSynDocument& d = document_;
  pos = d.ClampEdit(pos);
  const int length = d.LineLength(pos.Line);
  std::size_t fill = 0;
  // Past the line's end, blanks fill up to the column; inserting nothing there changes nothing.
  if (pos.Char > length + 1) {
    if (text.empty()) return pos;
    fill = static_cast<std::size_t>(pos.Char - 1 - length);
    pos.Char = length + 1;
  }
  if (text.empty()) return pos;
  const TSynTextChange change = d.text_.InsertInLine(pos, fill, text);
  d.NoteLines(change);
  // The place's text is read back from the line with the blanks included, so undo removes both.
  const std::string_view inserted =
      d.text_.Line(pos.Line - 1).substr(static_cast<std::size_t>(pos.Char - 1), fill + text.size());
  TSynManyPlaces& places = *item_.Places;
  if (places.Count() == 0) item_.Start = pos;
  places.Add(pos, {}, inserted);
  d.NoteEdit(pos, {}, inserted);
  return change.End;
}

void TSynDocument::TInsertMany::Record() {
  const TSynCaretState after = document_.CaretNow();
  item_.CaretAfter = after.Caret;
  item_.AnchorAfter = after.Anchor;
  document_.RecordMany();
}

void TSynDocument::Record(TSynUndoItem&& item) {
  // Inside an open group each item gets the group's id, so one undo takes them all; otherwise each
  // item gets its own.
  if (undoGroupDepth_ > 0) {
    item.Group = undoGroup_;
    undoGroupUsed_ = true;
  } else {
    item.Group = undo_.NewGroup();
  }
  undo_.Add(std::move(item));
  // SetModified opens a transaction of its own, nested in the caller's.
  SetModified(true);
}

void TSynDocument::OpenUndoGroup() noexcept {
  if (undoGroupDepth_++ == 0) {
    undoGroup_ = undo_.NewGroup();
    undoGroupUsed_ = false;
  }
}

void TSynDocument::CloseUndoGroup(bool committed) {
  // Only the outermost close of a committed group updates the caret.
  if (undoGroupDepth_ == 0 || --undoGroupDepth_ > 0 || !committed) return;
  // Redo puts the caret where the whole step left it, so the newest change keeps that place.
  if (undoGroupUsed_ && undo_.CanUndo() && undo_.Peek(true).Group == undoGroup_) {
    const TSynCaretState now = CaretNow();
    undo_.Peek(true).CaretAfter = now.Caret;
    undo_.Peek(true).AnchorAfter = now.Anchor;
  }
}

// ---- Undo and redo --------------------------------------------------------------------------

void TSynDocument::Apply(const TSynUndoItem& item, bool undo) {
  if (item.Places) {
    RawReplaceMany(item, undo);
    return;
  }
  // What the text holds at the change's place now, and what it is to hold.
  const std::string& now = undo ? item.NewText : item.OldText;
  const std::string& then = undo ? item.OldText : item.NewText;
  // Redoing an edit that created the first line creates it again before inserting.
  if (!undo && item.CreatedFirstLine && text_.LineCount() == 0) AddFirstLine();
  // When undoing, the text holds NewText from Start, so Start .. EndOf(Start, NewText) is deleted
  // and OldText is inserted.
  if (!now.empty()) NoteLines(text_.Delete(item.Start, EndOf(item.Start, now)));
  if (!then.empty()) NoteLines(text_.Insert(item.Start, then));
  NoteEdit(item.Start, now, then);
  // Undoing that edit removes the line again once it is left empty.
  if (undo && item.CreatedFirstLine && text_.LineCount() == 1 && text_.Line(0).empty())
    NoteLines(text_.RemoveOnlyLine());
}

std::optional<TSynCaretState> TSynDocument::Step(bool undo, bool runs) {
  if (!undo_.Can(undo)) return std::nullopt;
  TTransaction t(*this);
  TSynCaretState state;
  auto step = [&] {
    const std::uint64_t group = undo_.Peek(undo).Group;
    // A step takes every item of the newest group. Its caret is the one of the last item applied:
    // from before that item for undo, from after it for redo.
    while (undo_.Can(undo) && undo_.Peek(undo).Group == group) {
      const TSynUndoItem& item = undo_.Peek(undo);
      Apply(item, undo);
      state = undo ? TSynCaretState{item.CaretBefore, item.AnchorBefore}
                   : TSynCaretState{item.CaretAfter, item.AnchorAfter};
      undo_.Step(undo);
    }
  };
  const TSynChangeReason kind = undo_.Peek(undo).Reason;
  const bool many = undo_.Peek(undo).Places != nullptr;
  step();
  // A press of Replace stands for a deletion and an insertion, and a Replace All or a column
  // paste (any change of many places) is a step of its own: none runs together with its
  // neighbours.
  if (runs && kind != crReplace && kind != crReplaceAll && !many) {
    // A run goes on through neighbouring single steps of the same reason that are not changes of
    // many places.
    while (undo_.TopIsSingle(undo) && undo_.Peek(undo).Reason == kind && !undo_.Peek(undo).Places)
      step();
  }
  // Every undo or redo marks the document modified.
  SetModified(true);
  t.Commit();
  return state;
}

std::string TSynDocument::CheckInvariants() const {
  // State left open after all transactions have ended breaks a rule; the text store's own checks
  // follow.
  if (transactionDepth_ != 0 || failed_) return "a transaction is still open";
  if (many_ != nullptr) return "a change of many places is neither recorded nor taken back";
  if (undoGroupDepth_ != 0) return "an undo group is still open";
  return text_.CheckInvariants();
}

}  // namespace tessary::editor
