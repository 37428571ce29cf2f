// Byte streams the codec and the editor exchange data through: an abstract stream,
// a growable in-memory stream and a file stream, with the errors they raise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tessary {

// Every error the program reports carries its message; the caller shows it as it stands.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EStreamError : public Exception {
 public:
  using Exception::Exception;
};
class EFOpenError : public EStreamError {
 public:
  explicit EFOpenError(const std::string& fileName);
};
class EFCreateError : public EStreamError {
 public:
  explicit EFCreateError(const std::string& fileName);
};
class EReadError : public EStreamError {
 public:
  EReadError();
};
class EWriteError : public EStreamError {
 public:
  EWriteError();
};
class EOutOfMemory : public EStreamError {
 public:
  EOutOfMemory();
};

// Asks that a block of many megabytes, to be filled once from end to end, come in huge pages:
// taking it 4 KiB at a time from the system costs more than filling it. Smaller blocks, and
// systems without the advice, are left as they are.
void AdviseHugePages(void* data, std::size_t size);

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Reads up to count bytes; returns how many arrived (0 only at the end).
  // A failure of the medium raises EReadError rather than passing for the end.
  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  // Writes up to count bytes; returns how many were taken.
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

  std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(std::int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
  virtual std::int64_t Size();

  // Whole-or-error forms: a short read raises EReadError, a short write EWriteError.
  void ReadBuffer(void* buffer, std::int64_t count);
  void WriteBuffer(const void* buffer, std::int64_t count);
  // Copies count bytes from source's current position (count 0: the whole source from 0).
  std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

// Growable stream in one contiguous block. Growth is geometric through realloc, so
// large blocks grow without copying and untouched capacity costs no resident memory.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  ~TMemoryStream() override;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return size_; }

  void SetSize(std::int64_t newSize);
  void Clear();
  // Makes room for at least capacity bytes without changing the size.
  void Reserve(std::int64_t capacity);

  // Bytes the block has room for.
  std::int64_t Capacity() const { return capacity_; }

  char* Memory() { return data_; }
  const char* Memory() const { return data_; }

  // Hands the block over to the caller, who frees it with std::free; the stream is empty after.
  char* ReleaseMemory();

 private:
  void Grow(std::int64_t needed);

  char* data_ = nullptr;
  std::int64_t size_ = 0;
  std::int64_t capacity_ = 0;
  std::int64_t position_ = 0;
};

// The loops every descriptor-backed stream shares. FdRead delivers up to count bytes (fewer
// only at the end) and raises EReadError when the medium fails; FdWrite returns how many bytes
// were taken before the first failure; FdSeek raises on failure.
std::int64_t FdRead(int fd, void* buffer, std::int64_t count);
std::int64_t FdWrite(int fd, const void* buffer, std::int64_t count);
std::int64_t FdSeek(int fd, std::int64_t offset, TSeekOrigin origin);

// A file on disk, opened for reading or created for writing.
class TFileStream : public TStream {
 public:
  enum class Mode { fmOpenRead, fmCreate };

  // fmOpenRead accepts regular files only: a FIFO, device or socket would block or never end,
  // so they fail like a missing file with "Cannot open file %s".
  TFileStream(const std::string& fileName, Mode mode);
  // Wraps a descriptor the caller already has (standard input or output); not closed here.
  static TFileStream* FromDescriptor(int fd);
  ~TFileStream() override;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

  const std::string& FileName() const { return fileName_; }
  int Handle() const { return fd_; }

 private:
  TFileStream() = default;
  std::string fileName_;
  int fd_ = -1;
  bool owned_ = true;
};

}  // namespace tessary
