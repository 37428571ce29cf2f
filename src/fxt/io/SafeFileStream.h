// A file written all or nothing: the bytes go to a temporary file, and the target changes only
// when Commit() succeeds, by a rename or, where a rename would lose something, in place.
#pragma once

#include <string>

#include "fxt/io/Streams.h"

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

// A save that could not be done and says why in its own words: the new content had nowhere to
// go, or writing in place stopped after the old file's bytes began to change. The message is
// "Cannot save file NAME: " + Reason().
class ESaveError : public EStreamError {
 public:
  ESaveError(const std::string& fileName, std::string reason, std::string keptAt);
  // What happened, for a program that puts the file's name before it in its own way.
  const std::string& Reason() const { return reason_; }
  // Where the complete new content is kept; empty when it could not be kept anywhere.
  const std::string& KeptAt() const { return keptAt_; }

 private:
  std::string reason_;
  std::string keptAt_;
};

// The name of the temporary file that stands in for a target called base until Commit():
// folder (ending with its separator, or empty for the current folder) + "." + base + "." +
// eight random letters and digits + ".tmp". A base long enough to push the name past 255
// bytes is cut (between characters of UTF-8), so that a target near the file systems' limit
// can still be saved.
std::string TemporaryName(const std::string& folder, const std::string& base);

// Until Commit(), the target is untouched; destroying an uncommitted stream (or an exception
// passing through its owner) removes the temporary file, and so does a signal that ends the
// process (see InstallSignalCleanup). The temporary file is private to its user (0600) while
// it fills.
//
// On POSIX systems an existing file is replaced by renaming the temporary file over it only
// when the new file can be everything the old one was: the same owner and group, permission
// bits, access ACL and extended attributes, and the only name of its data. Otherwise (a file
// of another user's that we may write, a file with hard links, attributes that cannot be
// copied, a folder that takes no new file) the old file is written in place, from a complete
// copy of the new content: kept beside it, or in $TMPDIR (in memory while small) when the
// folder takes no new file. Commit() reserves the room first, holds off the signals that would
// end the process while the old bytes are overwritten, and syncs; the old file is then either
// unchanged or wholly new, and when the system fails midway ESaveError says where the new
// content is kept. A new file gets the permissions the umask gives.
//
// A symbolic link at the target is followed where the kernel's fs.protected_symlinks rule
// lets it be (whatever the system's setting): not in a sticky, world-writable folder when the
// link belongs to neither us nor the folder's owner. The link stays and its file is saved.
class TSafeFileStream : public TStream {
 public:
  // Raises EFCreateError with fileName as passed when the temporary file cannot be made, an
  // existing target is not writable, a link may not be followed, or the target is special and
  // special says Refuse. errno tells why.
  explicit TSafeFileStream(const std::string& fileName,
                           TSpecialTarget special = TSpecialTarget::Refuse);
  ~TSafeFileStream() override;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  // Takes all of count or raises EWriteError.
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

  // Puts the new content in the target's place. Raises EWriteError when the data cannot be
  // made durable or there is no room for it, EFCreateError when the rename fails; either way
  // the target is as it was and the temporary file is gone. Raises ESaveError when writing in
  // place failed midway; the new content then stays where the message says.
  void Commit();
  // Gives up: removes the temporary file and leaves the target as it was.
  void Discard();

  const std::string& FileName() const { return fileName_; }
  // The file that Commit() replaces: the target with symbolic links followed.
  const std::string& TargetPath() const { return targetPath_; }
  // The file the new content fills: beside the target, in $TMPDIR, or empty while it is in
  // memory or written straight through.
  const std::string& TempPath() const { return tempPath_; }
  // Whether Commit() will write the old file in place rather than rename over it (it may
  // still decide so in Commit(), when the old file's attributes cannot be copied).
  bool InPlace() const { return way_ == TWay::InPlace; }

  // Makes every signal whose default action ends the process (SIGINT, SIGTERM, SIGHUP, SIGPIPE,
  // SIGXFSZ, SIGQUIT, SIGUSR1 and the like) remove the temporary files that live safe streams
  // hold, then end the process by that same signal, as it would have. Only signals still at
  // their default are taken: one the process ignores (nohup, a background job) stays ignored,
  // and a handler installed by someone else (a sanitizer, a debugger's helper) stays in place.
  // While an old file is being overwritten in place, such a signal waits until it is whole.
  // Every safe stream calls it when it is made; a program may call it earlier, before other
  // handlers go in. Safe to call more than once. Does nothing on Windows.
  static void InstallSignalCleanup();

 private:
  enum class TWay { Rename, InPlace, Through };

  // Called before each write: moves new content that outgrew memory to $TMPDIR.
  void MakeRoomFor(std::int64_t count);
  // Writing in place (POSIX only).
  bool OpenTargetForWriting();
  void MakeScratch();
  void MoveContentToDisk();
  bool DressLikeTarget();
  void WriteInPlace();
  std::string KeepNewContent();

  std::string fileName_;
  std::string targetPath_;
  std::string tempPath_;  // the named file behind fd_, if any
  int fd_ = -1;           // the new content
  int targetFd_ = -1;     // the old file, open for writing in place
  TWay way_ = TWay::Rename;
  bool contentInMemory_ = false;  // fd_ is memory, moved to $TMPDIR once it grows
  bool done_ = false;
  int slot_ = -1;  // where tempPath_ is listed for the signal cleanup, if anywhere
  // The existing target as first seen, which the new file is to match.
  bool targetExists_ = false;
  unsigned finalMode_ = 0;
  unsigned ownerUid_ = 0;
  unsigned ownerGid_ = 0;
};

}  // namespace tessary
