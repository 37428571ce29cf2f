// The all-or-nothing writer: new and replaced files, kept permissions, symbolic links, and
// every way of failing leaving the old file intact and no temporary file behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "SafeFileStream.h"
#include "SysCalls.h"
#include "TempDir.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

using test::ReadFile;
using test::WriteFile;

mode_t Mode(const std::string& name) {
  struct stat st {};
  EXPECT_EQ(::stat(name.c_str(), &st), 0);
  return st.st_mode & 07777;
}

std::size_t EntryCount(const std::string& dir) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

void Save(const std::string& name, const std::string& bytes) {
  TSafeFileStream out(name);
  out.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  out.Commit();
}

TEST(SafeFileStream, CreatesANewFileWithTheUsualPermissions) {
  test::TTempDir dir;
  const std::string name = dir.Path("new.fxt");
  Save(name, "content");
  EXPECT_EQ(ReadFile(name), "content");
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(Mode(name), 0666 & ~mask);
  EXPECT_EQ(EntryCount(dir.Root()), 1u);
}

TEST(SafeFileStream, ReplacesAnExistingFileKeepingItsPermissions) {
  test::TTempDir dir;
  const std::string name = dir.Path("old.fxt");
  WriteFile(name, "old content that is longer");
  ASSERT_EQ(::chmod(name.c_str(), 0640), 0);
  Save(name, "new");
  EXPECT_EQ(ReadFile(name), "new");
  EXPECT_EQ(Mode(name), 0640u);
  EXPECT_EQ(EntryCount(dir.Root()), 1u);
}

TEST(SafeFileStream, NamesAtTheFileSystemsLengthLimitCanBeSaved) {
  test::TTempDir dir;
  for (std::size_t length : {240u, 250u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name = dir.Path(std::string(length - 4, 'n') + ".fxt");
    WriteFile(name, "old");
    Save(name, "new");
    EXPECT_EQ(ReadFile(name), "new");
  }
  EXPECT_EQ(EntryCount(dir.Root()), 3u);
}

// A file made read-only is refused, as writing it in place would be, although the folder
// would let a new file take its place. Root may write any file, so the save runs as an
// ordinary user in a child process.
TEST(SafeFileStream, RefusesAFileItsOwnerMadeReadOnly) {
  test::TTempDir dir;
  const std::string name = dir.Path("locked.fxt");
  WriteFile(name, "precious");
  ASSERT_EQ(::chmod(name.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir.Root().c_str(), 0777), 0);
  enum { kRefused = 10, kSaved, kOtherError, kNoOrdinaryUser };
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(kNoOrdinaryUser);
    try {
      Save(name, "replaced");
      ::_exit(kSaved);
    } catch (const EFCreateError& e) {
      ::_exit(std::string(e.what()) == "Cannot create file " + name ? kRefused : kOtherError);
    } catch (...) {
      ::_exit(kOtherError);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoOrdinaryUser) GTEST_SKIP() << "cannot switch to an ordinary user";
  EXPECT_EQ(WEXITSTATUS(status), kRefused);
  EXPECT_EQ(ReadFile(name), "precious");
  EXPECT_EQ(EntryCount(dir.Root()), 1u);
}

TEST(SafeFileStream, TargetIsUntouchedUntilCommit) {
  test::TTempDir dir;
  const std::string name = dir.Path("doc.fxt");
  WriteFile(name, "old");
  {
    TSafeFileStream out(name);
    out.WriteBuffer("new", 3);
    EXPECT_EQ(ReadFile(name), "old");
    EXPECT_EQ(EntryCount(dir.Root()), 2u);
    EXPECT_EQ(fs::path(out.TempPath()).parent_path(), fs::path(dir.Root()));
  }  // destroyed without Commit
  EXPECT_EQ(ReadFile(name), "old");
  EXPECT_EQ(EntryCount(dir.Root()), 1u);

  try {
    TSafeFileStream out(name);
    out.WriteBuffer("half", 4);
    throw std::runtime_error("interrupted");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(ReadFile(name), "old");
  EXPECT_EQ(EntryCount(dir.Root()), 1u);
}

TEST(SafeFileStream, ReplacesTheFileASymbolicLinkLeadsTo) {
  test::TTempDir dir;
  fs::create_directory(dir.Path("real"));
  const std::string real = dir.Path("real/doc.fxt");
  WriteFile(real, "old");
  ASSERT_EQ(::chmod(real.c_str(), 0604), 0);
  fs::create_symlink("real/doc.fxt", dir.Path("relative"));
  fs::create_symlink(dir.Path("relative"), dir.Path("chain"));  // a link to a link
  Save(dir.Path("chain"), "through the links");
  EXPECT_TRUE(fs::is_symlink(dir.Path("chain")));
  EXPECT_TRUE(fs::is_symlink(dir.Path("relative")));
  EXPECT_EQ(ReadFile(real), "through the links");
  EXPECT_EQ(Mode(real), 0604u);
  EXPECT_EQ(EntryCount(dir.Root()), 3u);
  EXPECT_EQ(EntryCount(dir.Path("real")), 1u);

  // A dangling link names the file to create.
  fs::create_symlink("real/later.fxt", dir.Path("dangling"));
  Save(dir.Path("dangling"), "created");
  EXPECT_TRUE(fs::is_symlink(dir.Path("dangling")));
  EXPECT_EQ(ReadFile(dir.Path("real/later.fxt")), "created");
}

TEST(SafeFileStream, UncreatableTemporaryIsACreateErrorWithTheNameAsPassed) {
  test::TTempDir dir;
  fs::create_directory(dir.Path("folder"));
  std::vector<std::string> names = {dir.Path("missing/doc.fxt"), dir.Path("folder"),
                                    "/proc/tessary-test.fxt"};
  if (::geteuid() != 0) {  // permissions do not stop root
    fs::create_directory(dir.Path("locked"));
    ::chmod(dir.Path("locked").c_str(), 0555);
    names.push_back(dir.Path("locked/doc.fxt"));
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    try {
      TSafeFileStream out(name);
      ADD_FAILURE() << "created";
    } catch (const EFCreateError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot create file " + name);
    }
  }
}

// Fails one system call with the given error while in force.
struct TFailing {
  static inline int error = 0;
  static ssize_t Write(int, const void*, size_t) {
    errno = error;
    return -1;
  }
  static ssize_t ShortWrite(int fd, const void* buf, size_t count) {
    // The disk takes a little, then nothing more.
    if (count > 2) return ::write(fd, buf, 2);
    errno = error;
    return -1;
  }
  static int Fsync(int) {
    errno = error;
    return -1;
  }
  static int Close(int fd) {
    ::close(fd);
    errno = error;
    return -1;
  }
};

TEST(SafeFileStream, AFailingDiskLeavesTheOldFileIntact) {
  struct Case {
    const char* what;
    TSysCalls calls;
    bool failsOnWrite;
  };
  TSysCalls real = SysCalls();
  const std::vector<Case> cases = {
      {"disk full on write", {&TFailing::Write, real.fsync, real.close}, true},
      {"short write, then full", {&TFailing::ShortWrite, real.fsync, real.close}, true},
      {"fsync fails", {real.write, &TFailing::Fsync, real.close}, false},
      {"close fails", {real.write, real.fsync, &TFailing::Close}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TTempDir dir;
    const std::string name = dir.Path("doc.fxt");
    WriteFile(name, "old");
    TFailing::error = c.failsOnWrite ? ENOSPC : EIO;
    try {
      TSafeFileStream out(name);
      TSysCallsOverride failing(c.calls);
      out.WriteBuffer("new content", 11);
      EXPECT_FALSE(c.failsOnWrite) << "the write went through";
      out.Commit();
      ADD_FAILURE() << "no error";
    } catch (const EWriteError& e) {
      EXPECT_STREQ(e.what(), "Stream write error");
    }
    EXPECT_EQ(ReadFile(name), "old");
    EXPECT_EQ(EntryCount(dir.Root()), 1u);
  }
}

TEST(SafeFileStream, AFullFileSystemLeavesTheOldFileIntact) {
  test::TTempDir dir;
  const std::string mnt = dir.Path("small");
  fs::create_directory(mnt);
  if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here";
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount(path.c_str()); }
  } unmount{mnt};
  const std::string name = mnt + "/doc.fxt";
  WriteFile(name, "old");
  const std::string big(256 * 1024, 'x');
  try {
    Save(name, big);
    FAIL() << "no error";
  } catch (const EWriteError& e) {
    EXPECT_STREQ(e.what(), "Stream write error");
  }
  EXPECT_EQ(ReadFile(name), "old");
  EXPECT_EQ(EntryCount(mnt), 1u);
}

TEST(SafeFileStream, DevicesAreWrittenStraightThrough) {
  Save("/dev/null", "discarded");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(SafeFileStream, ReadsBackWhatItWrote) {
  test::TTempDir dir;
  TSafeFileStream out(dir.Path("x"));
  out.WriteBuffer("abcdef", 6);
  EXPECT_EQ(out.Size(), 6);
  out.SetPosition(2);
  char buf[4];
  out.ReadBuffer(buf, 4);
  EXPECT_EQ(std::string(buf, 4), "cdef");
  out.Commit();
  EXPECT_THROW(out.Commit(), EWriteError);
  EXPECT_EQ(ReadFile(dir.Path("x")), "abcdef");
}

}  // namespace
}  // namespace tessary

namespace tessary {
namespace {

// A folder that refuses new files with the given error, as one the user cannot write does;
// files already in it open as usual.
struct TLockedFolder {
  static inline int error = EACCES;
  static int Open(const char* path, int flags, mode_t mode) {
    if (flags & O_CREAT) {
      errno = error;
      return -1;
    }
    return ::open(path, flags, mode);
  }
};

TEST(SafeFileStream, AWritableFileInALockedFolderIsWrittenInPlace) {
  test::TTempDir dir;
  const std::string name = dir.Path("doc.fxt");
  TSysCalls calls = SysCalls();
  calls.open = &TLockedFolder::Open;
  for (int error : {EACCES, EPERM}) {
    SCOPED_TRACE(error);
    TLockedFolder::error = error;
    WriteFile(name, "the old content, longer than the new");
    ::chmod(name.c_str(), 0640);
    struct stat before {};
    ::stat(name.c_str(), &before);
    {
      TSysCallsOverride locked(calls);
      Save(name, "new content");
    }
    EXPECT_EQ(ReadFile(name), "new content");
    struct stat after {};
    ::stat(name.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, not a replacement";
    EXPECT_EQ(Mode(name), 0640u);
    EXPECT_EQ(EntryCount(dir.Root()), 1u);
  }
  // Until the end, the old bytes past the new ones stay; giving up leaves what was written.
  WriteFile(name, "0123456789");
  {
    TSysCallsOverride locked(calls);
    TSafeFileStream out(name);
    out.WriteBuffer("ab", 2);
    out.Discard();
  }
  EXPECT_EQ(ReadFile(name), "ab23456789");
}

TEST(SafeFileStream, ALockedFolderStillRefusesWhatCannotBeWrittenInPlace) {
  test::TTempDir dir;
  TSysCalls calls = SysCalls();
  calls.open = &TLockedFolder::Open;
  const std::string existing = dir.Path("existing.fxt");
  WriteFile(existing, "old");
  struct Case {
    const char* what;
    std::string name;
    int error;
  };
  const std::vector<Case> cases = {
      {"a new file", dir.Path("new.fxt"), EACCES},
      {"a full disk is no reason to write in place", existing, ENOSPC},
      {"nor a read-only file system", existing, EROFS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TLockedFolder::error = c.error;
    TSysCallsOverride locked(calls);
    try {
      TSafeFileStream out(c.name);
      ADD_FAILURE() << "created";
    } catch (const EFCreateError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot create file " + c.name);
    }
  }
  EXPECT_EQ(ReadFile(existing), "old");
  EXPECT_EQ(EntryCount(dir.Root()), 1u);
}

}  // namespace
}  // namespace tessary

namespace tessary {
namespace {

// A process killed by SIGINT or SIGTERM while it writes leaves no temporary file behind once
// it has installed the cleanup, and still ends by that signal.
TEST(SafeFileStream, SignalCleanupRemovesTheTemporaryFile) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    test::TTempDir dir;
    WriteFile(dir.Path("doc.fxt"), "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TSafeFileStream::InstallSignalCleanup();
      TSafeFileStream other(dir.Path("other.fxt"));
      TSafeFileStream out(dir.Path("doc.fxt"));
      out.WriteBuffer("partial", 7);
      if (EntryCount(dir.Root()) != 3) ::_exit(3);  // doc.fxt and two temporary files
      ::kill(::getpid(), sig);
      ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(EntryCount(dir.Root()), 1u);
    EXPECT_EQ(ReadFile(dir.Path("doc.fxt")), "old");
  }
}

}  // namespace
}  // namespace tessary

namespace tessary {
namespace {

// The same with real permissions, as an ordinary user in a folder that user cannot write.
TEST(SafeFileStream, AnOrdinaryUserSavesAWritableFileInAFolderOfAnother) {
  test::TTempDir dir;
  const std::string writable = dir.Path("shared.fxt");
  const std::string readOnly = dir.Path("readonly.fxt");
  WriteFile(writable, "the old content");
  WriteFile(readOnly, "precious");
  ASSERT_EQ(::chmod(writable.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir.Root().c_str(), 0755), 0);
  enum { kAsExpected = 10, kWrong, kNoOrdinaryUser };
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(kNoOrdinaryUser);
    if (::geteuid() == 0) ::_exit(kNoOrdinaryUser);
    auto refused = [](const std::string& name) {
      try {
        Save(name, "new");
        return false;
      } catch (const EFCreateError& e) {
        return std::string(e.what()) == "Cannot create file " + name;
      }
    };
    try {
      Save(writable, "new");
    } catch (...) {
      ::_exit(kWrong);
    }
    ::_exit(refused(readOnly) && refused(dir.Path("new.fxt")) ? kAsExpected : kWrong);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoOrdinaryUser) GTEST_SKIP() << "cannot switch to an ordinary user";
  EXPECT_EQ(WEXITSTATUS(status), kAsExpected);
  EXPECT_EQ(ReadFile(writable), "new");
  EXPECT_EQ(ReadFile(readOnly), "precious");
  EXPECT_EQ(EntryCount(dir.Root()), 2u);
}

}  // namespace
}  // namespace tessary
