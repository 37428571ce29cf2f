// A line edited in place, with room on both sides of its bytes.
#pragma once

#include <cstddef>
#include <string_view>

#include "editor/Allocation.h"

namespace tessary::editor {

// The bytes of a line that is being edited, kept with room before and after them so that an edit
// moves whichever side of it is shorter. The caret stops within the first columns of a long
// line, so typing there moves a few bytes in front of it rather than the megabytes behind it.
// Short lines keep their room behind them only, as a string would.
class THeldLine {
 public:
  THeldLine() = default;
  explicit THeldLine(std::string_view text) { Assign(text); }
  THeldLine(THeldLine&& other) noexcept;
  THeldLine& operator=(THeldLine&& other) noexcept;
  THeldLine(const THeldLine&) = delete;
  THeldLine& operator=(const THeldLine&) = delete;

  std::string_view View() const { return {data_.get() + front_, size_}; }
  std::size_t Size() const { return size_; }
  // Bytes allocated, room included.
  std::size_t Capacity() const { return capacity_; }

  // text may be a view of this line.
  void Assign(std::string_view text);
  // Replaces the n bytes at at (at + n within the line) by text, which may be a view of this line.
  void Replace(std::size_t at, std::size_t n, std::string_view text);
  // Becomes line with its n bytes at at replaced by text, in one copy; line and text are not
  // views of this line.
  void AssignSpliced(std::string_view line, std::size_t at, std::size_t n, std::string_view text);
  // Lets the memory go.
  void Clear();
  // Makes room for n bytes in the block from where the bytes begin.
  void Reserve(std::size_t n);
  // The bytes, to be rewritten in place within Room() of them; Resize then sets how many the
  // line holds (at most Room()).
  char* Bytes() { return data_.get() + front_; }
  std::size_t Room() const { return capacity_ - front_; }
  void Resize(std::size_t n) { size_ = n; }

  // From this length on a line is long: it keeps room in front.
  static constexpr std::size_t kLong = std::size_t{64} << 10;

 private:
  // A new block holding head + middle + tail, with room in front for a long line and, when
  // growing, room behind; the old block is freed only afterwards, so the pieces may lie in it.
  void Rebuild(std::string_view head, std::string_view middle, std::string_view tail, bool growing);
  // Whether text lies in this line's block.
  bool Overlaps(std::string_view text) const;

  TBlock<char> data_;
  std::size_t front_ = 0;  // room before the bytes
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace tessary::editor
