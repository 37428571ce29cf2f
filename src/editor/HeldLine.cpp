// The held line's edits: the shorter side moves, and a new block when the room runs out.
#include "editor/HeldLine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <utility>

#include "editor/Allocation.h"
#include "fxt/io/Streams.h"

namespace tessary::editor {

namespace {

// Copies that may be given no bytes from no place: the C library wants a real pointer even then.
void Copy(char* to, const char* from, std::size_t n) {
  if (n > 0) std::memcpy(to, from, n);
}
void Move(char* to, const char* from, std::size_t n) {
  if (n > 0) std::memmove(to, from, n);
}

}  // namespace

bool THeldLine::Overlaps(std::string_view text) const {
  // std::less orders any two pointers, where the built-in comparison leaves unrelated ones open.
  const std::less<const char*> before;
  const char* data = data_.get();
  return !text.empty() && data != nullptr && before(text.data(), data + capacity_) &&
         before(data, text.data() + text.size());
}

THeldLine::THeldLine(THeldLine&& other) noexcept
    : data_(std::move(other.data_)),
      front_(std::exchange(other.front_, 0)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

THeldLine& THeldLine::operator=(THeldLine&& other) noexcept {
  if (this != &other) {
    data_ = std::move(other.data_);
    front_ = std::exchange(other.front_, 0);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void THeldLine::Clear() {
  data_.reset();
  front_ = size_ = capacity_ = 0;
}

void THeldLine::Reserve(std::size_t n) {
  if (Room() >= n) return;
  TBlock<char> data = NewBlock(front_ + n);
  Copy(data.get() + front_, data_.get() + front_, size_);
  data_ = std::move(data);
  capacity_ = front_ + n;
}

void THeldLine::Rebuild(std::string_view head, std::string_view middle, std::string_view tail,
                        bool growing) {
  const std::size_t size = head.size() + middle.size() + tail.size();
  // Growing, half as much again behind, so that a line grown a byte at a time costs linear time;
  // a long line also keeps room in front, at least what it had, for typing at its start.
  const std::size_t back = growing ? std::max<std::size_t>(16, size / 2) : 0;
  const std::size_t front = size >= kLong ? std::max(kLong, front_) : 0;
  const std::size_t capacity = front + size + back;
  TBlock<char> data = NewBlock(capacity);
  if (capacity >= kLong) AdviseHugePages(data.get(), capacity);
  char* p = data.get() + front;
  Copy(p, head.data(), head.size());
  Copy(p + head.size(), middle.data(), middle.size());
  Copy(p + head.size() + middle.size(), tail.data(), tail.size());
  data_ = std::move(data);
  front_ = front;
  size_ = size;
  capacity_ = capacity;
}

void THeldLine::Assign(std::string_view text) {
  if (Overlaps(text)) {
    // A part of itself: moved down to the start of the block.
    Move(data_.get(), text.data(), text.size());
    front_ = 0;
    size_ = text.size();
    return;
  }
  if (text.size() <= capacity_ - front_) {
    Copy(data_.get() + front_, text.data(), text.size());
    size_ = text.size();
    return;
  }
  Rebuild({}, text, {}, false);
}

void THeldLine::AssignSpliced(std::string_view line, std::size_t at, std::size_t n,
                              std::string_view text) {
  Rebuild(line.substr(0, at), text, line.substr(at + n), !text.empty());
}

void THeldLine::Replace(std::size_t at, std::size_t n, std::string_view text) {
  if (n == 0 && text.empty()) return;
  const std::string_view line = View();
  if (Overlaps(text)) {
    // The text is a part of this line: a copy, so that moving the line cannot overwrite it.
    const std::string copy(text);
    Replace(at, n, copy);
    return;
  }
  const std::size_t m = text.size();
  const std::size_t head = at, tail = size_ - at - n;
  char* base = data_.get() + front_;
  if (m <= n) {
    // Shrinking: the shorter side closes the gap.
    const std::size_t gap = n - m;
    if (head < tail) {
      Move(base + gap, base, head);
      front_ += gap;
      base += gap;
    } else {
      Move(base + at + m, base + at + n, tail);
    }
    Copy(base + at, text.data(), m);
    size_ -= gap;
    return;
  }
  const std::size_t grow = m - n;
  const std::size_t back = capacity_ - front_ - size_;
  const bool frontFits = front_ >= grow, backFits = back >= grow;
  if (frontFits && (head < tail || !backFits)) {
    Move(base - grow, base, head);
    front_ -= grow;
    base -= grow;
  } else if (backFits) {
    Move(base + at + m, base + at + n, tail);
  } else {
    Rebuild(line.substr(0, at), text, line.substr(at + n), true);
    return;
  }
  Copy(base + at, text.data(), m);
  size_ += grow;
}

}  // namespace tessary::editor
