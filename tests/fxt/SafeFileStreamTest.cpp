// The all-or-nothing writer: new and replaced files, kept permissions, symbolic links, and
// every way of failing leaving the old file intact and no temporary file behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "TempDir.h"
#include "TestUsers.h"
#include "fxt/io/SafeFileStream.h"
#include "fxt/io/SysCalls.h"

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

// The temporary name both systems' writers use: hidden beside the target, random, at most 255
// bytes, and cut only between characters, so that a long non-ASCII name still converts.
TEST(SafeFileStream, TemporaryNamesFitAndKeepWholeCharacters) {
  const std::string e = "\xC3\xA9";  // é, two bytes
  struct {
    std::string folder, base, stem;
  } cases[] = {
      {"/d/", "a.fxt", "a.fxt"},
      {"", "a.fxt", "a.fxt"},
      {"C:", "a.fxt", "a.fxt"},
      {"/d/", std::string(255, 'n'), std::string(241, 'n')},
      // 240 ASCII bytes then é: the cut at 241 would fall inside it.
      {"/d/", std::string(240, 'n') + e + "x.fxt", std::string(240, 'n')},
      {"/d/", std::string(239, 'n') + e + "x.fxt", std::string(239, 'n') + e},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder + c.base.substr(0, 20));
    const std::string name = TemporaryName(c.folder, c.base);
    ASSERT_EQ(name.size(), c.folder.size() + c.stem.size() + 14);
    EXPECT_EQ(name.substr(0, c.folder.size() + 1 + c.stem.size()), c.folder + "." + c.stem);
    const std::string tail = name.substr(name.size() - 13);
    EXPECT_EQ(tail[0], '.');
    EXPECT_EQ(tail.substr(9), ".tmp");
    for (char ch : tail.substr(1, 8)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch)));
    EXPECT_LE(name.size() - c.folder.size(), 255u);
  }
  EXPECT_NE(TemporaryName("/d/", "a"), TemporaryName("/d/", "a"));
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

// A tmpfs of the given size mounted at path for as long as this lives; Mounted() is false where
// the test may not mount one.
class TSmallTmpfs {
 public:
  TSmallTmpfs(std::string path, const char* size) : path_(std::move(path)) {
    fs::create_directory(path_);
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, size) == 0;
  }
  ~TSmallTmpfs() {
    if (mounted_) ::umount(path_.c_str());
  }
  TSmallTmpfs(const TSmallTmpfs&) = delete;
  TSmallTmpfs& operator=(const TSmallTmpfs&) = delete;
  bool Mounted() const { return mounted_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

TEST(SafeFileStream, AFullFileSystemLeavesTheOldFileIntact) {
  test::TTempDir dir;
  const TSmallTmpfs small(dir.Path("small"), "size=64k");
  if (!small.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";
  const std::string& mnt = small.Path();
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
// files already in it open as usual, and other folders ($TMPDIR) take new files.
struct TLockedFolder {
  static inline int error = EACCES;
  static inline std::string folder;  // empty: every folder
  static int Open(const char* path, int flags, mode_t mode) {
    if ((flags & O_CREAT) && std::string(path).rfind(folder, 0) == 0) {
      errno = error;
      return -1;
    }
    return ::open(path, flags, mode);
  }
};

// Sets an environment variable for the life of the object.
class TEnvironment {
 public:
  TEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~TEnvironment() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

ino_t Inode(const std::string& name) {
  struct stat st {};
  EXPECT_EQ(::stat(name.c_str(), &st), 0);
  return st.st_ino;
}

TEST(SafeFileStream, AWritableFileInALockedFolderIsWrittenInPlace) {
  test::TTempDir dir, tmp;
  const TEnvironment tmpdir("TMPDIR", tmp.Root());
  const std::string name = dir.Path("doc.fxt");
  TSysCalls calls = SysCalls();
  calls.open = &TLockedFolder::Open;
  TLockedFolder::folder = dir.Root() + "/";
  for (int error : {EACCES, EPERM}) {
    SCOPED_TRACE(error);
    TLockedFolder::error = error;
    WriteFile(name, "the old content, longer than the new");
    ::chmod(name.c_str(), 0640);
    const ino_t before = Inode(name);
    {
      TSysCallsOverride locked(calls);
      Save(name, "new content");
    }
    EXPECT_EQ(ReadFile(name), "new content");
    EXPECT_EQ(Inode(name), before) << "the same file, not a replacement";
    EXPECT_EQ(Mode(name), 0640u);
    EXPECT_EQ(EntryCount(dir.Root()), 1u);
    EXPECT_EQ(EntryCount(tmp.Root()), 0u);
  }
}

// Nothing of the old file changes until the new content is complete: a program that gives up
// (a refusal late in the text, an exception) leaves it as it was. New content that outgrows
// memory waits in $TMPDIR, privately, and is gone afterwards.
TEST(SafeFileStream, InPlaceTheOldFileChangesOnlyOnceTheNewContentIsComplete) {
  test::TTempDir dir, tmp;
  const TEnvironment tmpdir("TMPDIR", tmp.Root());
  const std::string name = dir.Path("doc.fxt");
  TSysCalls calls = SysCalls();
  calls.open = &TLockedFolder::Open;
  TLockedFolder::folder = dir.Root() + "/";
  TLockedFolder::error = EACCES;
  const std::string old = "0123456789";
  for (std::size_t size : {std::size_t{2}, std::size_t{3} << 20}) {
    SCOPED_TRACE(size);
    const std::string content(size, 'n');
    WriteFile(name, old);
    {
      TSysCallsOverride locked(calls);
      TSafeFileStream out(name);
      EXPECT_TRUE(out.InPlace());
      out.WriteBuffer(content.data(), static_cast<std::int64_t>(content.size()));
      EXPECT_EQ(ReadFile(name), old);
      if (size > (1u << 20)) {
        ASSERT_EQ(fs::path(out.TempPath()).parent_path(), fs::path(tmp.Root()));
        EXPECT_EQ(Mode(out.TempPath()), 0600u);
      } else {
        EXPECT_EQ(out.TempPath(), "") << "small content waits in memory";
      }
      out.Discard();
    }
    EXPECT_EQ(ReadFile(name), old);
    EXPECT_EQ(EntryCount(tmp.Root()), 0u);
    {
      TSysCallsOverride locked(calls);
      Save(name, content);
    }
    EXPECT_EQ(ReadFile(name), content);
    EXPECT_EQ(EntryCount(dir.Root()), 1u);
    EXPECT_EQ(EntryCount(tmp.Root()), 0u);
  }
}

// When the new content has nowhere to wait, or the disk has no room for it, the save is
// refused before a byte of the old file changes.
TEST(SafeFileStream, InPlaceNoRoomIsARefusalThatLeavesTheOldFileAsItWas) {
  test::TTempDir dir, tmp;
  TSysCalls calls = SysCalls();
  calls.open = &TLockedFolder::Open;
  TLockedFolder::error = EACCES;
  const std::string big(3 << 20, 'n');
  {
    // $TMPDIR refuses too: the content outgrows memory and has nowhere to go.
    const TEnvironment tmpdir("TMPDIR", tmp.Root());
    const std::string name = dir.Path("doc.fxt");
    WriteFile(name, "old");
    TLockedFolder::folder = "";
    try {
      TSysCallsOverride locked(calls);
      Save(name, big);
      ADD_FAILURE() << "saved";
    } catch (const ESaveError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot save file " + name +
                                           ": its folder takes no new file, and its new content "
                                           "cannot wait in " +
                                           tmp.Root() + " either (Permission denied)");
      EXPECT_EQ(e.KeptAt(), "");
    }
    EXPECT_EQ(ReadFile(name), "old");
  }
  // A disk that cannot hold the new content: its room is asked for before the old bytes go.
  const TSmallTmpfs small(dir.Path("small"), "size=256k");
  if (!small.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";
  const std::string& mnt = small.Path();
  const TEnvironment tmpdir("TMPDIR", tmp.Root());
  const std::string name = mnt + "/doc.fxt";
  const std::string old(100 * 1024, 'o');
  WriteFile(name, old);
  TLockedFolder::folder = mnt + "/";
  try {
    TSysCallsOverride locked(calls);
    Save(name, big);
    FAIL() << "saved";
  } catch (const EWriteError& e) {
    EXPECT_EQ(errno, ENOSPC);
  }
  EXPECT_EQ(ReadFile(name), old);
  EXPECT_EQ(EntryCount(mnt), 1u);
  EXPECT_EQ(EntryCount(tmp.Root()), 0u);
}

// Fails one write with EIO once this many more bytes have been written, then lets every
// write through again.
struct TFailOnce {
  static inline std::int64_t after = -1;
  static ssize_t Write(int fd, const void* buffer, size_t count) {
    if (after >= 0 && static_cast<std::int64_t>(count) > after) {
      if (after == 0) {
        after = -1;
        errno = EIO;
        return -1;
      }
      count = static_cast<size_t>(after);
    }
    const ssize_t n = ::write(fd, buffer, count);
    if (after > 0 && n > 0) after -= n;
    return n;
  }
};

// A disk that fails while the old bytes are being overwritten: the message says so and names
// a file that holds the complete new content, wherever it waited.
TEST(SafeFileStream, InPlaceAFailureMidwaySaysWhereTheNewContentIsKept) {
  test::TTempDir dir, tmp;
  const TEnvironment tmpdir("TMPDIR", tmp.Root());
  TSysCalls locked = SysCalls();
  locked.open = &TLockedFolder::Open;
  TLockedFolder::folder = dir.Root() + "/";
  TLockedFolder::error = EACCES;
  struct TCase {
    const char* what;
    std::size_t size;
    bool hardLink;  // written in place for its other name; the content waits beside it
    std::string keptIn;
  };
  const TCase cases[] = {
      {"in memory", 200 * 1024, false, tmp.Root()},
      {"in $TMPDIR", 3 << 20, false, tmp.Root()},
      {"beside the file", 200 * 1024, true, dir.Root()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = dir.Path("doc.fxt");
    fs::remove(dir.Path("other-name"));
    WriteFile(name, std::string(c.size / 2, 'o'));
    if (c.hardLink) fs::create_hard_link(name, dir.Path("other-name"));
    std::string content;
    for (std::size_t i = 0; content.size() < c.size; ++i) content += std::to_string(i) + ",";
    std::optional<TSysCallsOverride> folderLocked;
    if (!c.hardLink) folderLocked.emplace(locked);
    TSafeFileStream out(name);
    ASSERT_TRUE(out.InPlace());
    out.WriteBuffer(content.data(), static_cast<std::int64_t>(content.size()));
    TSysCalls failing = SysCalls();
    failing.write = &TFailOnce::Write;
    TFailOnce::after = 64 * 1024;
    try {
      TSysCallsOverride midway(failing);
      out.Commit();
      ADD_FAILURE() << "saved";
    } catch (const ESaveError& e) {
      ASSERT_EQ(fs::path(e.KeptAt()).parent_path(), fs::path(c.keptIn));
      EXPECT_EQ(std::string(e.what()), "Cannot save file " + name +
                                           ": writing it in place failed midway (Input/output "
                                           "error); its complete new content is kept in " +
                                           e.KeptAt());
      EXPECT_EQ(ReadFile(e.KeptAt()), content);
      EXPECT_EQ(Mode(e.KeptAt()), 0600u);
      fs::remove(e.KeptAt());
    }
    EXPECT_EQ(EntryCount(tmp.Root()), 0u);
    EXPECT_EQ(EntryCount(dir.Root()), c.hardLink ? 2u : 1u);
  }
}

// Sends a signal to its own process at the first write while in force.
struct TSignalling {
  static inline int sig = 0;
  static ssize_t Write(int fd, const void* buffer, size_t count) {
    if (sig != 0) ::kill(::getpid(), std::exchange(sig, 0));
    return ::write(fd, buffer, count);
  }
};

// A signal that would end the process while the old bytes are being overwritten waits until
// the file is whole, then ends it; sent to the process, it may land in any thread, which must
// not end it early either.
TEST(SafeFileStream, InPlaceASignalWaitsUntilTheFileIsWhole) {
  struct TCase {
    int sig;
    bool otherThread;
  };
  for (const TCase c :
       {TCase{SIGTERM, false}, TCase{SIGHUP, false}, TCase{SIGTERM, true}, TCase{SIGINT, true}}) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.otherThread ? ", another thread" : ""));
    test::TTempDir dir, tmp;
    const std::string name = dir.Path("doc.fxt");
    WriteFile(name, std::string(300 * 1024, 'o'));
    const std::string content(3 << 20, 'n');
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      ::signal(c.sig, SIG_DFL);
      ::setenv("TMPDIR", tmp.Root().c_str(), 1);
      // A thread with every signal open to it, where a process-directed one lands.
      if (c.otherThread) {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
        std::thread([] {
          sigset_t none;
          sigemptyset(&none);
          ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
          for (;;) ::pause();
        }).detach();
      }
      TSysCalls calls = SysCalls();
      calls.open = &TLockedFolder::Open;
      TLockedFolder::folder = dir.Root() + "/";
      TSysCallsOverride locked(calls);
      TSafeFileStream out(name);
      out.WriteBuffer(content.data(), static_cast<std::int64_t>(content.size()));
      TSysCalls signalling = SysCalls();
      signalling.write = &TSignalling::Write;
      TSignalling::sig = c.sig;
      TSysCallsOverride atTheFirstWrite(signalling);
      try {
        out.Commit();
      } catch (...) {
        ::_exit(3);
      }
      // The signal sent on at the end goes to the thread that has it open, which a busy machine
      // may run only later: time for it to arrive before it counts as lost.
      for (int i = 0; i < 1000; ++i) ::usleep(10'000);
      ::_exit(4);  // the signal was lost
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.sig);
    EXPECT_TRUE(ReadFile(name) == content) << "the file is not the new content";
    EXPECT_EQ(EntryCount(dir.Root()), 1u);
    EXPECT_EQ(EntryCount(tmp.Root()), 0u);
  }
}

TEST(SafeFileStream, ALockedFolderStillRefusesWhatCannotBeWrittenInPlace) {
  test::TTempDir dir;
  TSysCalls calls = SysCalls();
  calls.open = &TLockedFolder::Open;
  TLockedFolder::folder = "";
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

// A save that a signal ends leaves no temporary file behind and the process still ends by that
// signal. Making the stream is enough (the editor's saves do nothing more); signals the
// process ignores or handles itself stay its own.
TEST(SafeFileStream, ASignalThatEndsTheProcessRemovesTheTemporaryFile) {
  enum class TBefore { Default, Ignored, Handled };
  struct TCase {
    int sig;
    TBefore before;
  };
  std::vector<TCase> cases;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGALRM, SIGXFSZ, SIGABRT,
                  SIGRTMIN, SIGRTMAX})
    cases.push_back({sig, TBefore::Default});
  cases.push_back({SIGTERM, TBefore::Ignored});
  cases.push_back({SIGUSR2, TBefore::Handled});
  static volatile sig_atomic_t handled = 0;
  enum { kSurvived = 5, kWrongCount, kNotHandled };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.before == TBefore::Ignored   ? " ignored"
                                                  : c.before == TBefore::Handled ? " handled"
                                                                                 : ""));
    test::TTempDir dir;
    WriteFile(dir.Path("doc.fxt"), "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      // Whatever this test process had, as if the child were a program of its own.
      ::signal(c.sig, SIG_DFL);
      if (c.before == TBefore::Ignored) ::signal(c.sig, SIG_IGN);
      if (c.before == TBefore::Handled) ::signal(c.sig, [](int) { handled = 1; });
      TSafeFileStream other(dir.Path("other.fxt"));
      TSafeFileStream out(dir.Path("doc.fxt"));
      out.WriteBuffer("partial", 7);
      if (EntryCount(dir.Root()) != 3) ::_exit(kWrongCount);  // doc.fxt and two temporaries
      ::kill(::getpid(), c.sig);
      if (c.before == TBefore::Handled && handled == 0) ::_exit(kNotHandled);
      out.Discard();
      other.Discard();
      ::_exit(kSurvived);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (c.before == TBefore::Default) {
      ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
      EXPECT_EQ(WTERMSIG(status), c.sig);
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << "killed by " << strsignal(WTERMSIG(status));
      EXPECT_EQ(WEXITSTATUS(status), kSurvived);
    }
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

namespace tessary {
namespace {

// Looks at the temporary file from inside the writer: its mode when open() made it and while
// the content goes in.
struct TWatchedTemp {
  static inline mode_t atCreation = 0;
  static inline mode_t whileWriting = 0;
  static mode_t ModeOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_mode & 07777 : 07777;
  }
  static int Open(const char* path, int flags, mode_t mode) {
    const int fd = ::open(path, flags, mode);
    if (fd >= 0 && (flags & O_CREAT)) atCreation = ModeOf(fd);
    return fd;
  }
  static ssize_t Write(int fd, const void* buffer, size_t count) {
    whileWriting |= ModeOf(fd);
    return ::write(fd, buffer, count);
  }
};

// Another user watching the folder (inotify) must not be able to open the new content of a file
// they may not read: until it replaces the target the temporary file is its owner's alone, even
// where the umask would let everyone read a new file. Then it takes the mode it is due.
TEST(SafeFileStream, TheTemporaryFileIsPrivateUntilItReplacesTheTarget) {
  struct TUmask {
    mode_t saved = ::umask(0);
    ~TUmask() { ::umask(saved); }
  } openUmask;
  struct TCase {
    const char* what;
    int existingMode;  // -1: no file yet
    mode_t expected;
  };
  for (const TCase& c : {TCase{"new file", -1, 0666}, TCase{"secret file", 0600, 0600},
                         TCase{"readable file", 0644, 0644}, TCase{"group file", 0660, 0660}}) {
    SCOPED_TRACE(c.what);
    test::TTempDir dir;
    const std::string name = dir.Path("doc.fxt");
    if (c.existingMode >= 0) {
      WriteFile(name, "old");
      ASSERT_EQ(::chmod(name.c_str(), static_cast<mode_t>(c.existingMode)), 0);
    }
    TWatchedTemp::atCreation = TWatchedTemp::whileWriting = 0;
    TSysCalls calls = SysCalls();
    calls.open = &TWatchedTemp::Open;
    calls.write = &TWatchedTemp::Write;
    {
      TSysCallsOverride watched(calls);
      Save(name, "new content");
    }
    EXPECT_EQ(TWatchedTemp::atCreation, 0600u);
    EXPECT_EQ(TWatchedTemp::whileWriting, 0600u);
    EXPECT_EQ(Mode(name), c.expected);
    EXPECT_EQ(ReadFile(name), "new content");
  }
}

struct TPlanting {
  static inline std::string victim;
  static inline std::vector<std::string> planted;
  static int Open(const char* path, int flags, mode_t mode) {
    if ((flags & O_CREAT) && planted.size() < 2) {
      // First a link to a file of someone else's, then a file of its own.
      if (planted.empty()) {
        fs::create_symlink(victim, path);
      } else {
        WriteFile(path, "someone's");
      }
      planted.push_back(path);
    }
    return ::open(path, flags, mode);
  }
};

// A file or a link that someone put under the temporary file's name beforehand is neither
// written nor followed: the writer picks another name and leaves it alone.
TEST(SafeFileStream, ANamePlantedWhereTheTemporaryFileGoesIsNotUsed) {
  test::TTempDir dir;
  TPlanting::victim = dir.Path("victim");
  TPlanting::planted.clear();
  WriteFile(TPlanting::victim, "victim");
  const std::string name = dir.Path("doc.fxt");
  TSysCalls calls = SysCalls();
  calls.open = &TPlanting::Open;
  {
    TSysCallsOverride planting(calls);
    Save(name, "saved");
  }
  ASSERT_EQ(TPlanting::planted.size(), 2u);
  EXPECT_EQ(ReadFile(name), "saved");
  EXPECT_EQ(ReadFile(TPlanting::victim), "victim");
  EXPECT_TRUE(fs::is_symlink(TPlanting::planted[0]));
  EXPECT_EQ(ReadFile(TPlanting::planted[1]), "someone's");
  EXPECT_EQ(EntryCount(dir.Root()), 4u);
}

// A FIFO nobody reads, a socket, a device, or a link to one of them: refused at once with the
// create error, nothing written to them and nothing left beside them. A child process runs the
// saves under an alarm, so that a save that waits for a reader fails the test instead of
// hanging it.
TEST(SafeFileStream, FifosSocketsAndDevicesAreRefusedWithoutWaiting) {
  test::TTempDir dir;
  const std::string fifo = dir.Path("fifo.fxt");
  const std::string readFifo = dir.Path("read-fifo.fxt");
  const std::string socket = dir.Path("socket.fxt");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(readFifo.c_str(), 0644), 0);
  const int reader = ::open(readFifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink("fifo.fxt", dir.Path("link-to-fifo.fxt"));
  const std::vector<std::string> names = {fifo, readFifo, socket, dir.Path("link-to-fifo.fxt"),
                                          "/dev/null"};
  const std::size_t entries = EntryCount(dir.Root());

  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    ::alarm(10);
    std::string failures;
    for (const std::string& name : names) {
      try {
        TSafeFileStream out(name);
        out.WriteBuffer("content", 7);
        out.Commit();
        failures += name + ": saved\n";
      } catch (const EFCreateError& e) {
        if (std::string(e.what()) != "Cannot create file " + name)
          failures += name + ": " + e.what() + "\n";
      } catch (const std::exception& e) {
        failures += name + ": " + e.what() + "\n";
      }
    }
    (void)!::write(report[1], failures.data(), failures.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string failures;
  char buf[512];
  for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;)
    failures.append(buf, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the save waited until killed by "
                                 << strsignal(WTERMSIG(status));
  EXPECT_EQ(failures, "");
  EXPECT_LE(::read(reader, buf, sizeof buf), 0) << "bytes reached the FIFO";
  ::close(reader);
  ::close(listener);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_fifo(readFifo));
  EXPECT_TRUE(fs::is_socket(socket));
  EXPECT_TRUE(fs::is_symlink(dir.Path("link-to-fifo.fxt")));
  EXPECT_EQ(EntryCount(dir.Root()), entries);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A command-line tool's -o may name a device or a FIFO another program reads: written straight
// through, with the device's own failures reported.
TEST(SafeFileStream, WriteThroughTakesDevicesAndFifosAsTheyAre) {
  const auto save = [](const std::string& name, const std::string& bytes) {
    TSafeFileStream out(name, TSpecialTarget::WriteThrough);
    out.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    out.Commit();
  };
  save("/dev/null", "discarded");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_THROW(save("/dev/full", "no room"), EWriteError);

  test::TTempDir dir;
  const std::string fifo = dir.Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  save(fifo, "through the pipe");
  char buf[64];
  const ssize_t n = ::read(reader, buf, sizeof buf);
  ::close(reader);
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(std::max<ssize_t>(n, 0))),
            "through the pipe");
  EXPECT_EQ(EntryCount(dir.Root()), 1u);
  // A regular file is still replaced whole.
  save(dir.Path("doc.fxt"), "whole");
  EXPECT_EQ(ReadFile(dir.Path("doc.fxt")), "whole");
}

}  // namespace
}  // namespace tessary

namespace tessary {
namespace {

// ---- What a replacement keeps of the old file ------------------------------------------------

std::optional<std::string> Attribute(const std::string& name, const char* attribute) {
  char value[256];
  const ssize_t n = ::lgetxattr(name.c_str(), attribute, value, sizeof value);
  if (n < 0) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(n));
}

// getfacl's report, without the file's name.
std::string Acl(const std::string& name) {
  return test::RunCommand({"getfacl", "-c", "-p", name}).out;
}

// Runs body in a child process as the user uid (and group gid, no other groups), and returns
// its exit status; 77 when the user cannot be taken on.
int AsUser(uid_t uid, gid_t gid, const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(77);
    int status = 1;
    try {
      status = body();
    } catch (...) {
      status = 2;
    }
    ::_exit(status);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;
constexpr uid_t kDaemon = 1;

// A rename would give the name a new file and leave the other names with the old text.
TEST(SafeFileStream, AHardLinkedFileIsWrittenInPlaceSoEveryNameGetsTheNewText) {
  test::TTempDir dir;
  const std::string name = dir.Path("doc.fxt");
  WriteFile(name, "old text");
  fs::create_hard_link(name, dir.Path("other.fxt"));
  const ino_t before = Inode(name);
  {
    TSafeFileStream out(name);
    EXPECT_TRUE(out.InPlace());
    out.WriteBuffer("new", 3);
    out.Commit();
  }
  EXPECT_EQ(ReadFile(name), "new");
  EXPECT_EQ(ReadFile(dir.Path("other.fxt")), "new");
  EXPECT_EQ(Inode(name), before);
  EXPECT_EQ(fs::hard_link_count(name), 2u);
  EXPECT_EQ(EntryCount(dir.Root()), 2u);
}

// The extended attributes and the access ACL go with the content: after one save the users the
// ACL names may still write, and an attribute set by hand is still there. An ACL the folder
// would give a new file, which the old one did not have, is not added.
TEST(SafeFileStream, TheReplacementCarriesTheOldFilesAttributesAndAcl) {
  test::TTempDir dir;
  const std::string name = dir.Path("doc.fxt");
  WriteFile(name, "old");
  ::chmod(name.c_str(), 0640);
  if (::lsetxattr(name.c_str(), "user.origin", "x", 1, 0) != 0)
    GTEST_SKIP() << "no user extended attributes on " << dir.Root();
  const bool acls = test::HasTool("setfacl");
  if (acls) {
    ASSERT_EQ(test::RunCommand({"setfacl", "-m", "u:nobody:rw,g:daemon:r", name}).status, 0);
  }
  const std::string aclBefore = acls ? Acl(name) : "";
  // With an ACL, the group bits show its mask.
  const mode_t modeBefore = Mode(name);
  const ino_t before = Inode(name);
  {
    TSafeFileStream out(name);
    EXPECT_FALSE(out.InPlace());
    out.WriteBuffer("new", 3);
    out.Commit();
  }
  EXPECT_EQ(ReadFile(name), "new");
  EXPECT_NE(Inode(name), before) << "replaced by a rename";
  EXPECT_EQ(Attribute(name, "user.origin"), "x");
  EXPECT_EQ(Mode(name), modeBefore);
  if (!acls) GTEST_SKIP() << "no setfacl here (Debian package acl)";
  EXPECT_EQ(Acl(name), aclBefore);
  EXPECT_NE(aclBefore.find("user:nobody:rw-"), std::string::npos) << aclBefore;

  // A folder whose default ACL a new file inherits, and a file from before it.
  const std::string plain = dir.Path("plain.fxt");
  WriteFile(plain, "old");
  ::chmod(plain.c_str(), 0644);
  ASSERT_EQ(test::RunCommand({"setfacl", "-d", "-m", "u:nobody:rwx", dir.Root()}).status, 0);
  Save(plain, "new");
  EXPECT_FALSE(Attribute(plain, "system.posix_acl_access").has_value()) << Acl(plain);
  EXPECT_EQ(Mode(plain), 0644u);
}

// Root can give the new file any owner, so it replaces a file of another user's by renaming;
// an ordinary user cannot, and writes the file in place, which keeps its owner and group.
TEST(SafeFileStream, AFileIsReplacedByRenameOnlyWhereItsOwnerAndGroupCanBeKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "files of other users need root to set up";
  test::TTempDir dir;
  ASSERT_EQ(::chmod(dir.Root().c_str(), 0777), 0);
  struct TCase {
    const char* what;
    uid_t owner, saver;
    gid_t group;
    mode_t mode;
    bool inPlace;
  };
  const TCase cases[] = {
      {"root saves a file of nobody's", kNobody, 0, kNoGroup, 0640, false},
      {"root saves a set-group-ID file", kNobody, 0, kNoGroup, 02750, false},
      {"nobody saves a file of daemon's", kDaemon, kNobody, kNoGroup, 0666, true},
      {"nobody saves its file of a group it is not in", kNobody, kNobody, 0, 0660, true},
      {"nobody saves its own file", kNobody, kNobody, kNoGroup, 0604, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = dir.Path("doc.fxt");
    WriteFile(name, "old");
    ASSERT_EQ(::chown(name.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(name.c_str(), c.mode), 0);
    const ino_t before = Inode(name);
    const auto save = [&] {
      TSafeFileStream out(name);
      const bool inPlace = out.InPlace();
      out.WriteBuffer("new", 3);
      out.Commit();
      return inPlace == c.inPlace ? 0 : 10;
    };
    EXPECT_EQ(c.saver == 0 ? save() : AsUser(c.saver, kNoGroup, save), 0);
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.owner);
    EXPECT_EQ(st.st_gid, c.group);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(st.st_ino == before, c.inPlace);
    EXPECT_EQ(ReadFile(name), "new");
    EXPECT_EQ(EntryCount(dir.Root()), 1u);
  }
}

// An attribute the saver may not read cannot be copied; the file is then written in place,
// which keeps it.
TEST(SafeFileStream, AttributesThatCannotBeCopiedMeanWritingInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to set the file up for another user";
  test::TTempDir dir;
  ASSERT_EQ(::chmod(dir.Root().c_str(), 0777), 0);
  const std::string name = dir.Path("doc.fxt");
  WriteFile(name, "old");
  if (::lsetxattr(name.c_str(), "user.origin", "x", 1, 0) != 0)
    GTEST_SKIP() << "no user extended attributes on " << dir.Root();
  // Write-only to its owner: reading a user attribute needs read permission.
  ASSERT_EQ(::chown(name.c_str(), kNobody, kNoGroup), 0);
  ASSERT_EQ(::chmod(name.c_str(), 0200), 0);
  const ino_t before = Inode(name);
  EXPECT_EQ(AsUser(kNobody, kNoGroup,
                   [&] {
                     Save(name, "new");
                     return 0;
                   }),
            0);
  EXPECT_EQ(Inode(name), before);
  EXPECT_EQ(ReadFile(name), "new");
  EXPECT_EQ(Attribute(name, "user.origin"), "x");
  EXPECT_EQ(Mode(name), 0200u);
  EXPECT_EQ(EntryCount(dir.Root()), 1u);
}

// In a sticky, world-writable folder such as /tmp, a link is followed only when it belongs to
// the saver or to the folder's owner: another user's link to a file of root's must not make
// root's save replace that file. Elsewhere links are followed as before.
TEST(SafeFileStream, ALinkInAStickyFolderIsFollowedOnlyWhereTheKernelWould) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of other users need root to set up";
  test::TTempDir dir;
  const std::string victim = dir.Path("victim");
  struct TCase {
    const char* what;
    mode_t folderMode;
    uid_t folderOwner, linkOwner;
    bool dangling;
    bool followed;
  };
  const TCase cases[] = {
      {"another user's link in a sticky folder", 01777, 0, kNobody, false, false},
      {"another user's dangling link there", 01777, 0, kNobody, true, false},
      {"our own link there", 01777, kNobody, 0, false, true},
      {"the folder owner's link there", 01777, kNobody, kNobody, false, true},
      {"another user's link in a folder without the sticky bit", 0777, 0, kNobody, false, true},
      {"another user's link in a sticky folder others cannot write", 01755, 0, kNobody, false,
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(victim, "root's");
    fs::remove(victim);
    if (!c.dangling) WriteFile(victim, "root's");
    const std::string folder = dir.Path("shared");
    fs::remove_all(folder);
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, kNoGroup), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    const std::string link = folder + "/out.txt";
    fs::create_symlink(victim, link);
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, kNoGroup), 0);
    if (c.followed) {
      Save(link, "saved");
      EXPECT_EQ(ReadFile(victim), "saved");
    } else {
      try {
        Save(link, "saved");
        ADD_FAILURE() << "followed";
      } catch (const EFCreateError& e) {
        EXPECT_EQ(errno, EACCES);
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + link);
      }
      EXPECT_EQ(fs::exists(victim), !c.dangling);
      if (!c.dangling) {
        EXPECT_EQ(ReadFile(victim), "root's");
      }
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(EntryCount(folder), 1u);
  }
}

}  // namespace
}  // namespace tessary
