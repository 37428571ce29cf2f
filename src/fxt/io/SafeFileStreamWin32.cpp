// TSafeFileStream on Windows: a temporary file beside the target, flushed to the disk, then put
// in the target's place by ReplaceFileW or, for a new target, by MoveFileExW with write-through.
//
// What the replaced file keeps: ReplaceFileW gives the new file the old one's DACL (who may read
// and write it), its creation time, short name, named streams, encryption and compression, so
// that a file shared through its ACL stays shared. It does not keep hard links: the other names
// of a hard-linked file keep the old text. Where ReplaceFileW fails (a file system without its
// support) the plain replacing move keeps none of those, and the new file has the ACL its folder
// gives new files, as a new file always has.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>

#include "fxt/io/SafeFileStream.h"
#include "fxt/io/SysCalls.h"
#include "fxt/io/Win32Names.h"

namespace tessary {
namespace {

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// The folder part of a name, separator included ("" for a bare name, "C:" for "C:name").
std::string FolderPrefix(const std::string& path) {
  std::size_t end = path.size();
  while (end > 0 && !IsSeparator(path[end - 1])) --end;
  if (end == 0 && path.size() >= 2 && path[1] == ':') end = 2;
  return path.substr(0, end);
}

// Whether an existing name is a file on a disk rather than a device (NUL, CON, COM1) or a pipe.
// Opened without asking for access, which neither waits nor reads or writes anything. A name
// that cannot be opened so is left to the rename to refuse.
bool IsDiskFile(const std::wstring& name) {
  const HANDLE handle =
      ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return true;
  const DWORD type = ::GetFileType(handle);
  ::CloseHandle(handle);
  return type == FILE_TYPE_DISK;
}

}  // namespace

// The new content always waits beside the target here.
void TSafeFileStream::MakeRoomFor(std::int64_t) {}

// A console interrupt ends the process without running handlers of ours; a temporary file then
// stays beside the target, which is untouched.
void TSafeFileStream::InstallSignalCleanup() {}

// Special targets are refused whatever special says: only a file on a disk can take a rename.
TSafeFileStream::TSafeFileStream(const std::string& fileName, TSpecialTarget)
    : fileName_(fileName), targetPath_(fileName) {
  const std::wstring target = win32::WideName(fileName);
  if (target.empty()) throw EFCreateError(fileName);
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // A folder cannot be replaced by a file, and a file its owner made read-only must stay as
    // safe from us as it is from writing in place.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
      throw EFCreateError(fileName);
  }
  // Asked whatever the attributes say: some versions report none for a device name.
  if (!IsDiskFile(target)) {
    // fxtconv reports the reason from errno; the system has none to give here.
    errno = EINVAL;
    throw EFCreateError(fileName);
  }
  const std::string prefix = FolderPrefix(fileName);
  const std::string base = fileName.substr(prefix.size());
  if (base.empty()) throw EFCreateError(fileName);
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    tempPath_ = TemporaryName(prefix, base);
    // No share mode: while it fills, no other process can open the temporary file, so its
    // content stays private without the permission dance the POSIX writer needs.
    const HANDLE handle =
        ::CreateFileW(win32::WideName(tempPath_).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (::GetLastError() == ERROR_FILE_EXISTS) continue;
      break;
    }
    fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (fd_ < 0) {
      ::CloseHandle(handle);
      ::DeleteFileW(win32::WideName(tempPath_).c_str());
      break;
    }
  }
  if (fd_ < 0) {
    tempPath_.clear();
    throw EFCreateError(fileName);
  }
}

void TSafeFileStream::Commit() {
  if (done_ || fd_ < 0) throw EWriteError();
  const int fd = fd_;
  fd_ = -1;
  // The table's fsync is FlushFileBuffers underneath.
  const bool synced = SysCalls().fsync(fd) == 0;
  const bool closed = SysCalls().close(fd) == 0;
  if (!synced || !closed) {
    Discard();
    throw EWriteError();
  }
  const std::wstring temp = win32::WideName(tempPath_);
  const std::wstring target = win32::WideName(targetPath_);
  bool placed = false;
  if (::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
    // A target that another program holds open without sharing deletion cannot be replaced;
    // finding that out from ReplaceFileW itself may leave its own scratch file behind.
    const HANDLE probe = ::CreateFileW(target.c_str(), DELETE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
      Discard();
      throw EFCreateError(fileName_);
    }
    ::CloseHandle(probe);
    placed = ::ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                            nullptr, nullptr) != 0;
  }
  // A new target, or a file system without ReplaceFileW's support: a plain replacing move,
  // written through before it returns.
  if (!placed) {
    placed = ::MoveFileExW(temp.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }
  if (!placed) {
    Discard();
    throw EFCreateError(fileName_);
  }
  done_ = true;
}

void TSafeFileStream::Discard() {
  if (done_) return;
  done_ = true;
  if (fd_ >= 0) {
    SysCalls().close(fd_);
    fd_ = -1;
  }
  if (!tempPath_.empty()) ::DeleteFileW(win32::WideName(tempPath_).c_str());
}

}  // namespace tessary
