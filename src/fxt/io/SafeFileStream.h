// A file written all or nothing: the bytes go to a temporary file beside the target, which
// replaces the target only when Commit() succeeds.
#pragma once

#include <string>

#include "Streams.h"

namespace tessary {

// What the safe writer does with a target that exists but is neither a regular file nor a
// folder (a FIFO, a device, a socket). Such a file cannot be replaced by renaming.
enum class TSpecialTarget {
  // Refused with EFCreateError at once: opening a FIFO nobody reads would wait for a reader,
  // and a save meant for a file has no business on a device.
  Refuse,
  // Written straight through, as a shell redirection would: a device takes the bytes, and a
  // FIFO waits for its reader. For a command-line tool's -o.
  WriteThrough,
};

// Until Commit(), the target is untouched; destroying an uncommitted stream (or an exception
// passing through its owner) removes the temporary file, and so does a signal that ends the
// process (see InstallSignalCleanup). The temporary file is private to its user (0600) while
// it fills; it gets an existing target's permission bits and, where allowed, its owner just
// before it takes the target's place, and a new file gets the permissions the umask gives.
// When the target is a symbolic link, the file it leads to is replaced and the link stays.
// An existing writable file whose folder refuses the temporary file for lack of permission is
// written in place: then a failure midway leaves the file part old, part new, as any write in
// place would.
// The name of the temporary file that stands in for a target called base until Commit():
// folder (ending with its separator, or empty for the current folder) + "." + base + "." +
// eight random letters and digits + ".tmp". A base long enough to push the name past 255
// bytes is cut (between characters of UTF-8), so that a target near the file systems' limit
// can still be saved.
std::string TemporaryName(const std::string& folder, const std::string& base);

class TSafeFileStream : public TStream {
 public:
  // Raises EFCreateError with fileName as passed when the temporary file cannot be made, an
  // existing target is not writable, or the target is special and special says Refuse.
  explicit TSafeFileStream(const std::string& fileName,
                           TSpecialTarget special = TSpecialTarget::Refuse);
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

  // Makes every signal whose default action ends the process (SIGINT, SIGTERM, SIGHUP, SIGPIPE,
  // SIGXFSZ, SIGQUIT, SIGUSR1 and the like) remove the temporary files that live safe streams
  // hold, then end the process by that same signal, as it would have. Only signals still at
  // their default are taken: one the process ignores (nohup, a background job) stays ignored,
  // and a handler installed by someone else (a sanitizer, a debugger's helper) stays in place.
  // Every safe stream calls it when it is made; a program may call it earlier, before other
  // handlers go in. Safe to call more than once. Does nothing on Windows.
  static void InstallSignalCleanup();

 private:
  std::string fileName_;
  std::string targetPath_;
  std::string tempPath_;  // empty when writing straight through or in place
  int fd_ = -1;
  bool inPlace_ = false;  // a regular file written in place: its folder took no new file
  bool done_ = false;
  int slot_ = -1;  // where tempPath_ is listed for the signal cleanup, if anywhere
  // What the temporary file becomes just before it replaces the target.
  unsigned finalMode_ = 0;
  bool keepOwner_ = false;  // the target belongs to another user or group than ours
  unsigned ownerUid_ = 0;
  unsigned ownerGid_ = 0;
};

}  // namespace tessary
