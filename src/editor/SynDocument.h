// The document under the editor: its text store, modified flag, undo and redo, change notes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "editor/SynDocumentWatcher.h"
#include "editor/SynEditTypes.h"
#include "editor/SynText.h"
#include "editor/SynUndoList.h"
#include "fxt/io/Streams.h"

namespace tessary::editor {

// Text from outside (a paste, a drop) with every break (CR LF, lone CR, lone LF) made LF, cut at
// a NUL byte: the breaks a loaded text is cut into lines at.
std::string NormalizeBreaks(std::string_view text);
// The same where the text lies, for a text the caller gives up: a large paste from another
// program, whose lines already end in LF, is not copied once more.
std::string NormalizeBreaks(std::string&& text);

// The text and its history, with nothing of how it is shown or where the caret is: the editor
// state above it supplies the caret to keep with each change (SetCaretSource, asked once an
// edit and when a transaction that is one undo step ends) and is told of changes as a watcher.
// Every text change goes through the recorded edits inside a transaction, so undo and redo
// always see the text as it is; each reaches the text through the store's edits (TSynText),
// which keep lines, index and bookmarks in step, and turns what they return into the undo
// record and the note.
class TSynDocument {
 public:
  // Text placed beyond a line's end is filled up to at most this column.
  static constexpr int kMaxColumn = 1024;

  // A new document holds one empty line.
  TSynDocument();
  TSynDocument(const TSynDocument&) = delete;
  TSynDocument& operator=(const TSynDocument&) = delete;

  // ---- Lines ----------------------------------------------------------------------------
  int LineCount() const { return text_.LineCount(); }
  // 0-based; empty when out of range. Valid until the next change.
  std::string_view Line(int index) const { return text_.Line(index); }
  // 1-based; 0 for a line that does not exist.
  int LineLength(int line) const { return text_.LineLength(line); }
  std::size_t MemoryUsed() const { return text_.MemoryUsed(); }

  // ---- The text as one stream of characters: each line followed by a break, the last one's
  // break not counted. One character a byte. O(log n) both ways.
  std::int64_t TextLength() const { return text_.TextLength(); }
  // The offset of pos, its column clamped to its line's end (and its line to the text).
  std::int64_t OffsetOf(TBufferCoord pos) const { return text_.OffsetOf(pos); }
  // The position at offset, clamped to the text; an offset at a break is its line's end.
  TBufferCoord PositionOf(std::int64_t offset) const { return text_.PositionOf(offset); }
  const TLineStarts& LineStarts() const { return text_.Starts(); }
  // The store under the document, to read (its edits are the document's).
  const TSynText& TextStore() const { return text_; }

  // ---- Loading and saving (not recorded: a document that held lines forgets its history) --
  // All or nothing: when reading or allocating fails the lines stay as they were.
  void LoadFromStream(TStream& stream);
  // Takes over the stream's block from its position on; the stream is empty afterwards.
  void LoadFromMemoryStream(TMemoryStream& stream);
  void SetText(std::string_view text);
  // Every line followed by CR LF (LineEnds.h).
  std::string Text() const;
  // Removes every line.
  void Clear();

  bool Modified() const { return modified_; }
  void SetModified(bool value);

  // ---- Recorded edits -------------------------------------------------------------------
  // Whether text placed beyond a line's end (up to kMaxColumn) is preceded by blanks filling up
  // to its column; otherwise it goes to the line's end.
  void SetFillBeyondEnd(bool fill) { fillBeyondEnd_ = fill; }
  // Text has its lines separated by LF. Positions are clamped to the text; each returns where
  // the new text ends. A change on a document with no line first creates one.
  TBufferCoord InsertText(TBufferCoord pos, std::string_view text, TSynChangeReason reason);
  // The same, keeping text itself for undo rather than a copy (a pasted document is one).
  TBufferCoord InsertMovedText(TBufferCoord pos, std::string&& text, TSynChangeReason reason);
  // The removed text is kept for undo only: a copy for the caller would be one more copy of a
  // whole document deleted at once, made while the deleted lines still exist.
  void DeleteText(TBufferCoord from, TBufferCoord to, TSynChangeReason reason);
  TBufferCoord ReplaceText(TBufferCoord from, TBufferCoord to, std::string_view text,
                           TSynChangeReason reason);
  // Replaces many places of one length by one text, line by line as the caller finds them:
  // one undo step (of reason crReplaceAll) that keeps only the replaced bytes. See below.
  class TReplaceMany;
  // Inserts a text of its own at each of many places, one a line (a column paste): one undo
  // step of many places. See below.
  class TInsertMany;

  // ---- Undo and redo --------------------------------------------------------------------
  bool CanUndo() const { return undo_.CanUndo(); }
  bool CanRedo() const { return undo_.CanRedo(); }
  // Reverts the newest step and, with runs, the single changes of the same kind before it
  // (never presses of Replace or Replace All). Returns the caret state from before the step, or
  // nothing when there was nothing to undo.
  std::optional<TSynCaretState> Undo(bool runs) { return Step(true, runs); }
  std::optional<TSynCaretState> Redo(bool runs) { return Step(false, runs); }
  void ClearUndo() { undo_.Clear(); }
  // Where the caret stands, asked once for each change recorded and when a transaction that is
  // one undo step ends.
  void SetCaretSource(std::function<TSynCaretState()> source) { caretSource_ = std::move(source); }

  // ---- Bookmarks 0-9, which follow their line's text ------------------------------------
  bool GetBookmark(int n, TBufferCoord& pos) const { return text_.GetBookmark(n, pos); }
  void SetBookmark(int n, TBufferCoord pos) { text_.SetBookmark(n, pos); }
  void ClearBookmark(int n) { text_.ClearBookmark(n); }

  // The first broken rule of the document, or empty: the store's own (TSynText::CheckInvariants),
  // and between transactions none left open and no change of many places left unrecorded.
  // Walks every line: for tests.
  std::string CheckInvariants() const;

  // ---- Watchers -------------------------------------------------------------------------
  // Watchers are told in the order they were added; the document does not own them.
  void AddWatcher(TSynDocumentWatcher* watcher);
  void RemoveWatcher(TSynDocumentWatcher* watcher);

  // ---- Transactions: all or nothing ----------------------------------------------------
  // Every change belongs to a transaction; they nest, and the outermost one decides. Commit
  // keeps the changes, and the outermost one's Commit tells the watchers of them in one note.
  // A transaction that ends without Commit (an exception left it early: memory running out half
  // way through a paste, say) puts the lines, the undo and redo lists, the modified flag, the
  // bookmarks and the pending note back where they were at its start, without needing memory,
  // and tells nobody but the watchers' TransactionRolledBack; an inner one that ends so takes
  // the whole outermost one back with it. Loading and clearing cannot be taken back: what came
  // before them in the transaction stays. Everything it records with kOneUndoStep is one undo
  // step, whose redo returns to the caret the source gives at its Commit.
  class TTransaction {
   public:
    enum TKind { kNotesOnly, kOneUndoStep };
    explicit TTransaction(TSynDocument& document, TKind kind = kNotesOnly) noexcept;
    // Rolls back unless committed; never throws.
    ~TTransaction();
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;

    // Keeps what was done. The outermost one then tells the watchers, and may throw what one of
    // them throws: the changes stay all the same, and every watcher is still told.
    void Commit();
    // The document to edit: the handle the edits go through while the transaction lasts.
    TSynDocument& Document() const { return document_; }

   private:
    TSynDocument& document_;
    TKind kind_;
    bool done_ = false;
  };
  // Runs edit(transaction) in a transaction of its own, committed when edit returns.
  template <class Edit>
  auto Transact(TTransaction::TKind kind, Edit&& edit) {
    TTransaction t(*this, kind);
    if constexpr (std::is_void_v<decltype(edit(t))>) {
      edit(t);
      t.Commit();
    } else {
      auto result = edit(t);
      t.Commit();
      return result;
    }
  }
  template <class Edit>
  auto Transact(Edit&& edit) {
    return Transact(TTransaction::kNotesOnly, std::forward<Edit>(edit));
  }

 private:
  // What the outermost transaction puts back when it fails (the store its own part).
  struct TSaved {
    bool Modified = false;
    TSynChange Pending{};
    std::size_t Edits = 0;  // of the pending note's list
    std::size_t EditBytes = 0;
  };
  void Begin(TTransaction::TKind kind) noexcept;
  void End(TTransaction::TKind kind);
  void Abandon(TTransaction::TKind kind) noexcept;
  void Save() noexcept;
  void RollBack() noexcept;
  // Loading or clearing inside a transaction: nothing before it can be taken back any more.
  void KeepWhatIsDone() noexcept;
  // Tells every watcher of the outermost transaction's end (and its note); the first error a
  // watcher throws is thrown once all have been told.
  void Notify();
  template <class Tell>
  void TellWatchers(Tell tell, std::exception_ptr& error);

  TBufferCoord ClampEdit(TBufferCoord pos) const;
  // ReplaceText, taking the inserted text from owned (text's owner) when given.
  TBufferCoord Replace(TBufferCoord from, TBufferCoord to, std::string_view text,
                       std::string* owned, TSynChangeReason reason);
  void Load(TBlock<char> block, std::size_t start, std::size_t size);
  // The line notes of a change the store made.
  void NoteLines(const TSynTextChange& change) {
    NoteLines(change.FirstLine, change.LastLine, change.LinesDelta);
  }
  // Rewrites line through the store (TSynText::ReplacePlaces), noting each place's change and
  // giving each place and the bytes it held to places when given.
  template <class Piece>
  void RewriteLine(int line, const std::vector<std::size_t>& offsets, std::size_t length,
                   std::size_t pieceSize, Piece piece, TSynManyPlaces* places, bool inPlace);
  // Takes back (undo) or makes again a change of many places.
  void RawReplaceMany(const TSynUndoItem& item, bool undo);
  // Takes back (undo) or makes again one recorded change.
  void Apply(const TSynUndoItem& item, bool undo);
  std::optional<TSynCaretState> Step(bool undo, bool runs);
  // The line a change makes in a document with none.
  void AddFirstLine();
  // The change of many places a TReplaceMany or TInsertMany is building: the document keeps
  // it, so that a transaction that fails can turn its lines back however the builder ended.
  TSynUndoItem& StartMany(TSynUndoItem&& item);
  void RecordMany();
  // Adds a change, its carets set, to the open undo group or as a step of its own.
  // When it fails, item is left as it was.
  void Record(TSynUndoItem&& item);
  TSynCaretState CaretNow() const;
  // A single edit's carets, before and after: both caret.
  static void SetCaretsOf(TSynUndoItem& item, TSynCaretState caret);
  void OpenUndoGroup() noexcept;
  // Ends the innermost undo group; a committed one gives its last change the caret it ends with.
  void CloseUndoGroup(bool committed);
  void NoteLines(int first, int last, int delta);
  // Keeps a change of text for the note, while a watcher wants it and within the budget.
  void NoteEdit(TBufferCoord start, std::string_view removed, std::string_view inserted);
  bool KeepsEdits(std::size_t bytes) const {
    return wantEdits_ && !edits_.Dropped && edits_.List.size() < TSynTextEdits::kBudgetEdits &&
           editBytes_ + bytes <= TSynTextEdits::kBudgetBytes;
  }
  void NoteEditAt(TBufferCoord start, std::int64_t offset, std::string_view removed,
                  std::string_view inserted);
  // Past the budget: the list goes, the note says so.
  void DropEdits() noexcept;
  // A reload: nothing before it is a change of text any more.
  void ForgetEdits() noexcept;

  TSynText text_;
  TSynUndoList undo_;
  bool modified_ = false;
  bool fillBeyondEnd_ = true;
  std::function<TSynCaretState()> caretSource_;
  int undoGroupDepth_ = 0;
  std::uint64_t undoGroup_ = 0;  // the open group's number while undoGroupDepth_ > 0
  bool undoGroupUsed_ = false;   // the open group holds a change
  TSaved saved_{};
  std::vector<TSynDocumentWatcher*> watchers_;
  int transactionDepth_ = 0;
  bool failed_ = false;  // an inner transaction ended without Commit
  TSynChange pending_{};
  TSynTextEdits edits_;  // the pending note's changes of text
  std::size_t editBytes_ = 0;
  bool wantEdits_ = false;              // a watcher asked for them when the transaction began
  std::unique_ptr<TSynUndoItem> many_;  // being built, till recorded or rolled back
};

// Used inside a transaction t as
//   TSynDocument::TReplaceMany r(t, find.size(), replacement);
//   for each line with occurrences: r.ReplaceInLine(line, offsets);
//   r.Record(before, after);
// Each line is rewritten as it is given, so a whole-document replacement reads every line once.
// Record makes the undo step; when the transaction fails instead, the lines go back as they were
// (see the transactions above). Watchers hear of all the lines in one note.
class TSynDocument::TReplaceMany {
 public:
  // replacement holds no line break.
  TReplaceMany(TTransaction& transaction, std::size_t length, std::string_view replacement);
  TReplaceMany(const TReplaceMany&) = delete;
  TReplaceMany& operator=(const TReplaceMany&) = delete;

  // Replaces the places beginning at offsets (0-based bytes, ascending, not overlapping) of
  // line (1-based). Lines may come in any order, each at most once.
  void ReplaceInLine(int line, const std::vector<std::size_t>& offsets);
  // Records the step, with the caret states undo and redo return to; nothing when no place was
  // replaced.
  void Record(TSynCaretState before, TSynCaretState after);

 private:
  TSynDocument& document_;
  TSynUndoItem& item_;
  std::size_t length_;
  bool inPlace_;
};

// Used inside a transaction t as
//   TSynDocument::TInsertMany m(t, reason);
//   for each line, ascending: m.Insert(pos, text);
//   m.Record();
// Each line is rewritten whole as it is given, so a paste over millions of lines costs no
// allocation a line and one record, not one a line. Like TReplaceMany, Record makes the step,
// and a failed transaction changes nothing. The document must hold a line.
class TSynDocument::TInsertMany {
 public:
  TInsertMany(TTransaction& transaction, TSynChangeReason reason);
  TInsertMany(const TInsertMany&) = delete;
  TInsertMany& operator=(const TInsertMany&) = delete;

  // Inserts text (no line break) at pos, clamped and filled as InsertText does, on a line after
  // the last one given; returns where the text ends.
  TBufferCoord Insert(TBufferCoord pos, std::string_view text);
  // Records the step, its redo returning to where the caret source says the caret is now.
  void Record();

 private:
  TSynDocument& document_;
  TSynUndoItem& item_;
};

}  // namespace tessary::editor
