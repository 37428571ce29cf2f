// Where each line starts in the text read as one stream, every line followed by one break: a
// line number to an offset and back in O(log n), kept current by each edit without a walk of the
// document.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/SynLines.h"

namespace tessary::editor {

// The lines are taken in blocks of a few hundred; each block knows where it starts, in lines and
// in characters, and the lengths inside a block are read from the line list itself. So the index
// costs about 0.1 byte a line, on top of the 8 the line list already spends, and finding a line
// is a binary search over the blocks plus a walk of at most one block.
//
// An edit changes where every later block starts. That change is not written at once: the
// blocks after a step point owe a pending amount (as Scintilla's Partitioning does for its
// positions), and moving the step point costs only the blocks between where it was and where the
// next edit is, so typing in one place costs a handful of operations however long the text.
//
// The index reads line lengths from lines, which must hold every change it has been told of and
// no other when it is told of the next one. After a load it is built on first use, so loading
// costs nothing more until a screen reader (or anything else) asks for an offset.
class TLineStarts {
 public:
  // Lines in a block when it is built; a block that grows past twice this is split.
  static constexpr int kBlockLines = 128;

  explicit TLineStarts(const TSynLines& lines);
  TLineStarts(const TLineStarts&) = delete;
  TLineStarts& operator=(const TLineStarts&) = delete;

  // Reads every line once. Never fails: when memory for the blocks runs out it takes fewer,
  // longer blocks (slower to search, never wrong), down to one, for which it always has room.
  // Keeps its memory, so a rebuild with no more blocks than before allocates nothing.
  void Build() noexcept;
  int LineCount() const {
    Ensure();
    return LineStart(Blocks());
  }
  // Characters in all lines, each with its break: where a line after the last would start.
  std::int64_t Length() const {
    Ensure();
    return CharStart(Blocks());
  }
  // Where line (0-based, 0 .. LineCount()) starts; LineCount() gives Length().
  std::int64_t StartOf(int line) const;
  // The line (0-based) whose characters or break hold offset, clamped to the text: an offset at
  // or past Length() gives the last line (0 with no line).
  int LineAt(std::int64_t offset) const;

  // Memory held (for the memory benchmark).
  std::size_t MemoryUsed() const;
  // The first broken rule, checked against the lines, or empty. Walks every line: for tests.
  std::string CheckInvariants() const;
  // The lines it reads.
  const TSynLines& Lines() const { return lines_; }

 private:
  // Told of each change by the text store (TSynText) alone, in the step that makes it, so that
  // no edit leaves the index behind; the index's own tests tell it through TLineStartsForTests,
  // which only they define.
  friend class TSynText;
  friend class TLineStartsForTests;

  // ---- Told of every change, after it is made -------------------------------------------
  // None of these fails: a block that cannot be split for want of memory stays long.
  // Line (0-based) is delta characters longer.
  void Resized(int line, std::int64_t delta) noexcept;
  // count lines were inserted before line, which is now the first of them.
  void Inserted(int line, int count) noexcept;
  // count lines from line on were removed; chars is what they held, their breaks included.
  void Removed(int line, int count, std::int64_t chars) noexcept;

  // Forgets the blocks until the next look-up builds them again: a load costs nothing here
  // until someone asks for an offset, and edits meanwhile cost nothing either.
  void Invalidate() noexcept { built_ = false; }

  void Ensure() const noexcept {
    if (!built_) const_cast<TLineStarts*>(this)->Build();
  }
  int Blocks() const { return static_cast<int>(lineStart_.size()) - 1; }
  // Where block b starts (b == Blocks(): where the text ends), pending step included.
  int LineStart(int b) const { return lineStart_[Index(b)] + (b > step_ ? stepLines_ : 0); }
  std::int64_t CharStart(int b) const {
    return charStart_[Index(b)] + (b > step_ ? stepChars_ : 0);
  }
  static std::size_t Index(int b) { return static_cast<std::size_t>(b); }
  // The block holding line (the last block for line == LineCount()).
  int BlockOfLine(int line) const;
  int BlockOfOffset(std::int64_t offset) const;
  template <class Start, class Key>
  int LastBlockFrom(Start start, Key key) const;
  // Adds lines and chars to where every block after b starts.
  void AddAfter(int b, int lines, std::int64_t chars) noexcept;
  // Writes the pending step into the blocks up to b, or takes it back from those after b.
  void StepTo(int b) noexcept;
  // Writes the whole pending step: no block owes anything.
  void Settle() noexcept;
  // Splits block b into blocks of blockLines_, reading its lines again; the step must be
  // settled. Left whole when there is no memory for more blocks.
  void Split(int b) noexcept;
  std::int64_t CharsOf(int line) const {
    return static_cast<std::int64_t>(lines_.Get(line).size()) + 1;
  }

  // Built on first use (see Invalidate): the look-ups are const, the blocks a cache.
  const TSynLines& lines_;
  int blockLines_ = kBlockLines;
  bool built_ = false;
  // Block b covers lines [LineStart(b), LineStart(b + 1)); one more entry than blocks.
  std::vector<int> lineStart_;
  std::vector<std::int64_t> charStart_;
  // Entries after step_ owe stepLines_ and stepChars_.
  int step_ = 0;
  int stepLines_ = 0;
  std::int64_t stepChars_ = 0;
};

}  // namespace tessary::editor
