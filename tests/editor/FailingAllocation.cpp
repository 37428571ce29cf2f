// The countdown of FailingAllocation.h and the global operator new that follows it. Kept in a
// file of its own so that the compiler never sees new and its callers' deletes together.
#include "FailingAllocation.h"

#include <cstdlib>
#include <new>

namespace tessary::editor::test {

namespace {
long countdown = -1;  // allocations still to succeed; negative when disarmed
bool failed = false;
}  // namespace

void FailAllocation(long count) {
  countdown = count;
  failed = false;
}

bool AllocationFailed() {
  return failed;
}

bool AllocationFails() {
  if (countdown < 0) return false;
  if (countdown-- > 0) return false;
  countdown = -1;
  failed = true;
  return true;
}

}  // namespace tessary::editor::test

void* operator new(std::size_t size) {
  if (tessary::editor::test::AllocationFails()) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return ::operator new(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
