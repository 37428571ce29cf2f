// The blocks the line store takes straight from the C library, with a seam for tests.
#pragma once

#include <cstddef>
#include <cstdlib>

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

}  // namespace tessary::editor
