// The document under the editor: lines, modified flag, undo and redo, bookmarks, change notes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LineStarts.h"
#include "Streams.h"
#include "SynDocumentWatcher.h"
#include "SynEditTypes.h"
#include "SynLines.h"
#include "SynUndoList.h"

namespace tessary::editor {

// Text from outside (a paste, a drop) with every break (CR LF, lone CR, lone LF) made LF, cut at
// a NUL byte: the breaks a loaded text is cut into lines at.
std::string NormalizeBreaks(std::string_view text);
// The same where the text lies, for a text the caller gives up: a large paste from another
// program, whose lines already end in LF, is not copied once more.
std::string NormalizeBreaks(std::string&& text);

// The text and its history, with nothing of how it is shown or where the caret is: the editor
// state above it supplies the caret to keep with each change (SetCaretSource, asked once an
// edit; the caret an undo group ends with is handed down to EndUndoGroup) and is told of
// changes as a watcher. Every text change goes through the recorded operations, so undo and redo
// always see the text as it is.
class TSynDocument {
 public:
  // Text placed beyond a line's end is filled up to at most this column.
  static constexpr int kMaxColumn = 1024;

  // A new document holds one empty line.
  TSynDocument();
  TSynDocument(const TSynDocument&) = delete;
  TSynDocument& operator=(const TSynDocument&) = delete;

  // ---- Lines ----------------------------------------------------------------------------
  int LineCount() const { return lines_.Count(); }
  // 0-based; empty when out of range. Valid until the next change.
  std::string_view Line(int index) const { return lines_.Get(index); }
  // 1-based; 0 for a line that does not exist.
  int LineLength(int line) const { return static_cast<int>(lines_.Get(line - 1).size()); }
  std::size_t MemoryUsed() const { return lines_.MemoryUsed() + starts_.MemoryUsed(); }

  // ---- The text as one stream of characters: each line followed by a break, the last one's
  // break not counted. One character a byte. O(log n) both ways.
  std::int64_t TextLength() const { return std::max<std::int64_t>(0, starts_.Length() - 1); }
  // The offset of pos, its column clamped to its line's end (and its line to the text).
  std::int64_t OffsetOf(TBufferCoord pos) const;
  // The position at offset, clamped to the text; an offset at a break is its line's end.
  TBufferCoord PositionOf(std::int64_t offset) const;
  const TLineStarts& LineStarts() const { return starts_; }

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
  // one undo step (of reason crReplaceAll), recorded when it ends, that keeps only the replaced
  // bytes. See below.
  class TReplaceMany;
  // Inserts a text of its own at each of many places, one a line (a column paste): one undo
  // step of many places, recorded when it ends. See below.
  class TInsertMany;

  // ---- Undo and redo --------------------------------------------------------------------
  bool CanUndo() const { return undo_.CanUndo(); }
  bool CanRedo() const { return undo_.CanRedo(); }
  // Reverts the newest step and, with runs, the single changes of the same kind before it
  // (never presses of Replace or Replace All). Returns the caret state from before the step, or
  // nothing when there was nothing to undo.
  std::optional<TSynCaretState> Undo(bool runs);
  std::optional<TSynCaretState> Redo(bool runs);
  void ClearUndo() { undo_.Clear(); }
  // Where the caret stands, asked once for each change recorded (and at the end of an undo
  // group that is not told it).
  void SetCaretSource(std::function<TSynCaretState()> source) { caretSource_ = std::move(source); }
  // Every change recorded between the outermost Begin and its End is one undo step.
  void BeginUndoGroup();
  void EndUndoGroup();
  // Ends the group with after as the caret its redo returns to, asking the source nothing.
  void EndUndoGroup(TSynCaretState after);
  class TUndoGroup {
   public:
    explicit TUndoGroup(TSynDocument& document) : document_(document) {
      document_.BeginUndoGroup();
    }
    ~TUndoGroup() { document_.EndUndoGroup(); }
    TUndoGroup(const TUndoGroup&) = delete;
    TUndoGroup& operator=(const TUndoGroup&) = delete;

   private:
    TSynDocument& document_;
  };

  // ---- Bookmarks 0-9, which follow their line's text ------------------------------------
  bool GetBookmark(int n, TBufferCoord& pos) const;
  void SetBookmark(int n, TBufferCoord pos);
  void ClearBookmark(int n);

  // ---- Watchers -------------------------------------------------------------------------
  // Watchers are told in the order they were added; the document does not own them.
  void AddWatcher(TSynDocumentWatcher* watcher);
  void RemoveWatcher(TSynDocumentWatcher* watcher);

  // ---- Operations: all or nothing -------------------------------------------------------
  // Every change belongs to an operation; operations nest, and the outermost one decides. When
  // it ends normally its changes stay and watchers hear of them in one note. When an exception
  // ends it (memory running out half way through a paste, say), the lines, the undo and redo
  // lists, the modified flag, the bookmarks and the pending note go back to where they were at
  // its start, without needing memory, and watchers hear nothing of it. Loading and clearing
  // cannot be taken back: what came before them in the operation stays.
  void BeginOperation();
  // Called as many times as BeginOperation; may throw what a watcher throws.
  void EndOperation() noexcept(false);
  class TOperation {
   public:
    explicit TOperation(TSynDocument& document) : document_(document) {
      document_.BeginOperation();
    }
    ~TOperation() noexcept(false) { document_.EndOperation(); }
    TOperation(const TOperation&) = delete;
    TOperation& operator=(const TOperation&) = delete;

   private:
    TSynDocument& document_;
  };

 private:
  struct TBookmark {
    bool Set = false;
    TBufferCoord Pos{};
  };
  // What the outermost operation puts back when it fails.
  struct TSaved {
    int Exceptions = 0;  // exceptions in flight when it began
    bool Modified = false;
    std::array<TBookmark, 10> Bookmarks{};
    TSynChange Pending{};
    std::size_t Edits = 0;  // of the pending note's list
    std::size_t EditBytes = 0;
  };
  void Save();
  void RollBack() noexcept;
  // Loading or clearing inside an operation: nothing before it can be taken back any more.
  void KeepWhatIsDone();
  void Notify();

  TBufferCoord ClampEdit(TBufferCoord pos) const;
  // ReplaceText, taking the inserted text from owned (text's owner) when given.
  TBufferCoord Replace(TBufferCoord from, TBufferCoord to, std::string_view text,
                       std::string* owned, TSynChangeReason reason);
  void Load(char* block, std::size_t start, std::size_t size);
  TBufferCoord RawInsert(TBufferCoord pos, std::string_view text);
  std::string RawDelete(TBufferCoord from, TBufferCoord to);
  // Rewrites line in one pass: the length bytes at each of offsets (0-based, ascending) become
  // piece(i) for the i-th of them (pieceSize bytes each); each place and the bytes it held go to
  // places when given. In place when the operation's change of many places is being made
  // in place (below).
  template <class Piece>
  void RewriteLine(int line, const std::vector<std::size_t>& offsets, std::size_t length,
                   std::size_t pieceSize, Piece piece, TSynManyPlaces* places, bool inPlace);
  // Starts making places' change in place, forward (from the bytes the places held to the
  // replacement) or back; false when the operation already has one and this one must go
  // through the journal.
  bool BeginInPlace(const TSynManyPlaces& places, bool forward);
  // Turns the lines changed in place back, line by line in place, and forgets the change;
  // first while its places still exist.
  void TurnBackInPlace() noexcept;
  // Takes back (undo) or makes again a change of many places.
  void RawReplaceMany(const TSynUndoItem& item, bool undo);
  void ApplyUndo(const TSynUndoItem& item);
  void ApplyRedo(const TSynUndoItem& item);
  // Adds a change, its carets set, to the open undo group or as a step of its own.
  // When it fails, item is left as it was.
  void Record(TSynUndoItem&& item);
  TSynCaretState CaretNow() const;
  // A single edit's carets, before and after: both caret.
  static void SetCaretsOf(TSynUndoItem& item, TSynCaretState caret);
  // Ends an undo group; after, when given, is the caret it ends with, else the source is asked.
  void CloseUndoGroup(const TSynCaretState* after);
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
  // The line list after a change of its lines' lengths: the index follows.
  void Resized(int index, std::size_t before) {
    starts_.Resized(index, static_cast<std::int64_t>(lines_.Get(index).size()) -
                               static_cast<std::int64_t>(before));
  }
  void ShiftBookmarks(int line, int delta);

  TSynLines lines_;
  TLineStarts starts_{lines_};
  TSynUndoList undo_;
  bool modified_ = false;
  bool fillBeyondEnd_ = true;
  std::function<TSynCaretState()> caretSource_;
  int undoGroupDepth_ = 0;
  std::uint64_t undoGroup_ = 0;  // the open group's number while undoGroupDepth_ > 0
  bool undoGroupUsed_ = false;   // the open group holds a change
  std::array<TBookmark, 10> bookmarks_{};
  TSaved saved_{};
  std::vector<TSynDocumentWatcher*> watchers_;
  int operationDepth_ = 0;
  TSynChange pending_{};
  TSynTextEdits edits_;  // the pending note's changes of text
  std::size_t editBytes_ = 0;
  bool wantEdits_ = false;  // a watcher asked for them when the operation began
  std::string rewritten_;   // RewriteLine's line being built, kept for the next line
  // The operation's change of many places made in place, which a rollback turns back from the
  // places' own record rather than from the line journal (see TSynLines::SetKeepingRoom).
  struct TInPlace {
    const TSynManyPlaces* Places = nullptr;
    bool Forward = true;
    std::size_t Done = 0;           // places whose lines are rewritten
    std::size_t JournalLength = 0;  // the line journal's length when it began
  } inPlace_;
};

// Used as
//   TSynDocument::TReplaceMany r(document, find.size(), replacement);
//   for each line with occurrences: r.ReplaceInLine(line, offsets);
//   r.SetCarets(before, after);
// Each line is rewritten as it is given, so a whole-document replacement reads every line once.
// The step is recorded when the object ends; when an exception ends it early, nothing is
// recorded and the lines go back as they were (see the operations above). Watchers hear of all
// the lines in one note.
class TSynDocument::TReplaceMany {
 public:
  // replacement holds no line break.
  TReplaceMany(TSynDocument& document, std::size_t length, std::string_view replacement);
  ~TReplaceMany() noexcept(false);
  TReplaceMany(const TReplaceMany&) = delete;
  TReplaceMany& operator=(const TReplaceMany&) = delete;

  // Replaces the places beginning at offsets (0-based bytes, ascending, not overlapping) of
  // line (1-based). Lines may come in any order, each at most once.
  void ReplaceInLine(int line, const std::vector<std::size_t>& offsets);
  // The caret states undo and redo return to.
  void SetCarets(TSynCaretState before, TSynCaretState after);

 private:
  TSynDocument& document_;
  TOperation operation_;
  TSynUndoItem item_;
  std::size_t length_;
  int exceptions_;
  bool inPlace_;  // in flight when it began: more at its end means it failed
};

// Used as
//   TSynDocument::TInsertMany m(document, reason);
//   for each line, ascending: m.Insert(pos, text);
// Each line is rewritten whole as it is given, so a paste over millions of lines costs no
// allocation a line and one record, not one a line. Like TReplaceMany, the step is recorded
// when the object ends, and nothing is changed when an exception ends it early. The document
// must hold a line.
class TSynDocument::TInsertMany {
 public:
  TInsertMany(TSynDocument& document, TSynChangeReason reason);
  ~TInsertMany() noexcept(false);
  TInsertMany(const TInsertMany&) = delete;
  TInsertMany& operator=(const TInsertMany&) = delete;

  // Inserts text (no line break) at pos, clamped and filled as InsertText does, on a line after
  // the last one given; returns where the text ends.
  TBufferCoord Insert(TBufferCoord pos, std::string_view text);

 private:
  TSynDocument& document_;
  TOperation operation_;
  TSynUndoItem item_;
  int exceptions_;
};

}  // namespace tessary::editor
