// The file side of the streams on Windows: files opened by their UTF-16 names with the sharing
// a load needs, then used through the C run-time's descriptors so that the rest of the stream
// layer and its callers keep one kind of handle.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <climits>

#include "fxt/io/Streams.h"
#include "fxt/io/SysCalls.h"
#include "fxt/io/Win32Names.h"

namespace tessary {

namespace win32 {

std::wstring WideName(const std::string& utf8) {
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  const int size = static_cast<int>(utf8.size());
  const int length =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length);
  // A NUL inside the name would cut it short at the system and open another file.
  if (wide.find(L'\0') != std::wstring::npos) return {};
  return wide;
}

std::string Utf8Name(const std::wstring& utf16) {
  if (utf16.empty() || utf16.size() > INT_MAX / 3) return {};
  const int size = static_cast<int>(utf16.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

}  // namespace win32

namespace {

// Hands a system handle over to a run-time descriptor, which then owns it; -1 on failure.
int AdoptHandle(HANDLE handle, int flags) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (fd < 0) ::CloseHandle(handle);
  return fd;
}

}  // namespace

TFileStream::TFileStream(const std::string& fileName, Mode mode) : fileName_(fileName) {
  const std::wstring name = win32::WideName(fileName);
  if (mode == Mode::fmOpenRead) {
    if (name.empty()) throw EFOpenError(fileName);
    // Others may read the file while it loads, but not change it under us.
    const HANDLE handle =
        ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw EFOpenError(fileName);
    // Only files on a disk: a pipe, a console or a device would block or never end.
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
      ::CloseHandle(handle);
      throw EFOpenError(fileName);
    }
    fd_ = AdoptHandle(handle, _O_RDONLY);
    if (fd_ < 0) throw EFOpenError(fileName);
  } else {
    if (name.empty()) throw EFCreateError(fileName);
    const HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw EFCreateError(fileName);
    fd_ = AdoptHandle(handle, _O_WRONLY);
    if (fd_ < 0) throw EFCreateError(fileName);
  }
}

std::int64_t FdSeek(int fd, std::int64_t offset, TSeekOrigin origin) {
  const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                     : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                        : SEEK_END;
  const __int64 r = fd < 0 ? -1 : ::_lseeki64(fd, offset, whence);
  if (r < 0) throw EStreamError("Stream seek error");
  return r;
}

}  // namespace tessary
