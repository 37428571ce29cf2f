// The index of line starts: blocks of lines with where each starts, and a pending step.
#include "LineStarts.h"

#include <algorithm>
#include <string>

namespace tessary::editor {

void TLineStarts::Build() {
  const int count = lines_.Count();
  lineStart_.clear();
  charStart_.clear();
  const std::size_t blocks = static_cast<std::size_t>((count + kBlockLines - 1) / kBlockLines);
  lineStart_.reserve(blocks + 1);
  charStart_.reserve(blocks + 1);
  std::int64_t chars = 0;
  for (int line = 0; line < count; ++line) {
    if (line % kBlockLines == 0) {
      lineStart_.push_back(line);
      charStart_.push_back(chars);
    }
    chars += CharsOf(line);
  }
  lineStart_.push_back(count);
  charStart_.push_back(chars);
  step_ = Blocks();
  stepLines_ = 0;
  stepChars_ = 0;
}

int TLineStarts::BlockOfLine(int line) const {
  int lo = 0, hi = std::max(0, Blocks() - 1);
  while (lo < hi) {
    const int mid = lo + (hi - lo + 1) / 2;
    if (LineStart(mid) <= line) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

int TLineStarts::BlockOfOffset(std::int64_t offset) const {
  int lo = 0, hi = std::max(0, Blocks() - 1);
  while (lo < hi) {
    const int mid = lo + (hi - lo + 1) / 2;
    if (CharStart(mid) <= offset) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

std::int64_t TLineStarts::StartOf(int line) const {
  const int count = LineCount();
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
  const int count = LineCount();
  if (count == 0 || offset <= 0) return 0;
  if (offset >= Length()) return count - 1;
  const int b = BlockOfOffset(offset);
  int line = LineStart(b);
  std::int64_t at = CharStart(b);
  for (;;) {
    const std::int64_t next = at + CharsOf(line);
    if (next > offset) return line;
    at = next;
    ++line;
  }
}

// ---- Keeping it current ---------------------------------------------------------------------

void TLineStarts::StepTo(int b) {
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

void TLineStarts::Settle() {
  StepTo(Blocks());
  stepLines_ = 0;
  stepChars_ = 0;
}

void TLineStarts::AddAfter(int b, int lines, std::int64_t chars) {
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
  stepLines_ += lines;
  stepChars_ += chars;
}

void TLineStarts::Resized(int line, std::int64_t delta) {
  if (delta == 0 || Blocks() == 0) return;
  AddAfter(BlockOfLine(line), 0, delta);
}

void TLineStarts::Inserted(int line, int count) {
  if (count <= 0) return;
  if (Blocks() == 0) {
    Build();
    return;
  }
  const int b = BlockOfLine(line);
  std::int64_t chars = 0;
  for (int l = line; l < line + count; ++l) chars += CharsOf(l);
  AddAfter(b, count, chars);
  if (LineStart(b + 1) - LineStart(b) > 2 * kBlockLines) {
    Settle();
    Rechunk(b, b);
  }
}

void TLineStarts::Removed(int line, int count, std::int64_t chars) {
  if (count <= 0 || Blocks() == 0) return;
  const int first = BlockOfLine(line);
  const int last = BlockOfLine(line + count - 1);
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
  if (lineStart_[Index(first) + 1] == lineStart_[Index(first)]) {
    lineStart_.erase(lineStart_.begin() + first + 1);
    charStart_.erase(charStart_.begin() + first + 1);
  } else if (lineStart_[Index(first) + 1] - lineStart_[Index(first)] > 2 * kBlockLines) {
    Rechunk(first, first);
  }
  step_ = Blocks();
}

void TLineStarts::Rechunk(int first, int last) {
  const int begin = lineStart_[Index(first)], end = lineStart_[Index(last) + 1];
  std::vector<int> lines;
  std::vector<std::int64_t> chars;
  std::int64_t at = charStart_[Index(first)];
  for (int line = begin; line < end; ++line) {
    if (line > begin && (line - begin) % kBlockLines == 0) {
      lines.push_back(line);
      chars.push_back(at);
    }
    at += CharsOf(line);
  }
  const auto lineFrom = lineStart_.begin() + first + 1;
  lineStart_.erase(lineFrom, lineFrom + (last - first));
  lineStart_.insert(lineStart_.begin() + first + 1, lines.begin(), lines.end());
  const auto charFrom = charStart_.begin() + first + 1;
  charStart_.erase(charFrom, charFrom + (last - first));
  charStart_.insert(charStart_.begin() + first + 1, chars.begin(), chars.end());
  step_ = Blocks();
}

std::size_t TLineStarts::MemoryUsed() const {
  return lineStart_.capacity() * sizeof(int) + charStart_.capacity() * sizeof(std::int64_t);
}

std::string TLineStarts::CheckInvariants() const {
  if (LineCount() != lines_.Count()) {
    return "index holds " + std::to_string(LineCount()) + " lines, the list " +
           std::to_string(lines_.Count());
  }
  if (lineStart_.empty() || lineStart_.size() != charStart_.size()) return "tables differ";
  if (LineStart(0) != 0 || CharStart(0) != 0) return "the first block starts past 0";
  std::int64_t at = 0;
  int b = 0;
  for (int line = 0; line < lines_.Count(); ++line) {
    while (b + 1 < static_cast<int>(lineStart_.size()) && LineStart(b + 1) == line) {
      if (LineStart(b + 1) <= LineStart(b)) return "block " + std::to_string(b) + " is empty";
      ++b;
      if (CharStart(b) != at) return "block " + std::to_string(b) + " starts at the wrong offset";
    }
    if (LineStart(b + 1) - LineStart(b) > 2 * kBlockLines)
      return "block " + std::to_string(b) + " too long";
    at += CharsOf(line);
  }
  if (Length() != at) return "length " + std::to_string(Length()) + ", lines " + std::to_string(at);
  return {};
}

}  // namespace tessary::editor
