// The line list: a loaded block of bytes with a table of line starts, edited lines held apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "editor/Allocation.h"
#include "editor/GapBuffer.h"
#include "editor/HeldLine.h"
#include "fxt/io/Streams.h"

namespace tessary::editor {

// Where one line's bytes are: 8 bytes, one per line in the table.
//
// Not held: the bytes lie at Offset() in one address range made of the loaded block and, past
// its end, the chunks. An offset below the block's size is in the block: the line is as it was
// loaded, and Offset() + Length() stays within the block. From the block's size on it is in the
// chunk whose Base is the last at or before it, and Offset() + Length() stays within that
// chunk's used bytes. Length() is below 2^24 and Offset() below 2^39; longer lines are held.
//
// Held: the line is held_[HeldIndex()], a block of its own edited in place; Offset() and
// Length() mean nothing then.
//
// The entry of an empty line with no bytes anywhere is all zero (TLineEntry{}). An empty line
// may also keep room in a chunk for a rewrite in place (SetKeepingRoom): offset past the block,
// length 0, never offset 0. Outside a journal the offset of an empty line is never read.
class TLineEntry {
 public:
  static constexpr int kLengthBits = 24;
  static constexpr std::uint64_t kMaxLength = (std::uint64_t{1} << kLengthBits) - 1;
  // Offsets from here on do not fit an entry.
  static constexpr std::uint64_t kOffsetLimit = std::uint64_t{1} << (63 - kLengthBits);

  constexpr TLineEntry() = default;
  // Bytes in the block or a chunk; length <= kMaxLength, offset < kOffsetLimit.
  static constexpr TLineEntry At(std::uint64_t offset, std::size_t length) {
    return TLineEntry((offset << kLengthBits) | length);
  }
  static constexpr TLineEntry Held(std::size_t index) { return TLineEntry(kHeldBit | index); }

  constexpr bool IsHeld() const { return (bits_ & kHeldBit) != 0; }
  constexpr std::size_t HeldIndex() const { return static_cast<std::size_t>(bits_ & ~kHeldBit); }
  constexpr std::uint64_t Offset() const { return bits_ >> kLengthBits; }
  constexpr std::size_t Length() const { return static_cast<std::size_t>(bits_ & kMaxLength); }
  // The empty line with no bytes anywhere.
  constexpr bool IsBare() const { return bits_ == 0; }
  // Not held, at or past the block's end: in a chunk (also an empty line keeping room there).
  constexpr bool InChunk(std::uint64_t blockSize) const {
    return !IsHeld() && !IsBare() && Offset() >= blockSize;
  }
  // Not held, with bytes in a chunk: what a chunk's Live counts.
  constexpr bool HasChunkBytes(std::uint64_t blockSize) const {
    return !IsHeld() && Length() > 0 && Offset() >= blockSize;
  }
  constexpr TLineEntry WithLength(std::size_t length) const { return At(Offset(), length); }

 private:
  static constexpr std::uint64_t kHeldBit = std::uint64_t{1} << 63;
  explicit constexpr TLineEntry(std::uint64_t bits) : bits_(bits) {}
  std::uint64_t bits_ = 0;
};
static_assert(sizeof(TLineEntry) == 8, "the table's cost is 8 bytes a line");
static_assert(std::is_trivially_copyable_v<TLineEntry>);

// Lines as loaded stay where they are in the loaded block; the table keeps one 8-byte entry per
// line (offset and length, or the index of an edited line held apart), in a gap buffer so that
// inserting or removing lines costs only the distance from the previous edit. A loaded text
// therefore costs its own size plus 8 bytes a line.
//
// Lines written whole (inserted, or replaced by Set) are appended to chunks, large blocks that
// take many lines each: a paste or a Replace All of millions of lines then costs a few large
// allocations rather than one per line, and the memory comes from the system in large pieces.
// A chunk line is addressed like a block line, by an offset past the end of the block. Lines
// changed a keystroke at a time (Splice) are held apart, edited in place.
class TSynLines {
 public:
  TSynLines() = default;
  TSynLines(const TSynLines&) = delete;
  TSynLines& operator=(const TSynLines&) = delete;

  int Count() const { return static_cast<int>(table_.Size()); }
  // 0-based; the view stays valid until the next change.
  std::string_view Get(int index) const;

  // Bytes held, block and table and edited lines included (for the memory benchmark).
  std::size_t MemoryUsed() const;
  // Chunk bytes that are still some line's, the lines a journal keeps included: outside a
  // journal never more than the lines hold. For tests.
  std::size_t ChunkBytesInUse() const { return chunkLive_; }

  // The first broken rule of the storage (see TLineEntry, TChunk and the journal below), or
  // empty. Walks every line: for tests.
  std::string CheckInvariants() const;

  bool Journaling() const { return journaling_; }
  // The journal's length (see RollbackJournalTo).
  std::size_t JournalLength() const { return log_.size(); }

 private:
  // The edits are the text store's alone (TSynText), which tells the index of line starts and
  // the bookmarks of each in the same step; an edit made past it would leave them behind. The
  // line list's own tests reach them through TSynLinesForTests, which only they define.
  friend class TSynText;
  friend class TSynLinesForTests;

  // Replaces the line's bytes (text may be a view of any line of the list).
  void Set(int index, std::string_view text);
  // Replaces the n bytes at at (at + n within the line) by text, which may be a view of any line:
  // an edit in place. The line is held apart from then on (it moves out of the block or chunk).
  void Splice(int index, std::size_t at, std::size_t n, std::string_view text);
  // Inserts count lines before index, each holding text.
  void Insert(int index, std::string_view text, int count = 1);
  void Delete(int index, int count = 1);
  void Clear();

  // Builds a new list from block[start, size) cut into lines at its breaks and ended at a NUL
  // (LineBreaks.h). The list is replaced only on success: on failure it keeps its lines and the
  // error passes on.
  void Load(TBlock<char> block, std::size_t start, std::size_t size);

  // ---- All or nothing ----------------------------------------------------------------------
  // From BeginJournal on every change is logged until CommitJournal or RollbackJournal. The bytes
  // of lines replaced or removed meanwhile are let go only at the commit, so a rollback puts the
  // old lines back by their table entries alone and needs no memory: it works when memory has
  // run out, which is when it is needed. Load and Clear commit first. Journals do not nest.
  void BeginJournal();
  void CommitJournal() noexcept;
  void RollbackJournal() noexcept;
  // A rollback of only what came after the journal had length records.
  void RollbackJournalTo(std::size_t length) noexcept;

  // ---- Many lines rewritten in place (Replace All, and its undo and redo) -----------------
  // A Replace All changes so many lines that even 8 bytes of journal a line would count; its
  // own record of the places it changed is enough to turn each line back, in place. While a
  // journal is open, SetKeepingRoom sets a line outside the journal, keeping room where the new
  // text goes for as many bytes as the line held before, so that RewriteInPlace can turn it
  // back without allocating until the journal ends.
  void SetKeepingRoom(int index, std::string_view text);
  // Calls rewrite(bytes, oldLength) with the line's bytes and room for length of them; the line
  // then holds length bytes. Never allocates. length must be within the room kept for it.
  template <class Rewrite>
  void RewriteInPlace(int index, std::size_t length, Rewrite rewrite) noexcept {
    const std::size_t old = Get(index).size();
    rewrite(Bytes(index), old);
    SetLength(index, old, length);
  }

  TLineEntry HoldNew(std::string_view text);
  // An entry for text: in a chunk, or held apart when too long for an entry's length.
  TLineEntry Place(std::string_view text);
  char* Bytes(int index) noexcept;
  void SetLength(int index, std::size_t old, std::size_t length) noexcept;
  // Places text with room for room bytes (room >= text.size()).
  TLineEntry PlaceWithRoom(std::string_view text, std::size_t room);
  // At the journal's end: chunks kept for empty lines' room go if nothing else holds them.
  void EndJournal() noexcept;
  // Insert without the journal; all or nothing.
  void InsertLines(int index, std::string_view text, int count);
  // Forgets the journal without letting anything go.
  void DropJournal() noexcept;
  // Never fails: freeHeld_ always has room for every held line (see HoldNew).
  void Release(TLineEntry entry) noexcept;
  // Owns an entry just placed or held until Keep hands it on: a change that fails after
  // placing lets the bytes go as it unwinds. Made from the entry once the call that made it
  // has returned, never from a variable assigned inside a try, so no handler can meet a value
  // that was not yet there: GCC 12 at -O2 has been seen to give a handler the entry of an
  // earlier loop pass (or whatever the register held) when Place threw.
  class TPlaced {
   public:
    TPlaced(TSynLines& lines, TLineEntry entry) noexcept : lines_(lines), entry_(entry) {}
    ~TPlaced() {
      if (owned_) lines_.Release(entry_);
    }
    TPlaced(const TPlaced&) = delete;
    TPlaced& operator=(const TPlaced&) = delete;
    TLineEntry Entry() const { return entry_; }
    TLineEntry Keep() noexcept {
      owned_ = false;
      return entry_;
    }

   private:
    TSynLines& lines_;
    const TLineEntry entry_;
    bool owned_ = true;
  };
  // Logs that line index held entry and is about to hold another (entry is let go at the
  // commit); UnlogReplaced takes the last such note back when the change fails.
  void LogReplaced(int index, TLineEntry entry);
  void UnlogReplaced() noexcept;

  // A chunk: bytes [Base, Base + Used) of the address range past the block are written, the
  // rest is free. Live is the sum of the lengths of the entries in it, those of the table and
  // those the journal keeps (replaced_, removed_); Live <= Used <= Size. A chunk whose Live
  // falls to 0 is freed at once unless it is the last (then filled again from its start) or it
  // keeps room for empty lines (Kept > 0: till the journal ends); all go when no chunk byte is
  // any line's.
  //
  // When dead bytes pass kCompactAbove and outweigh the live ones, the chunks there are are
  // emptied a step at a time: each change made outside a journal, and each journal's commit
  // (one edit of the document's), ends with a step (CompactStep) that walks a stretch of the table
  // and moves the lines it finds in those chunks to the chunk being filled, and each chunk goes as
  // its last line leaves. Moving them all at once would walk every line and copy every chunk byte
  // inside one keystroke. Compact does it at once, into one new chunk at the block's end, only when
  // the offsets run out, which only it can start again from the bottom. Neither moves anything
  // while room is kept: the room would not survive the move.
  struct TChunk {
    TBlock<char> Data;
    std::size_t Size;
    std::size_t Used;
    std::size_t Live;    // bytes of it that are still some line's
    std::uint64_t Base;  // the offset of its first byte, past the end of the block
    std::size_t Kept;    // empty lines with room in it (SetKeepingRoom): it stays till the end
  };
  // The chunk of chunks holding offset.
  static std::vector<TChunk>::const_iterator ChunkOf(const std::vector<TChunk>& chunks,
                                                     std::uint64_t offset);
  static const char* ChunkBytes(const std::vector<TChunk>& chunks, std::uint64_t offset);
  // Makes room for need more bytes in the last chunk; may move the chunk lines first (see
  // Compact), leaving the chunks they left in retired_.
  void AddChunk(std::size_t need);
  // Moves the lines still in chunks into one new chunk at once.
  void Compact(std::size_t need);
  // Frees every chunk, ending any emptying under way.
  void DropChunks();
  // One bounded step of emptying the chunks below evacuateBelow_: a stretch of the table
  // walked, the lines found there moved. A step that finds no memory leaves things as they
  // were, for the next one to try again.
  void CompactStep() noexcept;
  // A step after a change made outside a journal, once the change is complete: nothing holds a
  // view of a line then. A change that fails takes no step.
  void StepAfterChange() noexcept;
  // The edits themselves, journaled when a journal is open; all or nothing.
  void SetLine(int index, std::string_view text);
  void SpliceLine(int index, std::size_t at, std::size_t n, std::string_view text);
  void InsertLinesLogged(int index, std::string_view text, int count);
  void DeleteLines(int index, int count);

  TBlock<char> block_;
  std::size_t blockSize_ = 0;
  std::vector<TChunk> chunks_;   // ascending by Base, each Base past the one before
  std::vector<TChunk> retired_;  // left by Compact, freed once the text being placed is copied
  std::size_t chunkLive_ = 0;    // chunk bytes that are still some line's
  std::size_t kept_ = 0;         // the sum of the chunks' Kept
  bool roomKept_ = false;        // SetKeepingRoom was used since the journal began
  // Chunks are being emptied: those with a Base below evacuateBelow_, every one but those
  // added since it began. sweep_ is the next table entry the steps look at; a walk of the
  // whole table starts again while any of those chunks remains (a rollback may put back lines
  // behind it).
  bool sweeping_ = false;
  std::uint64_t evacuateBelow_ = 0;
  std::size_t sweep_ = 0;
  TGapBuffer<TLineEntry> table_;
  std::deque<THeldLine> held_;  // a deque: a view of one held line survives adding another
  std::vector<std::uint32_t> freeHeld_;

  // The journal: empty when none is open. One record per change, newest last, 16 bytes each, in
  // deques so that a journal of millions of records grows without being copied. Lines replaced one
  // after the other, up or down, share a record, and their old entries go to replaced_ (the line
  // table's 8 bytes a line, for a Replace All nothing: it goes its own way, see SetKeepingRoom).
  // The entries of removed lines go to removed_. An edit in place of a held line keeps the bytes it
  // took in lost_, and where it was in the record itself, or, when it took or put more bytes than
  // the record holds, in edits_. A rollback takes them back from the ends of those lists as it
  // walks the records backwards. So the replaced records' counts add up to replaced_'s length, the
  // removed ones' to removed_'s, the edits' lost bytes to lost_'s, and the entries kept there are
  // still some line's: their bytes are let go only at the commit.
  enum TLogKind : std::uint32_t { kReplacedUp, kReplacedDown, kInserted, kRemoved, kEditedHeld };
  static constexpr std::uint32_t kInRecord = (1u << 14) - 1;  // more in edits_
  struct TLogRecord {
    std::uint64_t Data;  // the count of lines replaced, inserted or removed; an edit's place
    std::int32_t Index;  // the first line
    TLogKind Kind : 4;
    std::uint32_t Inserted : 14;  // an edit's bytes put and taken, up to kInRecord - 1
    std::uint32_t Lost : 14;
  };
  struct THeldEdit {
    std::size_t At, Inserted, Lost;
  };
  bool journaling_ = false;
  std::deque<TLogRecord> log_;
  std::deque<TLineEntry> replaced_;
  std::vector<TLineEntry> removed_;
  std::vector<THeldEdit> edits_;
  std::string lost_;
};

}  // namespace tessary::editor
