// TSafeFileStream: a temporary file in the target's folder, fsync, then rename over the target.
#include "SafeFileStream.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SysCalls.h"

namespace tessary {
namespace {

std::string DirName(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows a chain of symbolic links to the path that a write through them reaches, which
// need not exist yet (a dangling link names the file to create). Gives up after as many
// steps as the kernel allows and returns the path reached.
std::string ResolveLinks(std::string path) {
  for (int step = 0; step < 40; ++step) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t len = ::readlink(path.c_str(), link.data(), link.size());
    if (len < 0) return path;
    link.resize(static_cast<std::size_t>(len));
    path = (!link.empty() && link[0] == '/') ? link : DirName(path) + "/" + link;
  }
  return path;
}

void SyncFolder(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // The rename is done; a folder that cannot be synced only weakens durability, and the
  // new content is already in place, so this is not reported.
  (void)SysCalls().fsync(fd);
  ::close(fd);
}

// The temporary files of live streams, readable from a signal handler: a fixed table of
// paths, each claimed, filled, then published through its state.
constexpr int kSlots = 32;
constexpr std::size_t kSlotPath = 4096;
enum : int { kFree = 0, kClaimed = 1, kListed = 2 };
char gTempPaths[kSlots][kSlotPath];
std::atomic<int> gTempState[kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "states read in a signal handler");

int ListTemp(const std::string& path) {
  if (path.size() >= kSlotPath) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!gTempState[i].compare_exchange_strong(expected, kClaimed)) continue;
    std::memcpy(gTempPaths[i], path.c_str(), path.size() + 1);
    gTempState[i].store(kListed, std::memory_order_release);
    return i;
  }
  return -1;  // more files open at once than listed: those are left to the usual cleanup
}

void UnlistTemp(int slot) {
  if (slot >= 0) gTempState[slot].store(kFree, std::memory_order_release);
}

// Only async-signal-safe calls: unlink, sigaction, raise. The signal stays blocked while the
// handler runs, so the raise takes effect as the handler returns, now with the default action.
extern "C" void RemoveTempsAndReraise(int sig) {
  for (int i = 0; i < kSlots; ++i) {
    if (gTempState[i].load(std::memory_order_acquire) == kListed) ::unlink(gTempPaths[i]);
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(sig, &fallback, nullptr);
  ::raise(sig);
}

// Every signal whose default action ends the process, the program's own faults included:
// a crash in the middle of a save should not leave the half-written copy behind either.
template <typename F>
void ForEachEndingSignal(F f) {
  for (int sig :
       {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
        SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS})
    f(sig);
#ifdef SIGSTKFLT
  f(SIGSTKFLT);
#endif
#ifdef SIGPOLL
  f(SIGPOLL);
#elif defined(SIGIO)
  f(SIGIO);
#endif
#ifdef SIGPWR
  f(SIGPWR);
#endif
#ifdef SIGEMT
  f(SIGEMT);
#endif
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
#endif
}

// The mode a file created with 0666 would get. umask() can only be read by setting it, which
// another thread creating a file at that moment would feel, so Linux's own report comes first.
mode_t NewFileMode() {
  mode_t mask = 0;
  bool known = false;
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (!known && std::fgets(line, sizeof line, status) != nullptr) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value);
        known = true;
      }
    }
    std::fclose(status);
  }
  if (!known) {
    mask = ::umask(077);
    ::umask(mask);
  }
  return 0666 & ~mask;
}

// Opens a name only to learn what it is: no read or write access, so a FIFO cannot wait for
// its other end and a device's driver is not woken. Returns whether the name exists.
bool Probe(const std::string& name, struct stat& st) {
#ifdef O_PATH
  const int fd = ::open(name.c_str(), O_PATH | O_CLOEXEC);
#else
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) return ::stat(name.c_str(), &st) == 0;
#endif
  if (fd < 0) return false;
  const bool known = ::fstat(fd, &st) == 0;
  ::close(fd);
  return known;
}

// Makes a descriptor opened with O_NONBLOCK block again, as the writes expect.
void Block(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// Blocks every signal in this thread while a temporary file is made and listed, so that a
// signal cannot end the process between the two and leave an unlisted file behind.
class TSignalsHeld {
 public:
  TSignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &saved_);
  }
  ~TSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  TSignalsHeld(const TSignalsHeld&) = delete;
  TSignalsHeld& operator=(const TSignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace

// Asks afresh each time, so that a signal set back to its default since is taken again, and
// one given a handler or ignored since is left.
void TSafeFileStream::InstallSignalCleanup() {
  struct sigaction action {};
  action.sa_handler = &RemoveTempsAndReraise;
  sigfillset(&action.sa_mask);
  ForEachEndingSignal([&](int sig) {
    struct sigaction before {};
    if (::sigaction(sig, nullptr, &before) != 0) return;
    if ((before.sa_flags & SA_SIGINFO) != 0 || before.sa_handler != SIG_DFL) return;
    ::sigaction(sig, &action, nullptr);
  });
}

TSafeFileStream::TSafeFileStream(const std::string& fileName, TSpecialTarget special)
    : fileName_(fileName) {
  InstallSignalCleanup();
  struct stat st {};
  const bool exists = Probe(fileName, st);
  if (exists && S_ISDIR(st.st_mode)) throw EFCreateError(fileName);
  if (exists && !S_ISREG(st.st_mode)) {
    if (special == TSpecialTarget::Refuse) throw EFCreateError(fileName);
    // Without O_NONBLOCK a device answers as usual; a FIFO with no reader refuses (ENXIO),
    // and then waits for one as a shell redirection would.
    int fd = ::open(fileName.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ENXIO) {
      do {
        fd = ::open(fileName.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) throw EFCreateError(fileName);
    // Replaced by a regular file since the probe: that one is not ours to write in place.
    if (::fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
      ::close(fd);
      throw EFCreateError(fileName);
    }
    Block(fd);
    targetPath_ = fileName;
    fd_ = fd;
    return;
  }
  // Renaming needs only the folder's permission; a file its owner made read-only must stay
  // as safe from us as it is from writing in place.
  if (exists && ::access(fileName.c_str(), W_OK) != 0) throw EFCreateError(fileName);
  finalMode_ = exists ? st.st_mode & 07777 : NewFileMode();
  keepOwner_ = exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid());
  ownerUid_ = exists ? st.st_uid : 0;
  ownerGid_ = exists ? st.st_gid : 0;
  targetPath_ = ResolveLinks(fileName);
  const std::string dir = DirName(targetPath_);
  const std::string base = BaseName(targetPath_);
  int error = 0;
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    tempPath_ = TemporaryName(dir + "/", base);
    // Private while it fills: another user watching the folder must not read the new content
    // of a file they may not read. O_EXCL (with O_NOFOLLOW) makes a file or a link planted
    // under this name a refusal, never a file we write.
    const TSignalsHeld held;
    fd_ = SysCalls().open(tempPath_.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    error = fd_ < 0 ? errno : 0;
    if (fd_ >= 0) slot_ = ListTemp(tempPath_);
    if (fd_ < 0 && error != EEXIST) break;
  }
  if (fd_ < 0) {
    tempPath_.clear();
    // A folder that lets us write the file but not add one beside it: write the file in
    // place, as saving did before it was atomic, rather than refuse a file we may write.
    if (exists && (error == EACCES || error == EPERM)) {
      // O_NONBLOCK and the check after: the name may have become a FIFO since the probe.
      const int fd =
          SysCalls().open(targetPath_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0);
      if (fd >= 0) {
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
          Block(fd);
          fd_ = fd;
          inPlace_ = true;
          return;
        }
        ::close(fd);
      }
    }
    throw EFCreateError(fileName);
  }
}

void TSafeFileStream::Commit() {
  if (done_ || fd_ < 0) throw EWriteError();
  const int fd = fd_;
  fd_ = -1;
  if (tempPath_.empty()) {
    // Written in place, the old bytes stay until the new ones are all there; then whatever
    // the old file had past them goes.
    if (inPlace_ && ::ftruncate(fd, ::lseek(fd, 0, SEEK_CUR)) != 0) {
      SysCalls().close(fd);
      done_ = true;
      throw EWriteError();
    }
    // Written straight through: a device or FIFO may not support fsync (EINVAL), which
    // says nothing about the data.
    const bool synced = SysCalls().fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    const bool closed = SysCalls().close(fd) == 0;
    done_ = true;
    if (!synced || !closed) throw EWriteError();
    return;
  }
  // Now the content may be shown to whom the target showed it. The owner goes first: a change
  // of owner clears the set-id bits, which the mode then puts back. A mode that cannot be set
  // leaves the file private.
  if (keepOwner_ && ::fchown(fd, ownerUid_, ownerGid_) != 0) {
    // Not ours to give away (an ordinary user saving a file of another's that they may
    // write): the file is ours, as any file we create.
  }
  (void)::fchmod(fd, static_cast<mode_t>(finalMode_));
  const bool synced = SysCalls().fsync(fd) == 0;
  const bool closed = SysCalls().close(fd) == 0;
  if (!synced || !closed) {
    Discard();
    throw EWriteError();
  }
  if (::rename(tempPath_.c_str(), targetPath_.c_str()) != 0) {
    Discard();
    throw EFCreateError(fileName_);
  }
  done_ = true;
  UnlistTemp(slot_);
  slot_ = -1;
  SyncFolder(DirName(targetPath_));
}

void TSafeFileStream::Discard() {
  if (done_) return;
  done_ = true;
  if (fd_ >= 0) {
    SysCalls().close(fd_);
    fd_ = -1;
  }
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  UnlistTemp(slot_);
  slot_ = -1;
}

}  // namespace tessary
