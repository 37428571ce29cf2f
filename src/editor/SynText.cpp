// The text store: each edit of the lines with the index and the bookmarks it moves.
#include "editor/SynText.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tessary::editor {

// ---- Reading --------------------------------------------------------------------------------

std::int64_t TSynText::TextLength() const {
  // The index counts a break after every line, the last one's included, so one is taken off; max
  // keeps a text with no line at 0. For lines "ab" and "c" the index holds 3 + 2 = 5, giving 4 for
  // "ab\nc".
  return std::max<std::int64_t>(0, starts_.Length() - 1);
}

std::int64_t TSynText::OffsetOf(TBufferCoord pos) const {
  if (lines_.Count() == 0) return 0;
  const int line = std::clamp(pos.Line, 1, lines_.Count());
  const auto length = static_cast<std::int64_t>(lines_.Get(line - 1).size());
  return starts_.StartOf(line - 1) + std::clamp<std::int64_t>(pos.Char - 1, 0, length);
}

TBufferCoord TSynText::PositionOf(std::int64_t offset) const {
  if (lines_.Count() == 0) return {1, 1};
  // An offset past the text lands on its last position. In "ab\nc", offset 3 falls on the line
  // starting at 3, giving {1, 2}.
  offset = std::clamp<std::int64_t>(offset, 0, TextLength());
  const int line = starts_.LineAt(offset);
  return {static_cast<int>(offset - starts_.StartOf(line)) + 1, line + 1};
}

// ---- Bookmarks ------------------------------------------------------------------------------

bool TSynText::GetBookmark(int n, TBufferCoord& pos) const {
  // An out-of-range or unset number returns false and leaves pos untouched.
  if (n < 0 || n > 9 || !bookmarks_[static_cast<std::size_t>(n)].Set) return false;
  pos = bookmarks_[static_cast<std::size_t>(n)].Pos;
  return true;
}

void TSynText::SetBookmark(int n, TBufferCoord pos) {
  if (n < 0 || n > 9) return;
  bookmarks_[static_cast<std::size_t>(n)] = {true, pos};
}

void TSynText::ClearBookmark(int n) {
  if (n < 0 || n > 9) return;
  bookmarks_[static_cast<std::size_t>(n)] = {};
}

void TSynText::ShiftBookmarks(int line, int delta) {
  // Bookmarks follow their text; those on removed lines land on line.
  for (TBookmark& b : bookmarks_) {
    if (!b.Set || b.Pos.Line <= line) continue;
    if (delta < 0 && b.Pos.Line <= line - delta) {
      b.Pos.Line = line;
    } else {
      b.Pos.Line += delta;
    }
  }
}

// ---- Edits ----------------------------------------------------------------------------------

TSynTextChange TSynText::Insert(TBufferCoord pos, std::string_view text) {
  const int index = pos.Line - 1;
  const std::size_t at = static_cast<std::size_t>(pos.Char - 1);
  const std::size_t nl = text.find('\n');
  // Without a break, the edit is one splice of one line, and the index only grows by the text's
  // size.
  if (nl == std::string_view::npos) {
    lines_.Splice(index, at, 0, text);
    starts_.Resized(index, static_cast<std::int64_t>(text.size()));
    return {pos.Line, pos.Line, 0, {pos.Char + static_cast<int>(text.size()), pos.Line}, {}};
  }
  // first views the line's bytes, so the tail and the old size are taken before Splice rewrites
  // the line. Resized needs that old size to tell the index the difference.
  const std::string_view first = lines_.Get(index);
  std::string tail(first.substr(at));
  const std::size_t firstSize = first.size();
  lines_.Splice(index, at, first.size() - at, text.substr(0, nl));
  Resized(index, firstSize);
  int line = index;
  std::size_t start = nl + 1;
  int endChar = 1;
  for (;;) {
    const std::size_t next = text.find('\n', start);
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
  const int added = line - index;
  starts_.Inserted(index + 1, added);
  // Inserted at column 1, the breaks push the whole line down, and its bookmark goes with it.
  ShiftBookmarks(pos.Char == 1 ? pos.Line - 1 : pos.Line, added);
  return {pos.Line, pos.Line + added, added, {endChar, line + 1}, {}};
}

TSynTextChange TSynText::Delete(TBufferCoord from, TBufferCoord to) {
  // The removed bytes are copied before the splice, which overwrites them.
  if (from.Line == to.Line) {
    const std::size_t at = static_cast<std::size_t>(from.Char - 1);
    const std::size_t n = static_cast<std::size_t>(to.Char - from.Char);
    std::string old(lines_.Get(from.Line - 1).substr(at, n));
    lines_.Splice(from.Line - 1, at, n, {});
    starts_.Resized(from.Line - 1, -static_cast<std::int64_t>(n));
    return {from.Line, from.Line, 0, from, std::move(old)};
  }
  const std::string_view first = lines_.Get(from.Line - 1);
  const std::string_view last = lines_.Get(to.Line - 1);
  // Old rebuilds the removed span with LF joints. From {3,1} to {2,3} over "abcd", "ef", "gh" it
  // is "cd\nef\ng", and the joined line is "abh".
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
  // This counts the lines that disappear, from.Line+1 .. to.Line, each with its break, before they
  // are deleted. In the example that is 3 + 3 = 6; with the first line's change of -1, the index
  // loses 7, the length of old.
  for (int l = from.Line; l < to.Line; ++l)
    removedChars += static_cast<std::int64_t>(lines_.Get(l).size()) + 1;
  const std::size_t firstSize = first.size();
  // The old size is saved before Set, because first may no longer point at live bytes afterwards.
  lines_.Set(from.Line - 1, joined);
  Resized(from.Line - 1, firstSize);
  const int removed = to.Line - from.Line;
  lines_.Delete(from.Line, removed);
  starts_.Removed(from.Line, removed, removedChars);
  ShiftBookmarks(from.Line, -removed);
  return {from.Line, from.Line, -removed, from, std::move(old)};
}

TSynTextChange TSynText::AddFirstLine() {
  // The new empty line counts one character in the index, its break; RemoveOnlyLine takes exactly
  // that one back.
  lines_.Insert(0, {});
  starts_.Inserted(0, 1);
  return {1, 1, 1, {1, 1}, {}};
}

TSynTextChange TSynText::RemoveOnlyLine() {
  lines_.Delete(0, 1);
  starts_.Removed(0, 1, 1);
  return {1, 1, -1, {1, 1}, {}};
}

TSynTextChange TSynText::InsertInLine(TBufferCoord pos, std::size_t fill, std::string_view text) {
  // s is read in full into rewritten_ before WriteRewritten replaces the line it views. For "ab"
  // with pos column 2, fill 3 and text "X", the line becomes "a   Xb" and End is column 6.
  const std::string_view s = lines_.Get(pos.Line - 1);
  const std::size_t at = static_cast<std::size_t>(pos.Char - 1);
  std::string& out = rewritten_;
  out.clear();
  out.reserve(s.size() + fill + text.size());
  out.append(s.substr(0, at));
  out.append(fill, ' ');
  out.append(text);
  out.append(s.substr(at));
  WriteRewritten(pos.Line, false, 0);
  return {pos.Line, pos.Line, 0, {pos.Char + static_cast<int>(fill + text.size()), pos.Line}, {}};
}

void TSynText::WriteRewritten(int line, bool inPlace, std::size_t places) {
  std::string& out = rewritten_;
  // The old length is taken before the write so that Resized can pass the index the difference.
  const std::size_t before = lines_.Get(line - 1).size();
  // Copied into the line list; the buffer serves the next line unless it grew large.
  if (inPlace) {
    lines_.SetKeepingRoom(line - 1, out);
    // Done counts places already rewritten in place; TurnBackInPlace undoes only those.
    inPlace_.Done += places;
  } else {
    lines_.Set(line - 1, out);
  }
  Resized(line - 1, before);
  // A buffer over 1 MiB is released, so one long line does not keep its memory held.
  if (out.capacity() > (std::size_t{1} << 20)) std::string().swap(out);
}

void TSynText::Load(TBlock<char> block, std::size_t start, std::size_t size) {
  lines_.Load(std::move(block), start, size);
  // A change in place from before refers to lines that no longer exist; the index is rebuilt when
  // next asked.
  inPlace_ = {};
  starts_.Invalidate();
}

void TSynText::Clear() {
  lines_.Clear();
  inPlace_ = {};
  starts_.Invalidate();
}

// ---- All or nothing -------------------------------------------------------------------------

void TSynText::BeginJournal() {
  lines_.BeginJournal();
  // The copy lets RollbackJournal restore the marks without allocating.
  savedBookmarks_ = bookmarks_;
}

void TSynText::CommitJournal() noexcept {
  // The change in place is kept with the rest, so there is nothing left to turn back.
  inPlace_ = {};
  lines_.CommitJournal();
}

void TSynText::RollbackJournal() noexcept {
  // This must come before the full rollback, so that the remaining journal finds the lines as they
  // were when the change in place began.
  TurnBackInPlace();
  lines_.RollbackJournal();
  bookmarks_ = savedBookmarks_;
  // Built again when next asked rather than journaled: a failure is rare.
  starts_.Invalidate();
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
  // When pieces are not longer, the walk goes forward. For "aXXbXXc" with offsets 1 and 4, a = 2
  // and piece "Y" (b = 1), it gives "aYbYc"; bytes before offset(0) stay in place.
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
  // When growing, w starts at the new end and is walked back, ending at offset(0).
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

bool TSynText::BeginInPlace(const TSynManyPlaces& places, bool forward) {
  // Only one change in place is allowed per journal, and only inside one, because turning back
  // relies on the journal length recorded here.
  if (inPlace_.Places != nullptr || !lines_.Journaling()) return false;
  inPlace_ = {&places, forward, 0, lines_.JournalLength()};
  return true;
}

void TSynText::TurnBackInPlace() noexcept {
  if (inPlace_.Places == nullptr) return;
  // What came after it in the journal goes back first.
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
      // Going forward, the line already holds the shorter or longer replacements of the earlier
      // places. With starts 1 and 5, Length 3 and a replacement of size 1, place 1 now lies at 5 +
      // 1 - 3 = 3.
      return forward ? at + i * now - i * then : at;
    };
    auto piece = [&](std::size_t i) { return forward ? p.Old(first + i) : replacement; };
    // This is the line's length once every place in the run holds its then bytes again.
    const std::size_t length = lines_.Get(line - 1).size() + n * then - n * now;
    lines_.RewriteInPlace(line - 1, length, [&](char* bytes, std::size_t old) {
      RewriteBytes(bytes, old, n, offset, now, then, piece);
    });
  }
  inPlace_ = {};
}

std::string TSynText::CheckInvariants() const {
  if (lines_.Journaling()) return "the line journal is still open";
  if (inPlace_.Places != nullptr) return "a change made in place is neither kept nor turned back";
  if (std::string s = lines_.CheckInvariants(); !s.empty()) return "line store: " + s;
  if (std::string s = starts_.CheckInvariants(); !s.empty()) return "line index: " + s;
  for (std::size_t n = 0; n < bookmarks_.size(); ++n) {
    const TBookmark& b = bookmarks_[n];
    if (b.Set && (b.Pos.Line < 1 || b.Pos.Line > std::max(1, lines_.Count())))
      return "bookmark " + std::to_string(n) + " is on a line that does not exist";
  }
  return {};
}

}  // namespace tessary::editor
