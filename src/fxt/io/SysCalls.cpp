// The default system-call table and its scoped replacement.
#include "SysCalls.h"

#include <cerrno>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tessary {

#ifdef _WIN32
int RealOpen(const char* path, int flags, mode_t mode) {
  return ::_open(path, flags, mode);
}

namespace {
// The C run-time's forms: int counts, and _commit flushes through FlushFileBuffers.
ssize_t Write(int fd, const void* buffer, size_t count) {
  return ::_write(fd, buffer, static_cast<unsigned>(count));
}
}  // namespace

TSysCalls& SysCalls() {
  static TSysCalls calls{&Write, &::_commit, &::_close};
  return calls;
}

bool OpenStandardDescriptors() {
  return true;
}

bool StandardDescriptorWasClosed(int) {
  return false;
}
#else
int RealOpen(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

TSysCalls& SysCalls() {
  static TSysCalls calls{&::write, &::fsync, &::close};
  return calls;
}

namespace {
unsigned closedStandard = 0;  // bit fd set when descriptor fd was found closed
}  // namespace

bool StandardDescriptorWasClosed(int fd) {
  return fd >= 0 && fd <= 2 && (closedStandard & (1u << fd)) != 0;
}

bool OpenStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    closedStandard |= 1u << fd;
    // open() takes the lowest free number, which is this one: the lower ones are open by now.
    const int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
    if (opened < 0) return false;
    if (opened != fd) {
      ::close(opened);
      errno = EBADF;
      return false;
    }
  }
  return true;
}
#endif

TSysCallsOverride::TSysCallsOverride(const TSysCalls& replacement) : saved_(SysCalls()) {
  SysCalls() = replacement;
}

TSysCallsOverride::~TSysCallsOverride() {
  SysCalls() = saved_;
}

}  // namespace tessary
