// Running out of memory on demand, for tests: every allocation by new, or by the line store's
// own blocks once gAllocationFails is set to AllocationFails, counts down, and the one that
// reaches zero fails, once. Linked into an executable, it replaces the global operator new.
#pragma once

namespace tessary::editor::test {

// Arms the countdown: the allocation after count more succeed fails; negative disarms it.
void FailAllocation(long count);
// Whether the armed allocation has failed.
bool AllocationFailed();
// The probe for the line store's blocks.
bool AllocationFails();

}  // namespace tessary::editor::test
