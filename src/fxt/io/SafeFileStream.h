// A file written all or nothing: the bytes go to a temporary file beside the target, which
// replaces the target only when Commit() succeeds.
#pragma once

#include <string>

#include "Streams.h"

namespace tessary {

// Until Commit(), the target is untouched; destroying an uncommitted stream (or an exception
// passing through its owner) removes the temporary file. An existing target's permission
// bits are kept. When the target is a symbolic link, the file it leads to is replaced and the
// link stays. A target that exists but is neither a regular file nor a directory (a device,
// a FIFO) cannot be replaced by renaming, so it is written straight through.
class TSafeFileStream : public TStream {
 public:
  // Raises EFCreateError with fileName as passed when the temporary file cannot be made or
  // an existing target is not writable.
  explicit TSafeFileStream(const std::string& fileName);
  ~TSafeFileStream() override;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  // Takes all of count or raises EWriteError.
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

  // Flushes the data to the disk and puts the file in the target's place. Raises EWriteError
  // when the data cannot be made durable, EFCreateError when the rename fails; either way the
  // target is as it was and the temporary file is gone.
  void Commit();
  // Gives up: removes the temporary file and leaves the target as it was.
  void Discard();

  const std::string& FileName() const { return fileName_; }
  // The file that Commit() replaces: the target with symbolic links followed.
  const std::string& TargetPath() const { return targetPath_; }
  const std::string& TempPath() const { return tempPath_; }

 private:
  std::string fileName_;
  std::string targetPath_;
  std::string tempPath_;  // empty when writing straight through
  int fd_ = -1;
  bool done_ = false;
};

}  // namespace tessary
