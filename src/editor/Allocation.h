// The blocks the line store takes straight from the C library, with a seam for tests.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace tessary::editor {

// When set, asked before every block the line store allocates with malloc or realloc; a true
// answer makes the allocation fail as if memory had run out. Tests use it to fail a command part
// way through; it is never set otherwise, and costs a load and a branch per allocation.
inline bool (*gAllocationFails)() = nullptr;

inline void* AllocateBlock(std::size_t size) {
  if (gAllocationFails != nullptr && gAllocationFails()) return nullptr;
  return std::malloc(size);
}

inline void* ReallocateBlock(void* block, std::size_t size) {
  if (gAllocationFails != nullptr && gAllocationFails()) return nullptr;
  return std::realloc(block, size);
}

// A block from malloc, let go with free: the blocks stay C library blocks, so that they can be
// grown with realloc and advised with madvise, and are still freed on every path that leaves.
struct TFreeBlock {
  void operator()(void* block) const noexcept { std::free(block); }
};
template <class T = char>
using TBlock = std::unique_ptr<T[], TFreeBlock>;

// A block of size bytes; throws std::bad_alloc when there is none.
inline TBlock<char> NewBlock(std::size_t size) {
  void* block = AllocateBlock(size);
  if (block == nullptr) throw std::bad_alloc();
  return TBlock<char>(static_cast<char*>(block));
}

// Grows or shrinks block to size bytes, keeping its contents; throws std::bad_alloc and leaves
// block as it was when there is no room.
template <class T>
void ResizeBlock(TBlock<T>& block, std::size_t size) {
  void* grown = ReallocateBlock(block.get(), size);
  if (grown == nullptr) throw std::bad_alloc();
  (void)block.release();
  block.reset(static_cast<T*>(grown));
}

}  // namespace tessary::editor
