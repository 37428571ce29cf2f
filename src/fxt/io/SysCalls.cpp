// The default system-call table and its scoped replacement.
#include "fxt/io/SysCalls.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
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

// The run-time's reads and writes take an unsigned int count.
constexpr std::size_t kMaxIo = INT_MAX;
}  // namespace

TSysCalls& SysCalls() {
  static TSysCalls calls{&Write, &::_commit, &::_close};
  return calls;
}

// Windows has no non-blocking pipes for the run-time's descriptors and restarts its own calls,
// so one call is the whole story.
long long ReadOnce(int fd, void* buffer, std::size_t count) {
  return ::_read(fd, buffer, static_cast<unsigned>(std::min(count, kMaxIo)));
}

long long WriteOnce(int fd, const void* data, std::size_t count) {
  return SysCalls().write(fd, data, std::min(count, kMaxIo));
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

// A pipe shared with another process may have been made non-blocking there. Returns false
// when waiting itself fails.
bool WaitUntilReady(int fd, short events) {
  pollfd p{fd, events, 0};
  for (;;) {
    if (::poll(&p, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

bool WouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

}  // namespace

long long ReadOnce(int fd, void* buffer, std::size_t count) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, count);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (WouldBlock(errno) && WaitUntilReady(fd, POLLIN)) continue;
    return -1;
  }
}

long long WriteOnce(int fd, const void* data, std::size_t count) {
  for (;;) {
    const ssize_t n = SysCalls().write(fd, data, count);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (WouldBlock(errno) && WaitUntilReady(fd, POLLOUT)) continue;
    return -1;
  }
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
