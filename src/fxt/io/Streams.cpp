// Stream implementations over memory blocks and POSIX file descriptors.
#include "fxt/io/Streams.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "fxt/io/SysCalls.h"

namespace tessary {

EFOpenError::EFOpenError(const std::string& fileName)
    : EStreamError("Cannot open file " + fileName) {}
EFCreateError::EFCreateError(const std::string& fileName)
    : EStreamError("Cannot create file " + fileName) {}
EReadError::EReadError() : EStreamError("Stream read error") {}
EWriteError::EWriteError() : EStreamError("Stream write error") {}
EOutOfMemory::EOutOfMemory() : EStreamError("Out of memory while expanding memory stream") {}

// ---------------------------------------------------------------------------------------------
// TStream

std::int64_t TStream::Size() {
  const std::int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  const std::int64_t end = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return end;
}

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    const std::int64_t n = Read(out, count);
    if (n <= 0) throw EReadError();
    out += n;
    count -= n;
  }
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
  if (count <= 0) return;
  if (Write(buffer, count) != count) throw EWriteError();
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  if (auto* mem = dynamic_cast<TMemoryStream*>(&source)) {
    // One write straight from the block: no staging copy for the common in-memory case.
    const std::int64_t pos = mem->Position();
    if (pos + count > mem->Size()) throw EReadError();
    WriteBuffer(mem->Memory() + pos, count);
    mem->SetPosition(pos + count);
    return count;
  }
  constexpr std::int64_t kBufSize = 1 << 16;
  char buf[kBufSize];
  std::int64_t left = count;
  while (left > 0) {
    const std::int64_t n = left < kBufSize ? left : kBufSize;
    source.ReadBuffer(buf, n);
    WriteBuffer(buf, n);
    left -= n;
  }
  return count;
}

void AdviseHugePages(void* data, std::size_t size) {
#if defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = 2u << 20;
  if (size < 4 * kHuge) return;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const auto begin = (start + kHuge - 1) & ~(kHuge - 1);
  const auto end = (start + size) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

// ---------------------------------------------------------------------------------------------
// TMemoryStream

namespace {

// Positions are never negative, so only a move past the top of the range can overflow.
std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::int64_t>::max() : sum;
}

}  // namespace

TMemoryStream::~TMemoryStream() {
  std::free(data_);
}

void TMemoryStream::Grow(std::int64_t needed) {
  if (needed <= capacity_) return;
  // Half as much again each time, so that a stream filled by many small writes costs linear
  // time; a jump past that (a known size) is taken as asked. Near the top of the range the
  // step stops at needed instead of overflowing.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const std::int64_t grown = capacity_ > kMax - capacity_ / 2 ? needed : capacity_ + capacity_ / 2;
  const std::int64_t cap = std::max({needed, grown, std::int64_t{4096}});
  void* p = std::realloc(data_, static_cast<std::size_t>(cap));
  if (p == nullptr) throw EOutOfMemory();
  data_ = static_cast<char*>(p);
  capacity_ = cap;
}

void TMemoryStream::Reserve(std::int64_t capacity) {
  if (capacity <= capacity_) return;
  void* p = std::realloc(data_, static_cast<std::size_t>(capacity));
  if (p == nullptr) throw EOutOfMemory();
  data_ = static_cast<char*>(p);
  capacity_ = capacity;
  // A known size (a whole file's text) is filled once from end to end. Blocks that grow write
  // by write are not advised: each growth would fault the new part in 2 MiB at a time,
  // compacting memory while it waits.
  AdviseHugePages(data_, static_cast<std::size_t>(capacity_));
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
  if (count <= 0 || position_ >= size_) return 0;
  const std::int64_t n = std::min(count, size_ - position_);
  std::memcpy(buffer, data_ + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  std::int64_t end;
  if (__builtin_add_overflow(position_, count, &end)) throw EOutOfMemory();
  if (end > capacity_) Grow(end);
  if (position_ > size_) std::memset(data_ + size_, 0, static_cast<std::size_t>(position_ - size_));
  std::memcpy(data_ + position_, buffer, static_cast<std::size_t>(count));
  position_ = end;
  if (end > size_) size_ = end;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    case TSeekOrigin::soBeginning:
      position_ = offset;
      break;
    case TSeekOrigin::soCurrent:
      position_ = SaturatingAdd(position_, offset);
      break;
    case TSeekOrigin::soEnd:
      position_ = SaturatingAdd(size_, offset);
      break;
  }
  if (position_ < 0) position_ = 0;
  return position_;
}

void TMemoryStream::SetSize(std::int64_t newSize) {
  if (newSize < 0) newSize = 0;
  if (newSize > capacity_) Grow(newSize);
  if (newSize > size_) std::memset(data_ + size_, 0, static_cast<std::size_t>(newSize - size_));
  size_ = newSize;
  if (position_ > size_) position_ = size_;
}

void TMemoryStream::Clear() {
  std::free(data_);
  data_ = nullptr;
  size_ = capacity_ = position_ = 0;
}

char* TMemoryStream::ReleaseMemory() {
  char* p = data_;
  data_ = nullptr;
  size_ = capacity_ = position_ = 0;
  return p;
}

// ---------------------------------------------------------------------------------------------
// TFileStream (Windows: StreamsWin32.cpp)

#ifndef _WIN32

TFileStream::TFileStream(const std::string& fileName, Mode mode) : fileName_(fileName) {
  if (mode == Mode::fmOpenRead) {
    // Non-blocking open so that a FIFO without a writer cannot hang us before the type check.
    fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) throw EFOpenError(fileName);
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd_);
      fd_ = -1;
      throw EFOpenError(fileName);
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  } else {
    fd_ = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) throw EFCreateError(fileName);
  }
}

std::int64_t FdSeek(int fd, std::int64_t offset, TSeekOrigin origin) {
  const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                     : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                        : SEEK_END;
  const off_t r = fd < 0 ? -1 : ::lseek(fd, static_cast<off_t>(offset), whence);
  if (r < 0) throw EStreamError("Stream seek error");
  return r;
}

#endif  // _WIN32

// Both systems' file streams are descriptors underneath; only opening and seeking them differ.
std::int64_t FdRead(int fd, void* buffer, std::int64_t count) {
  auto* out = static_cast<char*>(buffer);
  std::int64_t total = 0;
  while (total < count) {
    const long long n = ReadOnce(fd, out + total, static_cast<std::size_t>(count - total));
    if (n < 0) throw EReadError();
    if (n == 0) break;
    total += n;
  }
  return total;
}

std::int64_t FdWrite(int fd, const void* buffer, std::int64_t count) {
  const auto* in = static_cast<const char*>(buffer);
  std::int64_t total = 0;
  while (total < count) {
    const long long n = WriteOnce(fd, in + total, static_cast<std::size_t>(count - total));
    if (n <= 0) break;
    total += n;
  }
  return total;
}

TFileStream* TFileStream::FromDescriptor(int fd) {
  auto* s = new TFileStream();
  s->fd_ = fd;
  s->owned_ = false;
  return s;
}

TFileStream::~TFileStream() {
  if (owned_ && fd_ >= 0) SysCalls().close(fd_);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
  return FdRead(fd_, buffer, count);
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
  return FdWrite(fd_, buffer, count);
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  return FdSeek(fd_, offset, origin);
}

}  // namespace tessary
