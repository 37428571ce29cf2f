// The text store: the line list, the index of line starts and the bookmarks, edited together.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/Allocation.h"
#include "editor/LineStarts.h"
#include "editor/SynEditTypes.h"
#include "editor/SynLines.h"
#include "editor/SynManyPlaces.h"

namespace tessary::editor {

// What one edit of the store changed, for the note a document sends: lines 1-based and in the
// numbering after the edit, as TSynChange counts them.
struct TSynTextChange {
  int FirstLine = 0;  // 0 when no line's text changed
  int LastLine = 0;
  int LinesDelta = 0;   // lines added (> 0) or removed (< 0)
  TBufferCoord End{};   // where an insertion's text ends
  std::string Removed;  // what a deletion took, its lines separated by LF
};

// The one owner of the document's text: its lines (TSynLines), where each starts in the text
// read as one stream (TLineStarts) and the marks that follow their lines' text (bookmarks 0-9).
// Each edit below changes all three in one step and says what it changed; nothing else can
// edit the line list or tell the index of a change (their edits are reachable from here only),
// so no edit path can leave the index or a bookmark behind the lines. The store knows nothing
// of undo, notes or watchers: the document above turns what each edit returns into those.
//
// Edits take positions already clamped to the text (a column at most one past its line's end)
// and text whose lines are separated by LF.
class TSynText {
 public:
  // No line, as after Clear.
  TSynText() = default;
  TSynText(const TSynText&) = delete;
  TSynText& operator=(const TSynText&) = delete;

  // ---- Reading --------------------------------------------------------------------------
  int LineCount() const { return lines_.Count(); }
  // 0-based; empty when out of range. Valid until the next edit.
  std::string_view Line(int index) const { return lines_.Get(index); }
  // 1-based; 0 for a line that does not exist.
  int LineLength(int line) const { return static_cast<int>(lines_.Get(line - 1).size()); }
  std::size_t MemoryUsed() const { return lines_.MemoryUsed() + starts_.MemoryUsed(); }
  // Characters in the lines joined by one break each, the last one's not counted.
  std::int64_t TextLength() const;
  std::int64_t OffsetOf(TBufferCoord pos) const;
  TBufferCoord PositionOf(std::int64_t offset) const;
  const TSynLines& Lines() const { return lines_; }
  const TLineStarts& Starts() const { return starts_; }

  // ---- Bookmarks 0-9 --------------------------------------------------------------------
  bool GetBookmark(int n, TBufferCoord& pos) const;
  void SetBookmark(int n, TBufferCoord pos);
  void ClearBookmark(int n);

  // ---- Edits: each keeps lines, index and bookmarks in step -----------------------------
  // Inserts text at pos; a break moves the rest of the line, and a bookmark on it when pos is
  // at its start, down.
  TSynTextChange Insert(TBufferCoord pos, std::string_view text);
  // Deletes [from, to) (from < to); bookmarks on the lines joined land on from's line.
  TSynTextChange Delete(TBufferCoord from, TBufferCoord to);
  // The empty line an edit of a text with none makes first, and its removal again.
  TSynTextChange AddFirstLine();
  TSynTextChange RemoveOnlyLine();
  // Inserts fill blanks and then text (no break) at pos on its line, writing the line whole
  // (into the shared chunks rather than a line held apart: a column paste over millions of
  // lines then costs no allocation a line). The bytes inserted are Line(pos.Line - 1) from
  // pos.Char - 1 on, fill + text.size() of them.
  TSynTextChange InsertInLine(TBufferCoord pos, std::size_t fill, std::string_view text);
  // Rewrites line (1-based) in one pass: the length bytes at each of offsets (0-based,
  // ascending, not overlapping) become piece(i), pieceSize bytes each. In place (see
  // BeginInPlace) when inPlace.
  template <class Piece>
  TSynTextChange ReplacePlaces(int line, const std::vector<std::size_t>& offsets,
                               std::size_t length, std::size_t pieceSize, Piece piece,
                               bool inPlace);
  // A new text cut from block[start, size) at its breaks; bookmarks stay as they are. All or
  // nothing, and not journaled: a journal open before is committed.
  void Load(TBlock<char> block, std::size_t start, std::size_t size);
  // Every line removed; like Load, not journaled.
  void Clear();

  // ---- All or nothing -------------------------------------------------------------------
  // From BeginJournal on, RollbackJournal puts lines, index and bookmarks back as they were
  // then, without needing memory; CommitJournal keeps what was done. Journals do not nest.
  void BeginJournal();
  void CommitJournal() noexcept;
  void RollbackJournal() noexcept;
  // Starts making a change of many places in place, forward (from the bytes the places held to
  // the replacement) or back: its lines are not journaled, and a rollback turns them back from
  // places' own record, which must outlive the journal. False when the journal already has one
  // (or none is open) and this one must go through the journal.
  bool BeginInPlace(const TSynManyPlaces& places, bool forward);
  // The change made in place changed nothing and its places are going: nothing to turn back.
  void ForgetInPlace() noexcept { inPlace_ = {}; }

  // The first broken rule of the store, or empty: the line list's own, the index's against the
  // lines, bookmarks on lines that exist, and between edits no journal or change in place left
  // open. Walks every line: for tests.
  std::string CheckInvariants() const;

 private:
  struct TBookmark {
    bool Set = false;
    TBufferCoord Pos{};
  };
  // The line list after a change of a line's length: the index follows.
  void Resized(int index, std::size_t before) {
    starts_.Resized(index, static_cast<std::int64_t>(lines_.Get(index).size()) -
                               static_cast<std::int64_t>(before));
  }
  // Lines were inserted behind line (delta > 0) or the lines line+1 .. line-delta were joined
  // into line (delta < 0).
  void ShiftBookmarks(int line, int delta);
  // Writes the line being built (rewritten_) into line (1-based).
  void WriteRewritten(int line, bool inPlace, std::size_t places);
  // Turns the lines changed in place back, line by line in place, and forgets the change.
  void TurnBackInPlace() noexcept;

  TSynLines lines_;
  TLineStarts starts_{lines_};
  std::array<TBookmark, 10> bookmarks_{};
  std::array<TBookmark, 10> savedBookmarks_{};  // as the journal began
  std::string rewritten_;                       // a line being built, kept for the next line
  // The journal's change of many places made in place, which a rollback turns back from the
  // places' own record rather than from the line journal (see TSynLines::SetKeepingRoom).
  struct TInPlace {
    const TSynManyPlaces* Places = nullptr;
    bool Forward = true;
    std::size_t Done = 0;           // places whose lines are rewritten
    std::size_t JournalLength = 0;  // the line journal's length when it began
  } inPlace_;
};

template <class Piece>
TSynTextChange TSynText::ReplacePlaces(int line, const std::vector<std::size_t>& offsets,
                                       std::size_t length, std::size_t pieceSize, Piece piece,
                                       bool inPlace) {
  const std::string_view s = lines_.Get(line - 1);
  std::string& out = rewritten_;
  out.clear();
  out.reserve(s.size() + offsets.size() * pieceSize);
  std::size_t prev = 0;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    const std::size_t j = offsets[i];
    out.append(s.substr(prev, j - prev));
    out.append(piece(i));
    prev = j + length;
  }
  out.append(s.substr(prev));
  WriteRewritten(line, inPlace, offsets.size());
  return {line, line, 0, {}, {}};
}

}  // namespace tessary::editor
