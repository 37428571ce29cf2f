// A growable array with a movable gap, so inserting or removing near the last edit is cheap.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "editor/Allocation.h"

namespace tessary::editor {

// Holds trivially copyable values in one malloc block with a gap at the place of the last
// insertion. Moving the gap costs the distance moved, so edits that stay near each other cost
// only the values they touch. Growth goes through realloc, which for large blocks remaps pages
// instead of copying them.
template <typename T>
class TGapBuffer {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  TGapBuffer() = default;
  TGapBuffer(const TGapBuffer&) = delete;
  TGapBuffer& operator=(const TGapBuffer&) = delete;
  TGapBuffer(TGapBuffer&& o) noexcept { Swap(o); }
  TGapBuffer& operator=(TGapBuffer&& o) noexcept {
    TGapBuffer tmp(static_cast<TGapBuffer&&>(o));
    Swap(tmp);
    return *this;
  }

  std::size_t Size() const { return capacity_ - gapLength_; }
  std::size_t Capacity() const { return capacity_; }

  T& operator[](std::size_t i) { return data_[i < gapStart_ ? i : i + gapLength_]; }
  const T& operator[](std::size_t i) const { return data_[i < gapStart_ ? i : i + gapLength_]; }

  // Appends at the end; during a bulk fill the gap stays at the end so this is a plain store.
  void PushBack(const T& value) { Insert(Size(), value); }

  void Insert(std::size_t at, const T& value) { InsertN(at, 1, value); }

  // Inserts count copies of value before index at.
  void InsertN(std::size_t at, std::size_t count, const T& value) {
    if (count == 0) return;
    if (count > gapLength_) Grow(Size() + count);
    MoveGap(at);
    for (std::size_t i = 0; i < count; ++i) data_[gapStart_ + i] = value;
    gapStart_ += count;
    gapLength_ -= count;
  }

  // Inserts the count values at values before index at.
  void InsertRange(std::size_t at, const T* values, std::size_t count) {
    if (count == 0) return;
    if (count > gapLength_) Grow(Size() + count);
    MoveGap(at);
    std::memcpy(data_.get() + gapStart_, values, count * sizeof(T));
    gapStart_ += count;
    gapLength_ -= count;
  }

  // Removes count values starting at index at.
  void Erase(std::size_t at, std::size_t count) {
    if (count == 0) return;
    MoveGap(at);
    gapLength_ += count;
  }

  void Clear() {
    gapStart_ = 0;
    gapLength_ = capacity_;
  }

  // Makes room for at least n values; throws std::bad_alloc when memory runs out.
  void Reserve(std::size_t n) {
    if (n > capacity_) Resize(n);
  }

  // Gives back unused room (after a bulk fill of known final size).
  void ShrinkToFit() {
    if (gapLength_ == 0 || Size() == 0) return;
    MoveGap(Size());
    Resize(Size());
  }

  void Swap(TGapBuffer& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(capacity_, o.capacity_);
    std::swap(gapStart_, o.gapStart_);
    std::swap(gapLength_, o.gapLength_);
  }

 private:
  void MoveGap(std::size_t at) {
    T* data = data_.get();
    if (at < gapStart_) {
      std::memmove(data + at + gapLength_, data + at, (gapStart_ - at) * sizeof(T));
    } else if (at > gapStart_) {
      std::memmove(data + gapStart_, data + gapStart_ + gapLength_, (at - gapStart_) * sizeof(T));
    }
    gapStart_ = at;
  }

  void Grow(std::size_t needed) {
    std::size_t cap = capacity_ < 16 ? 16 : capacity_;
    while (cap < needed) cap += cap / 2;
    Resize(cap);
  }

  // Moves the gap to the end, then changes the block's size keeping the values.
  void Resize(std::size_t cap) {
    std::size_t size = Size();
    MoveGap(size);
    ResizeBlock(data_, cap * sizeof(T));
    capacity_ = cap;
    gapLength_ = cap - size;
  }

  TBlock<T> data_;
  std::size_t capacity_ = 0;
  std::size_t gapStart_ = 0;
  std::size_t gapLength_ = 0;
};

}  // namespace tessary::editor
