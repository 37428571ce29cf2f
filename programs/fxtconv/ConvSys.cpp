// fxtconv's system calls: POSIX descriptors on Unix; on Windows the C run-time's descriptors in
// binary mode over files opened by their UTF-16 names.
#include "ConvSys.h"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include "fxt/io/Win32Names.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tessary::fxtconv::sys {

#ifdef _WIN32

namespace {

DWORD Attributes(const std::string& name) {
  const std::wstring wide = win32::WideName(name);
  return wide.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(wide.c_str());
}

}  // namespace

int OpenForReading(const std::string& name) {
  const std::wstring wide = win32::WideName(name);
  if (wide.empty()) {
    errno = ENOENT;
    return -1;
  }
  // Windows refuses to open a folder as a file with "Permission denied"; say what it is.
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    errno = EISDIR;
    return -1;
  }
  return ::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

void Close(int fd) {
  ::_close(fd);
}

// A named output goes through the safe writer, which on Windows only ever renames a finished
// file into place: a console device ("CON") cannot take a rename, so no byte reaches it.
bool NamesTerminal(const std::string&) {
  return false;
}

bool NamesFolder(const std::string& name) {
  const DWORD attributes = Attributes(name);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A pipe's buffer is fixed by whoever created it.
void WidenPipe(int) {}

void ClearError() {
  errno = 0;
  ::SetLastError(ERROR_SUCCESS);
}

int SafeWriterError() {
  if (errno != 0) return errno;
  switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_SUCCESS:
      // The one refusal the safe writer makes without asking the system: a read-only target.
      return EACCES;
    default:
      return EIO;
  }
}

#else

int OpenForReading(const std::string& name) {
  int fd;
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

void Close(int fd) {
  ::close(fd);
}

bool NamesTerminal(const std::string& name) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const int fd = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool tty = ::isatty(fd) == 1;
  ::close(fd);
  return tty;
}

bool NamesFolder(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A pipe's default 64 KiB makes its two ends take turns for every 64 KiB; a larger one lets
// the writer run ahead while we convert. The system may cap the size.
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

void ClearError() {
  errno = 0;
}

int SafeWriterError() {
  return errno;
}

#endif

}  // namespace tessary::fxtconv::sys
