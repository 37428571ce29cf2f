// TSafeFileStream on POSIX systems: a temporary file in the target's folder, fsync, then rename
// over the target; or, where a rename would take something from the old file, a complete copy
// of the new content written over the old bytes in one guarded step.
#include "fxt/io/SafeFileStream.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fxt/io/ExtendedAttributes.h"
#include "fxt/io/SysCalls.h"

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

// The rule of fs.protected_symlinks: a link in a sticky, world-writable folder (/tmp) is
// followed only by its owner, or when it belongs to the folder's owner. The writer reads links
// itself, so the kernel never gets to apply it; and it is applied whatever the system's setting,
// since a save run as root must not write where another user's link points just because a
// container left the setting off.
bool MayFollowLink(const std::string& path, const struct stat& link) {
  if (link.st_uid == ::geteuid()) return true;
  struct stat dir {};
  if (::stat(DirName(path).c_str(), &dir) != 0) return true;  // the walk fails by itself
  if ((dir.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
  return dir.st_uid == link.st_uid;
}

// Follows a chain of symbolic links to the path that a write through them reaches, which need
// not exist yet (a dangling link names the file to create). Returns false, errno set, when a
// link may not be followed (EACCES) or the chain is longer than the kernel allows (ELOOP).
bool ResolveLinks(std::string& path) {
  for (int step = 0; step < 40; ++step) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    if (!MayFollowLink(path, st)) {
      errno = EACCES;
      return false;
    }
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t len = ::readlink(path.c_str(), link.data(), link.size());
    if (len < 0) return true;
    link.resize(static_cast<std::size_t>(len));
    path = (!link.empty() && link[0] == '/') ? link : DirName(path) + "/" + link;
  }
  errno = ELOOP;
  return false;
}

void SyncFolder(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // The rename is done; a folder that cannot be synced only weakens durability, and the
  // new content is already in place, so this is not reported.
  (void)SysCalls().fsync(fd);
  ::close(fd);
}

// Where new content waits when the target's folder takes no new file: $TMPDIR, as mkstemp's
// callers use it, else /tmp.
std::string TmpFolder() {
  const char* dir = std::getenv("TMPDIR");
  std::string folder = dir != nullptr && dir[0] == '/' ? dir : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// New content up to this size waits in memory when it cannot wait beside the target; beyond
// it, in $TMPDIR, so that saving a large file in place costs no more memory than any other.
constexpr std::int64_t kContentInMemory = 1 << 20;
// The block in which a complete copy is written over an old file.
constexpr std::size_t kCopyBlock = 256 * 1024;

// ---- The signal cleanup ---------------------------------------------------------------------

// The temporary files of live streams, readable from a signal handler: a fixed table of
// paths, each claimed, filled, then published through its state.
constexpr int kSlots = 32;
constexpr std::size_t kSlotPath = 4096;
enum : int { kFree = 0, kClaimed = 1, kListed = 2 };
char gTempPaths[kSlots][kSlotPath];
std::atomic<int> gTempState[kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "states read in a signal handler");

// While a thread is somewhere a signal must not end the process (an old file half overwritten,
// a temporary file made but not yet listed), signals are blocked in that thread; one delivered
// to another thread is remembered here and acted on when the last such stretch ends.
std::atomic<int> gHeld{0};
std::atomic<int> gDeferred{0};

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

// Only async-signal-safe calls.
void RemoveListedTemps() {
  for (int i = 0; i < kSlots; ++i) {
    if (gTempState[i].load(std::memory_order_acquire) == kListed) ::unlink(gTempPaths[i]);
  }
}

void RestoreDefault(int sig) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(sig, &fallback, nullptr);
}

// A fault of the program's own returns to the instruction that raised it: it cannot wait.
bool CanWait(int sig) {
  return sig != SIGSEGV && sig != SIGBUS && sig != SIGFPE && sig != SIGILL && sig != SIGTRAP &&
         sig != SIGSYS && sig != SIGABRT;
}

// The signal stays blocked while the handler runs, so the raise takes effect as the handler
// returns, now with the default action.
extern "C" void RemoveTempsAndReraise(int sig) {
  if (CanWait(sig) && gHeld.load(std::memory_order_acquire) > 0) {
    int none = 0;
    gDeferred.compare_exchange_strong(none, sig);
    return;
  }
  RemoveListedTemps();
  RestoreDefault(sig);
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

// Holds off every signal that would end the process for its lifetime: blocked in this thread,
// deferred by the handler in any other. A signal that came meanwhile ends the process once the
// last holder lets go, as it would have.
class TSignalsHeld {
 public:
  TSignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &saved_);
    gHeld.fetch_add(1, std::memory_order_acq_rel);
  }
  ~TSignalsHeld() {
    const bool last = gHeld.fetch_sub(1, std::memory_order_acq_rel) == 1;
    // One sent to this thread arrives here, and the handler acts on it.
    ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    if (!last) return;
    if (const int sig = gDeferred.exchange(0)) {
      RemoveListedTemps();
      RestoreDefault(sig);
      // To the process: this thread may be one that has it blocked.
      ::kill(::getpid(), sig);
    }
  }
  TSignalsHeld(const TSignalsHeld&) = delete;
  TSignalsHeld& operator=(const TSignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

// ---- Files ----------------------------------------------------------------------------------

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

struct TTempFile {
  int fd = -1;
  std::string path;
  int slot = -1;
};

// A new file of ours alone in folder (ending with "/"), named after base and listed for the
// signal cleanup. fd is -1, errno set, when the folder refuses it.
TTempFile CreateTemp(const std::string& folder, const std::string& base) {
  TTempFile temp;
  int error = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp.path = TemporaryName(folder, base);
    // O_EXCL (with O_NOFOLLOW) makes a file or a link planted under this name a refusal,
    // never a file we write. Made and listed with signals held, so that none can end the
    // process between the two and leave an unlisted file behind.
    const TSignalsHeld held;
    temp.fd = SysCalls().open(temp.path.c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    error = temp.fd < 0 ? errno : 0;
    if (temp.fd >= 0) {
      temp.slot = ListTemp(temp.path);
      return temp;
    }
    if (error != EEXIST) break;
  }
  temp.path.clear();
  errno = error;
  return temp;
}

// Copies the first size bytes of from into to, both from their start. Returns 0 or the errno.
int CopyContent(int from, int to, std::int64_t size, std::vector<char>& buffer) {
  if (::lseek(from, 0, SEEK_SET) != 0 || ::lseek(to, 0, SEEK_SET) != 0) return errno;
  while (size > 0) {
    const auto want =
        static_cast<std::size_t>(std::min<std::int64_t>(size, std::int64_t(buffer.size())));
    const long long got = ReadOnce(from, buffer.data(), want);
    if (got < 0) return errno != 0 ? errno : EIO;
    if (got == 0) return EIO;  // the copy is shorter than it was a moment ago
    errno = 0;
    if (FdWrite(to, buffer.data(), got) != got) return errno != 0 ? errno : EIO;
    size -= got;
  }
  return 0;
}

// Makes sure the disk has room for size bytes of the file before its old bytes change: a full
// disk met midway would leave it half old, half new. Returns 0 or the errno of the refusal;
// the file's content and size are as they were after a refusal.
int Reserve(int fd, std::int64_t oldSize, std::int64_t size) {
  if (size <= 0) return 0;
#ifdef FALLOC_FL_KEEP_SIZE
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return 0;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
#endif
  // A file system that cannot reserve without growing the file: grow it to the new size (the
  // caller holds signals off, and the copy overwrites what grows), and shrink it back when
  // there is no room.
  if (size <= oldSize) return 0;
  const int error =
      ::posix_fallocate(fd, static_cast<off_t>(oldSize), static_cast<off_t>(size - oldSize));
  if (error == 0) return 0;
  (void)!::ftruncate(fd, static_cast<off_t>(oldSize));
  return error;
}

}  // namespace

// Asks afresh each time, so that a signal set back to its default since is taken again, and
// one given a handler or ignored since is left.
void TSafeFileStream::InstallSignalCleanup() {
  struct sigaction action {};
  action.sa_handler = &RemoveTempsAndReraise;
  // A handler that defers its signal returns: the other thread's call goes on.
  action.sa_flags = SA_RESTART;
  sigfillset(&action.sa_mask);
  ForEachEndingSignal([&](int sig) {
    struct sigaction before {};
    if (::sigaction(sig, nullptr, &before) != 0) return;
    if ((before.sa_flags & SA_SIGINFO) != 0 || before.sa_handler != SIG_DFL) return;
    ::sigaction(sig, &action, nullptr);
  });
}

TSafeFileStream::TSafeFileStream(const std::string& fileName, TSpecialTarget special)
    : fileName_(fileName), targetPath_(fileName) {
  InstallSignalCleanup();
  // Every link on the way is checked here, whatever it leads to.
  std::string resolved = fileName;
  if (!ResolveLinks(resolved)) throw EFCreateError(fileName);
  // What the name is, as the kernel sees it: the links under /proc/self/fd that /dev/stdout
  // leads through name a pipe or a terminal in a way no path can.
  struct stat st {};
  const bool exists = Probe(fileName, st);
  if (exists && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    throw EFCreateError(fileName);
  }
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
      errno = EINVAL;
      throw EFCreateError(fileName);
    }
    Block(fd);
    fd_ = fd;
    way_ = TWay::Through;
    return;
  }
  targetPath_ = resolved;
  // Renaming needs only the folder's permission; a file its owner made read-only must stay
  // as safe from us as it is from writing in place. Asked with our effective identity, ACLs
  // counted.
  if (exists && ::faccessat(AT_FDCWD, targetPath_.c_str(), W_OK, AT_EACCESS) != 0)
    throw EFCreateError(fileName);
  targetExists_ = exists;
  finalMode_ = exists ? st.st_mode & 07777 : NewFileMode();
  ownerUid_ = exists ? st.st_uid : 0;
  ownerGid_ = exists ? st.st_gid : 0;

  const auto fail = [this](int error) {
    Discard();
    errno = error;
    throw EFCreateError(fileName_);
  };
  TTempFile temp = CreateTemp(DirName(targetPath_) + "/", BaseName(targetPath_));
  if (temp.fd < 0) {
    const int error = errno;
    // A folder that lets us write the file but not add one beside it: write the file in
    // place, as a shell redirection would, rather than refuse a file we may write. A full or
    // read-only disk is no such folder.
    if (!exists || (error != EACCES && error != EPERM)) fail(error);
    way_ = TWay::InPlace;
    if (!OpenTargetForWriting()) fail(errno);
    MakeScratch();
    return;
  }
  fd_ = temp.fd;
  tempPath_ = temp.path;
  slot_ = temp.slot;
  if (!exists) return;

  // A rename gives the name a new file: the other names of a hard-linked file would keep the
  // old text, and a file whose owner and group the new one cannot take would be taken from
  // its owner. Those are written in place, from this temporary file.
  bool carried = st.st_nlink <= 1;
  struct stat mine {};
  if (carried && ::fstat(fd_, &mine) != 0) fail(errno);
  if (carried && (mine.st_uid != ownerUid_ || mine.st_gid != ownerGid_)) {
    carried = ::fchown(fd_, ownerUid_, ownerGid_) == 0;
    // Only root can give a file away; it stays ours until it is complete, and Commit() gives
    // it away again. The group alone opens nothing: the file is 0600.
    if (carried && mine.st_uid != ownerUid_) (void)!::fchown(fd_, mine.st_uid, ownerGid_);
  }
  if (!carried) {
    way_ = TWay::InPlace;
    if (!OpenTargetForWriting()) fail(errno);
  }
}

bool TSafeFileStream::OpenTargetForWriting() {
  // O_NONBLOCK and the check after: the name may have become a FIFO since the probe; and
  // O_NOFOLLOW, since it was no link then.
  const int fd = SysCalls().open(targetPath_.c_str(),
                                 O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return false;
  }
  Block(fd);
  targetFd_ = fd;
  return true;
}

// Memory first, which leaves nothing on any disk, then a file of ours in $TMPDIR.
void TSafeFileStream::MakeScratch() {
#ifdef MFD_CLOEXEC
  fd_ = ::memfd_create("tessary-save", MFD_CLOEXEC);
  if (fd_ >= 0) {
    contentInMemory_ = true;
    return;
  }
#endif
  MoveContentToDisk();
}

void TSafeFileStream::MakeRoomFor(std::int64_t count) {
  if (!contentInMemory_ || done_ || fd_ < 0) return;
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  (void)::lseek(fd_, at, SEEK_SET);
  if (at >= 0 && end >= 0 && std::max<std::int64_t>(end, at + count) <= kContentInMemory) return;
  MoveContentToDisk();
}

void TSafeFileStream::MoveContentToDisk() {
  const std::string folder = TmpFolder();
  TTempFile temp = CreateTemp(folder + "/", BaseName(targetPath_));
  int error = temp.fd < 0 ? errno : 0;
  if (temp.fd >= 0 && fd_ >= 0) {
    std::vector<char> buffer(kCopyBlock);
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    error = at < 0 || end < 0 ? errno : CopyContent(fd_, temp.fd, end, buffer);
    if (error == 0 && ::lseek(temp.fd, at, SEEK_SET) != at) error = errno;
  }
  if (error != 0) {
    if (temp.fd >= 0) {
      ::close(temp.fd);
      ::unlink(temp.path.c_str());
      UnlistTemp(temp.slot);
    }
    Discard();
    throw ESaveError(fileName_,
                     "its folder takes no new file, and its new content cannot wait in " + folder +
                         " either (" + std::strerror(error) + ")",
                     "");
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = temp.fd;
  tempPath_ = temp.path;
  slot_ = temp.slot;
  contentInMemory_ = false;
}

bool TSafeFileStream::DressLikeTarget() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return false;
  // The owner goes first: a change of owner clears the set-id bits and file capabilities,
  // which the attributes and the mode then put back.
  if ((st.st_uid != ownerUid_ || st.st_gid != ownerGid_) &&
      ::fchown(fd_, ownerUid_, ownerGid_) != 0)
    return false;
  if (!CopyExtendedAttributes(targetPath_, fd_)) return false;
  if (::fchmod(fd_, static_cast<mode_t>(finalMode_)) != 0) return false;
  // A set-group-ID bit the system dropped (a group we are not in) is lost as surely as an
  // owner would be.
  return ::fstat(fd_, &st) == 0 && (st.st_mode & 07777) == finalMode_ && st.st_uid == ownerUid_ &&
         st.st_gid == ownerGid_;
}

void TSafeFileStream::Commit() {
  if (done_ || fd_ < 0) throw EWriteError();
  if (way_ == TWay::Through) {
    const int fd = fd_;
    fd_ = -1;
    done_ = true;
    // A device or FIFO may not support fsync (EINVAL), which says nothing about the data.
    const bool synced = SysCalls().fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    const int error = errno;
    const bool closed = SysCalls().close(fd) == 0;
    if (!synced) errno = error;
    if (!synced || !closed) throw EWriteError();
    return;
  }
  if (way_ == TWay::Rename) {
    // Now the content may be shown to whom the target showed it. A new file that cannot take
    // its mode stays private.
    if (!targetExists_) {
      (void)::fchmod(fd_, static_cast<mode_t>(finalMode_));
    } else if (!DressLikeTarget()) {
      // Whatever of the old file a rename would lose, writing in place keeps.
      way_ = TWay::InPlace;
      if (!OpenTargetForWriting()) {
        const int error = errno;
        Discard();
        errno = error;
        throw EFCreateError(fileName_);
      }
    }
  }
  if (way_ == TWay::InPlace) return WriteInPlace();
  const int fd = fd_;
  fd_ = -1;
  const bool synced = SysCalls().fsync(fd) == 0;
  int error = errno;
  const bool closed = SysCalls().close(fd) == 0;
  if (synced) error = errno;
  if (!synced || !closed) {
    Discard();
    errno = error;
    throw EWriteError();
  }
  if (::rename(tempPath_.c_str(), targetPath_.c_str()) != 0) {
    error = errno;
    Discard();
    errno = error;
    throw EFCreateError(fileName_);
  }
  done_ = true;
  UnlistTemp(slot_);
  slot_ = -1;
  SyncFolder(DirName(targetPath_));
}

void TSafeFileStream::WriteInPlace() {
  const auto refuse = [this](int error) {
    Discard();
    errno = error;
    throw EWriteError();
  };
  std::vector<char> buffer;
  try {
    buffer.resize(kCopyBlock);
  } catch (...) {
    Discard();
    throw;
  }
  const off_t size = ::lseek(fd_, 0, SEEK_END);
  if (size < 0) refuse(errno);
  // The copy that survives a failure midway must itself be on the disk first.
  if (!contentInMemory_ && SysCalls().fsync(fd_) != 0) refuse(errno);
  struct stat old {};
  if (::fstat(targetFd_, &old) != 0) refuse(errno);
  {
    const TSignalsHeld held;
    if (const int error = Reserve(targetFd_, old.st_size, size); error != 0) refuse(error);
    int error = CopyContent(fd_, targetFd_, size, buffer);
    if (error == 0 && ::ftruncate(targetFd_, size) != 0) error = errno;
    if (error == 0 && SysCalls().fsync(targetFd_) != 0) error = errno;
    const int fd = targetFd_;
    targetFd_ = -1;
    if (SysCalls().close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
      const std::string kept = KeepNewContent();
      Discard();
      throw ESaveError(fileName_,
                       "writing it in place failed midway (" + std::string(std::strerror(error)) +
                           "); " +
                           (kept.empty() ? "its new content could not be kept anywhere else"
                                         : "its complete new content is kept in " + kept),
                       kept);
    }
  }
  Discard();
}

std::string TSafeFileStream::KeepNewContent() {
  if (!tempPath_.empty()) {
    std::string kept;
    kept.swap(tempPath_);
    UnlistTemp(slot_);
    slot_ = -1;
    return kept;
  }
  if (fd_ < 0) return "";
  const off_t size = ::lseek(fd_, 0, SEEK_END);
  TTempFile temp = CreateTemp(TmpFolder() + "/", BaseName(targetPath_));
  if (temp.fd < 0) return "";
  std::vector<char> buffer(kCopyBlock);
  const bool copied =
      size >= 0 && CopyContent(fd_, temp.fd, size, buffer) == 0 && SysCalls().fsync(temp.fd) == 0;
  const bool closed = SysCalls().close(temp.fd) == 0;
  if (!copied || !closed) ::unlink(temp.path.c_str());
  UnlistTemp(temp.slot);
  return copied && closed ? temp.path : "";
}

void TSafeFileStream::Discard() {
  if (done_) return;
  done_ = true;
  if (fd_ >= 0) {
    SysCalls().close(fd_);
    fd_ = -1;
  }
  if (targetFd_ >= 0) {
    SysCalls().close(targetFd_);
    targetFd_ = -1;
  }
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  UnlistTemp(slot_);
  slot_ = -1;
}

}  // namespace tessary
