// The few system calls under the file streams, reachable through a table so that tests can
// make a disk fail (ENOSPC, EIO) or a folder refuse a new file where a real full disk or
// a locked folder cannot be arranged.
#pragma once

#include <cstddef>

#include <sys/types.h>

namespace tessary {

// open(2) with its mode always given, so that it fits a plain function pointer.
int RealOpen(const char* path, int flags, mode_t mode);

struct TSysCalls {
  ssize_t (*write)(int fd, const void* buffer, size_t count);
  int (*fsync)(int fd);
  int (*close)(int fd);
  // Used where the safe writer creates or opens the file it writes.
  int (*open)(const char* path, int flags, mode_t mode) = &RealOpen;
};

// One read or write of at most count bytes on a descriptor, retried when a signal interrupts
// it; when another process left a shared pipe non-blocking, it waits as a blocking descriptor
// would. Returns the bytes moved (0 at the end of the input), or -1 with errno on failure.
// The write goes through the table in force. Every descriptor loop of the streams and of
// fxtconv is built on these two.
long long ReadOnce(int fd, void* buffer, std::size_t count);
long long WriteOnce(int fd, const void* data, std::size_t count);

// Opens /dev/null (read and write) on each of the descriptors 0, 1 and 2 that is closed, so
// that no file the program opens later takes one of those numbers: a document that became
// standard error would receive the program's warnings. Call it first thing in main. Returns
// false when a closed one cannot be filled, errno telling why. On Windows the C run-time keeps
// 0 to 2 for the standard streams even when there are none, so nothing needs doing.
bool OpenStandardDescriptors();
// Whether descriptor fd (0 to 2) was closed when OpenStandardDescriptors filled it: reading a
// closed standard input, or writing to a closed standard output, is still the caller's error to
// report rather than an empty input or a write into nothing.
bool StandardDescriptorWasClosed(int fd);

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
