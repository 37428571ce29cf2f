// Descriptor-level reading and writing for fxtconv, and the clean-up of a half-written -o file.
#include "ConvIo.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SafeFileStream.h"
#include "Streams.h"

namespace tessary::fxtconv {

TFailure::TFailure(std::string name, std::string reason)
    : std::runtime_error(name + ": " + reason),
      name_(std::move(name)),
      reason_(std::move(reason)) {}

TFailure TFailure::FromErrno(const std::string& name, int error) {
  return TFailure(name, std::strerror(error != 0 ? error : EIO));
}

namespace {

// A pipe shared with another process may have been made non-blocking there; wait as a
// blocking descriptor would.
bool WaitFor(int fd, short events) {
  pollfd p{fd, events, 0};
  for (;;) {
    if (::poll(&p, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

// The safe writer's cleanup of its temporary files on SIGINT and SIGTERM, with two changes
// for a tool run from a shell: a signal the caller chose to ignore (nohup, a background job)
// stays ignored, and a hang-up cleans up as an interrupt does.
void InstallCleanup() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction before[3]{};
  for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], nullptr, &before[i]);
  TSafeFileStream::InstallSignalCleanup();
  struct sigaction cleanup {};
  ::sigaction(SIGINT, nullptr, &cleanup);
  if (before[2].sa_handler != SIG_IGN) ::sigaction(SIGHUP, &cleanup, nullptr);
  for (int i = 0; i < 2; ++i) {
    if (before[i].sa_handler == SIG_IGN) ::sigaction(kSignals[i], &before[i], nullptr);
  }
}

// A pipe's default 64 KiB makes its two ends take turns for every 64 KiB; a larger one lets
// the writer run ahead while we convert. Best effort: the system may cap the size.
void WidenPipe(int fd) {
#if defined(F_SETPIPE_SZ)
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  constexpr int kPipeBytes = 1 << 20;
  if (::fcntl(fd, F_GETPIPE_SZ) < kPipeBytes) (void)::fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
#else
  (void)fd;
#endif
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TInput::TInput(const std::string& name) {
  if (name == "-") {
    name_ = kStandardInput;
    fd_ = 0;
    WidenPipe(fd_);
    return;
  }
  name_ = name;
  do {
    fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) throw TFailure::FromErrno(name_, errno);
  owned_ = true;
  // Said now rather than at the first read, before anything is written.
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw TFailure::FromErrno(name_, EISDIR);
  }
  WidenPipe(fd_);
}

TInput::~TInput() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

bool TInput::IsTerminal() const {
  return ::isatty(fd_) == 1;
}

std::size_t TInput::Read(char* buffer, std::size_t count) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, count);
    if (n >= 0) {
      total_ += n;
      return static_cast<std::size_t>(n);
    }
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd_, POLLIN)) continue;
    throw TFailure::FromErrno(name_, errno);
  }
}

// ---------------------------------------------------------------------------------------------

TOutput::TOutput(const std::string* fileName) {
  if (fileName == nullptr || *fileName == "-") {
    name_ = kStandardOutput;
    WidenPipe(1);
    return;
  }
  name_ = fileName_ = *fileName;
  toFile_ = true;
}

TOutput::~TOutput() = default;

bool TOutput::IsTerminal() const {
  if (!toFile_) return ::isatty(1) == 1;
  struct stat st {};
  if (::stat(fileName_.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const int fd = ::open(fileName_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool tty = ::isatty(fd) == 1;
  ::close(fd);
  return tty;
}

void TOutput::Open() {
  if (!toFile_ || file_) return;
  struct stat st {};
  // The safe stream refuses a folder without saying why; say it.
  if (::stat(fileName_.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw TFailure::FromErrno(name_, EISDIR);
  InstallCleanup();
  errno = 0;
  try {
    file_ = std::make_unique<TSafeFileStream>(fileName_);
  } catch (const EStreamError&) {
    throw TFailure::FromErrno(name_, errno);
  }
}

void TOutput::Write(const char* data, std::size_t count) {
  if (toFile_) {
    Open();
    errno = 0;
    try {
      file_->WriteBuffer(data, static_cast<std::int64_t>(count));
    } catch (const EStreamError&) {
      throw TFailure::FromErrno(name_, errno);
    }
    return;
  }
  while (count > 0) {
    const ssize_t n = ::write(1, data, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(1, POLLOUT)) continue;
      throw TFailure::FromErrno(name_, errno);
    }
    if (n == 0) throw TFailure::FromErrno(name_, EIO);
    data += n;
    count -= static_cast<std::size_t>(n);
  }
}

void TOutput::Finish() {
  if (!toFile_) return;
  Open();
  errno = 0;
  try {
    file_->Commit();
  } catch (const EStreamError&) {
    throw TFailure::FromErrno(name_, errno);
  }
}

}  // namespace tessary::fxtconv
