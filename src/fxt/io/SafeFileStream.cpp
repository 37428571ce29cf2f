// TSafeFileStream: a temporary file in the target's folder, fsync, then rename over the target.
#include "SafeFileStream.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <random>

#include <fcntl.h>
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

std::string RandomSuffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s(8, 'x');
  for (char& ch : s) ch = kDigits[rng() % (sizeof(kDigits) - 1)];
  return s;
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

extern "C" void RemoveTempsAndReraise(int sig) {
  for (int i = 0; i < kSlots; ++i) {
    if (gTempState[i].load(std::memory_order_acquire) == kListed) ::unlink(gTempPaths[i]);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void TSafeFileStream::InstallSignalCleanup() {
  struct sigaction action {};
  action.sa_handler = &RemoveTempsAndReraise;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  for (int sig : {SIGINT, SIGTERM}) ::sigaction(sig, &action, nullptr);
}

TSafeFileStream::TSafeFileStream(const std::string& fileName) : fileName_(fileName) {
  struct stat st {};
  const bool exists = ::stat(fileName.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) throw EFCreateError(fileName);
  if (exists && !S_ISREG(st.st_mode)) {
    targetPath_ = fileName;
    fd_ = ::open(fileName.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) throw EFCreateError(fileName);
    return;
  }
  // Renaming needs only the folder's permission; a file its owner made read-only must stay
  // as safe from us as it is from writing in place.
  if (exists && ::access(fileName.c_str(), W_OK) != 0) throw EFCreateError(fileName);
  targetPath_ = ResolveLinks(fileName);
  const std::string dir = DirName(targetPath_);
  const std::string base = BaseName(targetPath_);
  // The temporary name adds 14 bytes to the target's; cut the borrowed part so that a target
  // name near the file system's 255-byte limit can still be saved.
  constexpr std::size_t kNameMax = 255, kAdded = 14;
  const std::string stem = base.substr(0, std::min(base.size(), kNameMax - kAdded));
  int error = 0;
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    tempPath_ = dir + "/." + stem + "." + RandomSuffix() + ".tmp";
    // 0666 lets the umask decide a new file's permissions, as for any file created here.
    fd_ = SysCalls().open(tempPath_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    error = fd_ < 0 ? errno : 0;
    if (fd_ < 0 && error != EEXIST) break;
  }
  if (fd_ < 0) {
    tempPath_.clear();
    // A folder that lets us write the file but not add one beside it: write the file in
    // place, as saving did before it was atomic, rather than refuse a file we may write.
    if (exists && (error == EACCES || error == EPERM)) {
      fd_ = SysCalls().open(targetPath_.c_str(), O_WRONLY | O_CLOEXEC, 0);
      if (fd_ >= 0) {
        inPlace_ = true;
        return;
      }
    }
    throw EFCreateError(fileName);
  }
  slot_ = ListTemp(tempPath_);
  if (exists) {
    // Keep the target's permissions and, where allowed, its owner.
    (void)::fchmod(fd_, st.st_mode & 07777);
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
      if (::fchown(fd_, st.st_uid, st.st_gid) == 0) (void)::fchmod(fd_, st.st_mode & 07777);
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
