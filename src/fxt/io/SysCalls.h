// The few system calls under the file streams, reachable through a table so that tests can
// make a disk fail (ENOSPC, EIO) where a real full disk cannot be arranged.
#pragma once

#include <sys/types.h>

namespace tessary {

struct TSysCalls {
  ssize_t (*write)(int fd, const void* buffer, size_t count);
  int (*fsync)(int fd);
  int (*close)(int fd);
};

// The table in force; by default the real calls.
TSysCalls& SysCalls();

// Puts a replacement table in force for its lifetime and restores the previous one after.
class TSysCallsOverride {
 public:
  explicit TSysCallsOverride(const TSysCalls& replacement);
  ~TSysCallsOverride();
  TSysCallsOverride(const TSysCallsOverride&) = delete;
  TSysCallsOverride& operator=(const TSysCallsOverride&) = delete;

 private:
  TSysCalls saved_;
};

}  // namespace tessary
