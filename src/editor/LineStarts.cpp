// The index of line starts: blocks of lines with where each starts, and a pending step.
#include "editor/LineStarts.h"

#include <algorithm>
#include <new>
#include <string>

namespace tessary::editor {

TLineStarts::TLineStarts(const TSynLines& lines) : lines_(lines) {
  // Room for one block, so a build always has somewhere to go.
  lineStart_.reserve(2);
  charStart_.reserve(2);
  // Built at once, so built_ is set before TSynText can report any change; after Invalidate,
  // Ensure runs Build again on the next look-up.
  Build();
}

void TLineStarts::Build() noexcept {
  const int count = lines_.Count();
  lineStart_.clear();
  charStart_.clear();
  // Each build starts again from kBlockLines, so blocks that grew longer during a shortage of
  // memory get the normal size back once there is room.
  blockLines_ = kBlockLines;
  auto fits = [&] {
    // Entries needed, at most one more than are used: 300 lines at 128 a block give 300 / 128 + 2
    // = 4, for blocks at 0, 128 and 256 plus the end entry.
    const std::size_t need = static_cast<std::size_t>(count / blockLines_) + 2;
    return need <= lineStart_.capacity() && need <= charStart_.capacity();
  };
  // Each failed reserve doubles the block size. Once a block would hold over half the lines, it
  // takes all of them (count + 1), which needs 2 entries; the constructor reserved those, so the
  // loop ends.
  while (!fits()) {
    try {
      const std::size_t need = static_cast<std::size_t>(count / blockLines_) + 2;
      lineStart_.reserve(need);
      charStart_.reserve(need);
    } catch (const std::bad_alloc&) {
      // One block always fits (the constructor's room).
      blockLines_ = blockLines_ > count / 2 ? count + 1 : blockLines_ * 2;
    }
  }
  // Running offset: each line counts its characters plus one for its break (CharsOf).
  std::int64_t chars = 0;
  for (int line = 0; line < count; ++line) {
    if (line % blockLines_ == 0) {
      lineStart_.push_back(line);
      charStart_.push_back(chars);
    }
    chars += CharsOf(line);
  }
  // The end entry, from which LineCount() and Length() are read. With no lines it is the only
  // entry and Blocks() is 0.
  lineStart_.push_back(count);
  charStart_.push_back(chars);
  // Nothing is pending, since no entry lies past step_ = Blocks().
  step_ = Blocks();
  stepLines_ = 0;
  stepChars_ = 0;
  built_ = true;
}

// The last block whose start (start(b), ascending in b) is at or before key; block 0 when none.
template <class Start, class Key>
int TLineStarts::LastBlockFrom(Start start, Key key) const {
  // The upper middle makes lo = mid move lo forward, so the search ends; for 3 blocks and a key in
  // block 2: lo 0, hi 2, mid 2 passes, lo 2.
  int lo = 0, hi = std::max(0, Blocks() - 1);
  while (lo < hi) {
    const int mid = lo + (hi - lo + 1) / 2;
    if (start(mid) <= key) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

int TLineStarts::BlockOfLine(int line) const {
  return LastBlockFrom([this](int b) { return LineStart(b); }, line);
}

int TLineStarts::BlockOfOffset(std::int64_t offset) const {
  return LastBlockFrom([this](int b) { return CharStart(b); }, offset);
}

std::int64_t TLineStarts::StartOf(int line) const {
  Ensure();
  const int count = LineCount();
  // Lines past the end give Length() and lines before 0 give 0, so only lines inside a block are
  // walked.
  if (line >= count) return Length();
  if (line <= 0) return 0;
  const int b = BlockOfLine(line);
  const int first = LineStart(b), end = LineStart(b + 1);
  // From whichever end of the block is nearer.
  if (line - first <= end - line) {
    std::int64_t at = CharStart(b);
    for (int l = first; l < line; ++l) at += CharsOf(l);
    return at;
  }
  std::int64_t at = CharStart(b + 1);
  for (int l = end - 1; l >= line; --l) at -= CharsOf(l);
  return at;
}

int TLineStarts::LineAt(std::int64_t offset) const {
  Ensure();
  const int count = LineCount();
  if (count == 0 || offset <= 0) return 0;
  // With 0 < offset < Length(), the walk below meets a line whose end passes offset before it
  // leaves the text.
  if (offset >= Length()) return count - 1;
  const int b = BlockOfOffset(offset);
  int line = LineStart(b);
  std::int64_t at = CharStart(b);
  for (;;) {
    const std::int64_t next = at + CharsOf(line);
    // A line ends past its break, so an offset on the break itself still gives that line.
    if (next > offset) return line;
    at = next;
    ++line;
  }
}

// ---- Keeping it current ---------------------------------------------------------------------

void TLineStarts::StepTo(int b) noexcept {
  // Moving forward writes the pending amounts into the entries passed over, which then owe
  // nothing. Moving back takes them out of entries that come to owe again. Either way LineStart
  // and CharStart read the same values as before.
  if (b > step_) {
    for (int k = step_ + 1; k <= b; ++k) {
      lineStart_[Index(k)] += stepLines_;
      charStart_[Index(k)] += stepChars_;
    }
  } else {
    for (int k = b + 1; k <= step_; ++k) {
      lineStart_[Index(k)] -= stepLines_;
      charStart_[Index(k)] -= stepChars_;
    }
  }
  step_ = b;
}

void TLineStarts::Settle() noexcept {
  StepTo(Blocks());
  stepLines_ = 0;
  stepChars_ = 0;
}

void TLineStarts::AddAfter(int b, int lines, std::int64_t chars) noexcept {
  // With nothing pending, the step point can be put anywhere at no cost.
  if (stepLines_ == 0 && stepChars_ == 0) {
    step_ = b;
  } else if (b >= step_ || b >= step_ - Blocks() / 10) {
    // Near where the last edit was (typing, or a run of edits going up): move the step.
    StepTo(b);
  } else {
    // Far before it: writing the whole step once is no dearer than moving it that far.
    Settle();
    step_ = b;
  }
  // Every entry after the step now owes the sum of all pending changes, this one included.
  stepLines_ += lines;
  stepChars_ += chars;
}

void TLineStarts::Resized(int line, std::int64_t delta) noexcept {
  // Before the first build nothing is tracked: the build reads the lengths as they are then.
  if (!built_ || delta == 0 || Blocks() == 0) return;
  AddAfter(BlockOfLine(line), 0, delta);
}

void TLineStarts::Inserted(int line, int count) noexcept {
  if (!built_ || count <= 0) return;
  // An empty index has no block to grow, so it is built from the lines.
  if (Blocks() == 0) {
    Build();
    return;
  }
  // Lines inserted at a block's first line join that block, since BlockOfLine returns b when line
  // equals its start.
  const int b = BlockOfLine(line);
  std::int64_t chars = 0;
  // The new lines are already in the list, so their lengths are read from it.
  for (int l = line; l < line + count; ++l) chars += CharsOf(l);
  AddAfter(b, count, chars);
  // Settled first, because Split reads and writes the stored entries directly.
  if (LineStart(b + 1) - LineStart(b) > 2 * blockLines_) {
    Settle();
    Split(b);
  }
}

void TLineStarts::Removed(int line, int count, std::int64_t chars) noexcept {
  if (!built_ || count <= 0 || Blocks() == 0) return;
  const int first = BlockOfLine(line);
  const int last = BlockOfLine(line + count - 1);
  // Within one block that keeps at least one line, the removal is only a pending step.
  if (first == last && LineStart(first + 1) - LineStart(first) > count) {
    AddAfter(first, -count, -chars);
    return;
  }
  // The lines reach over a block's edge or empty a block: what is left of the blocks they touch
  // becomes one block.
  Settle();
  const auto from = lineStart_.begin() + first + 1;
  lineStart_.erase(from, from + (last - first));
  const auto charsFrom = charStart_.begin() + first + 1;
  charStart_.erase(charsFrom, charsFrom + (last - first));
  for (std::size_t k = Index(first) + 1; k < lineStart_.size(); ++k) {
    lineStart_[k] -= count;
    charStart_[k] -= chars;
  }
  // A block with no lines left shares its start with the next entry and is removed. When it was
  // the last block, its start becomes the end entry.
  if (lineStart_[Index(first) + 1] == lineStart_[Index(first)]) {
    lineStart_.erase(lineStart_.begin() + first + 1);
    charStart_.erase(charStart_.begin() + first + 1);
  } else if (lineStart_[Index(first) + 1] - lineStart_[Index(first)] > 2 * blockLines_) {
    Split(first);
  }
  step_ = Blocks();
}

void TLineStarts::Split(int b) noexcept {
  const int begin = lineStart_[Index(b)], end = lineStart_[Index(b) + 1];
  std::vector<int> lines;
  std::vector<std::int64_t> chars;
  try {
    // New entries: a block of 300 lines at 128 gets (300 - 1) / 128 = 2, starting 128 and 256
    // lines in.
    const std::size_t more = static_cast<std::size_t>((end - begin - 1) / blockLines_);
    lines.reserve(more);
    chars.reserve(more);
    lineStart_.reserve(lineStart_.size() + more);
    charStart_.reserve(charStart_.size() + more);
  } catch (const std::bad_alloc&) {
    // Without room the block stays long, which makes look-ups slower but still correct.
    return;
  }
  std::int64_t at = charStart_[Index(b)];
  for (int line = begin; line < end; ++line) {
    if (line > begin && (line - begin) % blockLines_ == 0) {
      lines.push_back(line);
      chars.push_back(at);
    }
    at += CharsOf(line);
  }
  // Within the room reserved: nothing allocates from here on.
  lineStart_.insert(lineStart_.begin() + b + 1, lines.begin(), lines.end());
  charStart_.insert(charStart_.begin() + b + 1, chars.begin(), chars.end());
  step_ = Blocks();
}

std::size_t TLineStarts::MemoryUsed() const {
  // Capacity rather than size, since Build and Split keep their reserved room.
  return lineStart_.capacity() * sizeof(int) + charStart_.capacity() * sizeof(std::int64_t);
}

std::string TLineStarts::CheckInvariants() const {
  Ensure();
  if (LineCount() != lines_.Count()) {
    return "index holds " + std::to_string(LineCount()) + " lines, the list " +
           std::to_string(lines_.Count());
  }
  if (lineStart_.empty() || lineStart_.size() != charStart_.size()) return "tables differ";
  if (LineStart(0) != 0 || CharStart(0) != 0) return "the first block starts past 0";
  std::int64_t at = 0;
  int b = 0;
  for (int line = 0; line < lines_.Count(); ++line) {
    // Steps b over each block that starts at this line, checking that the block is not empty and
    // starts at the offset reached so far.
    while (b + 1 < static_cast<int>(lineStart_.size()) && LineStart(b + 1) == line) {
      if (LineStart(b + 1) <= LineStart(b)) return "block " + std::to_string(b) + " is empty";
      ++b;
      if (CharStart(b) != at) return "block " + std::to_string(b) + " starts at the wrong offset";
    }
    if (LineStart(b + 1) - LineStart(b) > 2 * blockLines_)
      return "block " + std::to_string(b) + " too long";
    at += CharsOf(line);
  }
  if (Length() != at) return "length " + std::to_string(Length()) + ", lines " + std::to_string(at);
  return {};
}

}  // namespace tessary::editor
