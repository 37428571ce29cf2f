// The all-or-nothing writer: new and replaced files, kept permissions, symbolic links, and
// every way of failing leaving the old file intact and no temporary file behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
