// Saving where people share files: a project folder of a group, a folder the saver may not add
// to, a disk that fills up, files with ACLs, extended attributes and hard links, and links that
// another user planted. Each situation is saved by both programs as real processes of real
// users the test makes: fxtconv encode -o, and the editor's save (SaveFxtFile, which File ▸ Save
// runs) in a child that has become that user. Needs root.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "FxtTestUtil.h"
#include "TempDir.h"
#include "TestUsers.h"
#include "fxt/file/FxtFile.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TUser;
using test::WriteFile;

enum class TProgram { Fxtconv, Editor };
constexpr TProgram kPrograms[] = {TProgram::Fxtconv, TProgram::Editor};

const char* ProgramName(TProgram program) {
  return program == TProgram::Fxtconv ? "fxtconv -o" : "the editor's Save";
}

// The lines of a text whose lines end in CR LF, as the editor holds them.
class TTextLines : public TFxtLineSource {
 public:
  explicit TTextLines(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find("\r\n", at);
      lines_.push_back(text.substr(at, end - at));
      at = end == std::string::npos ? text.size() : end + 2;
    }
  }
  std::size_t LineCount() const override { return lines_.size(); }
  std::string_view Line(std::size_t index) const override { return lines_[index]; }

 private:
  std::vector<std::string> lines_;
};

// Labelled lines up to about size bytes, each ended by CR LF.
std::string Text(std::size_t size, const std::string& word = "new") {
  std::string text;
  for (int i = 1; text.size() < size; ++i)
    text += "[" + std::to_string(1000 + i % 9000) + "]" + word + " " + std::to_string(i) + "\r\n";
  return text;
}

struct TSaved {
  int status = -1;      // 0: saved
  std::string message;  // fxtconv's standard error, or the editor's error message
};

std::size_t EntryCount(const std::string& dir) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

struct stat Stat(const std::string& name) {
  struct stat st {};
  EXPECT_EQ(::lstat(name.c_str(), &st), 0) << name;
  return st;
}

class SafeFileSharing : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!users_.Reason().empty()) GTEST_SKIP() << users_.Reason();
    ASSERT_EQ(::chmod(dir_.Root().c_str(), 0755), 0);
    // Where the new content of a file written in place may wait, as /tmp.
    fs::create_directory(Tmp());
    ASSERT_EQ(::chmod(Tmp().c_str(), 01777), 0);
    fs::create_directory(dir_.Path("inputs"));
    // The build folder may be out of the test users' reach (a clone in a 0700 folder): they run
    // a copy of fxtconv from the test's own folder.
    fs::create_directory(dir_.Path("bin"));
    fs::copy_file(FXTCONV_PATH, Fxtconv());
    ASSERT_EQ(::chmod(Fxtconv().c_str(), 0755), 0);
  }

  std::string Fxtconv() const { return dir_.Path("bin/fxtconv"); }

  std::string Tmp() const { return dir_.Path("tmp"); }

  // A folder made afresh with the owner, group and mode given.
  std::string Folder(const std::string& name, uid_t uid, gid_t gid, mode_t mode) {
    const std::string folder = dir_.Path(name);
    fs::remove_all(folder);
    fs::create_directory(folder);
    EXPECT_EQ(::chown(folder.c_str(), uid, gid), 0);
    EXPECT_EQ(::chmod(folder.c_str(), mode), 0);
    return folder;
  }
  // A folder of the project: root's, its group's to write in, set-group-ID as such folders are.
  std::string ProjectFolder(mode_t mode = 02770) {
    return Folder("project", 0, users_.ProjectGid(), mode);
  }

  static void MakeFile(const std::string& name, const std::string& bytes, uid_t uid, gid_t gid,
                       mode_t mode) {
    WriteFile(name, bytes);
    EXPECT_EQ(::chown(name.c_str(), uid, gid), 0);
    EXPECT_EQ(::chmod(name.c_str(), mode), 0);
  }

  // Saves text to target through program as user (nullptr: root). fxtconv reads the text from
  // a file, input when given.
  TSaved SaveAs(TProgram program, const TUser* user, const std::string& target,
                const std::string& text, const std::string& input = "") {
    std::string inputName = input;
    if (program == TProgram::Fxtconv && inputName.empty()) {
      inputName = dir_.Path("inputs/text.txt");
      WriteFile(inputName, text);
      ::chmod(inputName.c_str(), 0644);
    }
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (user != nullptr && !test::BecomeUser(*user)) ::_exit(126);
      ::setenv("TMPDIR", tmpdir_.empty() ? Tmp().c_str() : tmpdir_.c_str(), 1);
      if (program == TProgram::Fxtconv) {
        ::dup2(report[1], 2);
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        const std::string fxtconv = Fxtconv();
        ::execl(fxtconv.c_str(), fxtconv.c_str(), "encode", inputName.c_str(), "-o", target.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
      }
      try {
        SaveFxtFile(target, TTextLines(text));
        ::_exit(0);
      } catch (const std::exception& e) {
        (void)!::write(report[1], e.what(), std::strlen(e.what()));
        ::_exit(1);
      }
    }
    ::close(report[1]);
    TSaved saved;
    char buf[1024];
    for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;)
      saved.message.append(buf, static_cast<std::size_t>(n));
    ::close(report[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    saved.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (!saved.message.empty() && saved.message.back() == '\n') saved.message.pop_back();
    return saved;
  }

  // Whether user may open the file so.
  static bool MayOpen(const TUser& user, const std::string& name, int flags) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (!test::BecomeUser(user)) ::_exit(2);
      ::_exit(::open(name.c_str(), flags) >= 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  test::TTestUsers users_;
  test::TTempDir dir_;
  std::string tmpdir_;  // $TMPDIR for the saves, when not Tmp()
};

// A file of one member of a project, in the project's folder: whoever saves it, it stays its
// owner's and the project's, with its permissions, as a shell redirection would leave it.
TEST_F(SafeFileSharing, AFileInAProjectFolderKeepsItsOwnerWhoeverSavesIt) {
  const TUser& owner = users_.Owner();
  struct TCase {
    const char* what;
    const TUser* saver;
    mode_t folderMode;
    bool inPlace;
  };
  const TCase cases[] = {
      {"its owner", &owner, 02770, false},
      {"its owner, in a folder without the set-group-ID bit", &owner, 0770, false},
      {"another member of the group", &users_.Member(), 02770, true},
      {"another member, folder without the set-group-ID bit", &users_.Member(), 0770, true},
      {"root", nullptr, 02770, false},
  };
  const std::string text = Text(2000);
  for (TProgram program : kPrograms) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(ProgramName(program)) + ", saved by " + c.what);
      const std::string doc = ProjectFolder(c.folderMode) + "/doc.fxt";
      MakeFile(doc, test::Encode(Text(100, "old")), owner.uid, users_.ProjectGid(), 0660);
      const ino_t before = Stat(doc).st_ino;
      const TSaved saved = SaveAs(program, c.saver, doc, text);
      EXPECT_EQ(saved.status, 0) << saved.message;
      EXPECT_EQ(saved.message, "");
      const struct stat st = Stat(doc);
      EXPECT_EQ(st.st_uid, owner.uid);
      EXPECT_EQ(st.st_gid, users_.ProjectGid());
      EXPECT_EQ(st.st_mode & 07777, 0660u);
      EXPECT_EQ(st.st_ino == before, c.inPlace);
      EXPECT_TRUE(ReadFile(doc) == test::Encode(text));
      EXPECT_TRUE(MayOpen(owner, doc, O_RDWR)) << "the owner lost the file";
      EXPECT_TRUE(MayOpen(users_.Member(), doc, O_RDWR));
      EXPECT_FALSE(MayOpen(users_.Outsider(), doc, O_RDONLY));
      EXPECT_EQ(EntryCount(dir_.Path("project")), 1u);
      EXPECT_EQ(EntryCount(Tmp()), 0u);
    }
  }
}

// A folder that takes no new file (0555): the file is written in place, once its new content
// is complete. A refusal late in the text leaves it as it was, and fxtconv may read the very
// file it writes.
TEST_F(SafeFileSharing, AReadOnlyFolderIsWrittenInPlaceAllOrNothing) {
  const TUser& owner = users_.Owner();
  const std::string folder = Folder("locked", owner.uid, owner.gid, 0555);
  const std::string doc = folder + "/doc.fxt";
  const std::string old = test::Encode(Text(300 * 1024, "old"));
  // Past memory's share, the new content waits in $TMPDIR.
  for (std::size_t size : {std::size_t{5000}, std::size_t{3} << 20}) {
    for (TProgram program : kPrograms) {
      SCOPED_TRACE(std::string(ProgramName(program)) + ", " + std::to_string(size) + " bytes");
      MakeFile(doc, old, owner.uid, owner.gid, 0644);
      const ino_t before = Stat(doc).st_ino;
      const std::string text = Text(size);
      const TSaved saved = SaveAs(program, &owner, doc, text);
      EXPECT_EQ(saved.status, 0) << saved.message;
      EXPECT_TRUE(ReadFile(doc) == test::Encode(text));
      EXPECT_EQ(Stat(doc).st_ino, before);
      EXPECT_EQ(Stat(doc).st_mode & 07777, 0644u);
      EXPECT_EQ(EntryCount(folder), 1u);
      EXPECT_EQ(EntryCount(Tmp()), 0u);
    }
  }
  // A NUL byte 600 KB into the text: nothing of the old file changes.
  std::string late = Text(600 * 1024);
  late += std::string("[9999]late\0NUL\r\n", 16) + Text(600 * 1024);
  const std::string line = std::to_string(
      std::count(late.begin(), late.begin() + static_cast<long>(late.find('\0')), '\n') + 1);
  for (TProgram program : kPrograms) {
    SCOPED_TRACE(std::string(ProgramName(program)) + ", a late refusal");
    MakeFile(doc, old, owner.uid, owner.gid, 0644);
    const TSaved saved = SaveAs(program, &owner, doc, late);
    EXPECT_EQ(saved.status, 1);
    const std::string why =
        "line " + line + " holds a NUL byte, which would read back as a line break";
    EXPECT_EQ(saved.message, program == TProgram::Fxtconv
                                 ? "fxtconv: " + dir_.Path("inputs/text.txt") + ": " + why +
                                       "\nfxtconv: " + dir_.Path("inputs/text.txt") +
                                       ": not encoded; -f encodes it anyway"
                                 : "Cannot save file " + doc + ": " + why);
    EXPECT_TRUE(ReadFile(doc) == old);
    EXPECT_EQ(EntryCount(folder), 1u);
    EXPECT_EQ(EntryCount(Tmp()), 0u);
  }
  // Content past memory's share with nowhere to wait: refused in the programs' own words.
  tmpdir_ = Folder("closed", 0, 0, 0755);
  for (TProgram program : kPrograms) {
    SCOPED_TRACE(std::string(ProgramName(program)) + ", $TMPDIR closed too");
    MakeFile(doc, old, owner.uid, owner.gid, 0644);
    const TSaved saved = SaveAs(program, &owner, doc, Text(3 << 20));
    EXPECT_EQ(saved.status, 1);
    const std::string why = "its folder takes no new file, and its new content cannot wait in " +
                            tmpdir_ + " either (Permission denied)";
    EXPECT_EQ(saved.message, program == TProgram::Fxtconv ? "fxtconv: " + doc + ": " + why
                                                          : "Cannot save file " + doc + ": " + why);
    EXPECT_TRUE(ReadFile(doc) == old);
  }
  tmpdir_.clear();
  // The output is the input: read to its end before a byte of it changes.
  const std::string text = Text(2 << 20);
  MakeFile(doc, text, owner.uid, owner.gid, 0644);
  const TSaved saved = SaveAs(TProgram::Fxtconv, &owner, doc, "", doc);
  EXPECT_EQ(saved.status, 0) << saved.message;
  EXPECT_EQ(fs::file_size(doc), test::Encode(text).size());
  EXPECT_TRUE(ReadFile(doc) == test::Encode(text));
  EXPECT_EQ(EntryCount(Tmp()), 0u);
}

// A disk without room for the new content: refused before the old bytes change, which a write
// in place that stops at the full disk would not do.
TEST_F(SafeFileSharing, AFullDiskRefusesAnInPlaceSaveBeforeTheOldFileChanges) {
  // A small tmpfs in a mount namespace of this test's own, which its children share.
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr))
    GTEST_SKIP() << "no private mount namespace here";
  const TUser& owner = users_.Owner();
  const std::string folder = dir_.Path("small");
  fs::create_directory(folder);
  if (::mount("tessary-test", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "tmpfs cannot be mounted here";
  ASSERT_EQ(::chown(folder.c_str(), owner.uid, owner.gid), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  const std::string doc = folder + "/doc.fxt";
  const std::string old = test::Encode(Text(30 * 1024, "old"));
  for (TProgram program : kPrograms) {
    SCOPED_TRACE(ProgramName(program));
    MakeFile(doc, old, owner.uid, owner.gid, 0644);
    const TSaved saved = SaveAs(program, &owner, doc, Text(200 * 1024));
    EXPECT_EQ(saved.status, 1);
    EXPECT_EQ(saved.message, program == TProgram::Fxtconv
                                 ? "fxtconv: " + doc + ": No space left on device"
                                 : "Stream write error");
    EXPECT_TRUE(ReadFile(doc) == old);
    EXPECT_EQ(EntryCount(folder), 1u);
    EXPECT_EQ(EntryCount(Tmp()), 0u);
    // What fits goes through.
    const std::string fits = Text(10 * 1024);
    EXPECT_EQ(SaveAs(program, &owner, doc, fits).status, 0);
    EXPECT_TRUE(ReadFile(doc) == test::Encode(fits));
  }
  ::umount2(folder.c_str(), MNT_DETACH);
}

// fxtconv writing in place, ended by a signal at any moment: while it reads (the old file is
// untouched), or after its input has ended (the old file, or the whole new one). Its new
// content, waiting in $TMPDIR, goes with it.
TEST_F(SafeFileSharing, ASignalLeavesAnInPlaceFileOldOrWhollyNew) {
  const TUser& owner = users_.Owner();
  const std::string folder = Folder("locked", owner.uid, owner.gid, 0555);
  const std::string doc = folder + "/doc.fxt";
  const std::string old = test::Encode(Text(2 << 20, "old"));
  const std::string text = Text(24 << 20);
  const std::string encoded = test::Encode(text);
  int oldSeen = 0, newSeen = 0;
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    for (int delayMs : {-1, 0, 2, 5, 10, 20, 40, 80}) {
      SCOPED_TRACE(std::string(strsignal(sig)) + ", " +
                   (delayMs < 0 ? "while reading" : std::to_string(delayMs) + " ms after"));
      MakeFile(doc, old, owner.uid, owner.gid, 0644);
      int in[2];
      ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
      const pid_t pid = ::fork();
      if (pid == 0) {
        for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
        if (!test::BecomeUser(owner)) ::_exit(126);
        ::setenv("TMPDIR", Tmp().c_str(), 1);
        ::dup2(in[0], 0);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::execl(Fxtconv().c_str(), Fxtconv().c_str(), "encode", "-o", doc.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
      }
      ::close(in[0]);
      const std::size_t sent = delayMs < 0 ? text.size() / 2 : text.size();
      for (std::size_t at = 0; at < sent;) {
        const ssize_t n = ::write(in[1], text.data() + at, sent - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      if (delayMs >= 0) {
        ::close(in[1]);
        ::usleep(static_cast<useconds_t>(delayMs) * 1000);
      }
      ::kill(pid, sig);
      int status = 0;
      ::waitpid(pid, &status, 0);
      if (delayMs < 0) ::close(in[1]);
      const std::string now = ReadFile(doc);
      const bool isOld = now == old, isNew = now == encoded;
      EXPECT_TRUE(isOld || isNew) << "a file of " << now.size() << " bytes, neither";
      if (delayMs < 0) {
        EXPECT_TRUE(isOld) << "changed while its input was still coming";
      }
      if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), sig);
      }
      oldSeen += isOld;
      newSeen += isNew;
      EXPECT_EQ(EntryCount(folder), 1u);
      EXPECT_EQ(EntryCount(Tmp()), 0u);
    }
  }
  EXPECT_GT(oldSeen, 0);
  RecordProperty("left old", oldSeen);
  RecordProperty("left new", newSeen);
}

std::string Acl(const std::string& name) {
  return test::RunCommand({"getfacl", "-c", "-p", name}).out;
}

// After `setfacl -m u:OUTSIDER:rw` and `setfattr -n user.origin -v x`, a save leaves both: the
// user the ACL names may still write the file.
TEST_F(SafeFileSharing, AclsAndExtendedAttributesStayWithTheFile) {
  if (!test::HasTool("setfacl") || !test::HasTool("getfacl") || !test::HasTool("setfattr"))
    GTEST_SKIP() << "needs setfacl, getfacl and setfattr (Debian packages acl and attr)";
  const TUser& owner = users_.Owner();
  const TUser& outsider = users_.Outsider();
  struct TCase {
    const char* what;
    const TUser* saver;
    bool inPlace;
  };
  // The outsider may pass through the folder and write the file the ACL opens to them, but
  // add nothing to the folder.
  const TCase cases[] = {
      {"its owner", &owner, false},
      {"the user the ACL names", &outsider, true},
      {"root", nullptr, false},
  };
  const std::string text = Text(4000);
  for (TProgram program : kPrograms) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(ProgramName(program)) + ", saved by " + c.what);
      const std::string doc = ProjectFolder(02771) + "/doc.fxt";
      MakeFile(doc, test::Encode(Text(100, "old")), owner.uid, users_.ProjectGid(), 0660);
      ASSERT_EQ(test::RunCommand({"setfacl", "-m", "u:" + outsider.name + ":rw", doc}).status, 0);
      ASSERT_EQ(test::RunCommand({"setfattr", "-n", "user.origin", "-v", "x", doc}).status, 0);
      const std::string acl = Acl(doc);
      const ino_t before = Stat(doc).st_ino;
      const TSaved saved = SaveAs(program, c.saver, doc, text);
      EXPECT_EQ(saved.status, 0) << saved.message;
      EXPECT_TRUE(ReadFile(doc) == test::Encode(text));
      EXPECT_EQ(Stat(doc).st_ino == before, c.inPlace);
      EXPECT_EQ(Acl(doc), acl);
      EXPECT_EQ(test::RunCommand({"getfattr", "--only-values", "-n", "user.origin", doc}).out, "x");
      EXPECT_TRUE(MayOpen(outsider, doc, O_WRONLY)) << "the ACL's user can no longer write";
      EXPECT_EQ(Stat(doc).st_uid, owner.uid);
      EXPECT_EQ(EntryCount(dir_.Path("project")), 1u);
      EXPECT_EQ(EntryCount(Tmp()), 0u);
    }
  }
}

// A file with two names: a save through either gives both the new text.
TEST_F(SafeFileSharing, EveryNameOfAHardLinkedFileGetsTheNewText) {
  const TUser& owner = users_.Owner();
  const std::string text = Text(3000);
  for (TProgram program : kPrograms) {
    for (const TUser* saver : {&owner, &users_.Member(), static_cast<const TUser*>(nullptr)}) {
      SCOPED_TRACE(std::string(ProgramName(program)) + ", saved by " +
                   (saver ? saver->name : "root"));
      const std::string folder = ProjectFolder();
      const std::string doc = folder + "/doc.fxt";
      MakeFile(doc, test::Encode(Text(100, "old")), owner.uid, users_.ProjectGid(), 0660);
      fs::create_hard_link(doc, folder + "/other-name.fxt");
      const TSaved saved = SaveAs(program, saver, doc, text);
      EXPECT_EQ(saved.status, 0) << saved.message;
      EXPECT_TRUE(ReadFile(folder + "/other-name.fxt") == test::Encode(text));
      EXPECT_EQ(Stat(doc).st_nlink, 2u);
      EXPECT_EQ(EntryCount(folder), 2u);
    }
  }
}

// In a sticky, world-writable folder (/tmp), a link planted by another user leads nowhere:
// the save is refused, as a shell redirection there is refused, and the file it points to stays
// as it was. A link of the saver's own there is followed.
TEST_F(SafeFileSharing, ALinkPlantedInAStickyFolderIsNotFollowed) {
  const TUser& outsider = users_.Outsider();
  const std::string shared = Folder("public", 0, 0, 01777);
  const std::string victims = Folder("etc", 0, 0, 0755);
  const std::string victim = victims + "/victim";
  const std::string link = shared + "/out.txt";
  const auto plant = [&](const std::string& to, const TUser* by) {
    fs::remove(link);
    const int status = test::RunCommand({"ln", "-s", to, link}, [by] {
                         if (by != nullptr && !test::BecomeUser(*by)) ::_exit(126);
                       }).status;
    ASSERT_EQ(status, 0);
  };
  struct TCase {
    const char* what;
    const TUser* saver;
    bool dangling;
  };
  const TCase cases[] = {
      {"root, through a link to an existing file", nullptr, false},
      {"root, through a dangling link", nullptr, true},
      {"another user, through a link to a file all may write", &users_.Owner(), false},
  };
  const std::string text = Text(1000);
  for (TProgram program : kPrograms) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(ProgramName(program)) + ", saved by " + c.what);
      fs::remove(victim);
      if (!c.dangling) MakeFile(victim, "root's", 0, 0, 0666);
      plant(victim, &outsider);
      const TSaved saved = SaveAs(program, c.saver, link, text);
      EXPECT_EQ(saved.status, 1);
      EXPECT_EQ(saved.message, program == TProgram::Fxtconv
                                   ? "fxtconv: " + link + ": Permission denied"
                                   : "Cannot create file " + link);
      EXPECT_EQ(fs::exists(victim), !c.dangling);
      if (!c.dangling) {
        EXPECT_EQ(ReadFile(victim), "root's");
      }
      EXPECT_TRUE(fs::is_symlink(link));
      EXPECT_EQ(EntryCount(shared), 1u);
    }
    SCOPED_TRACE(std::string(ProgramName(program)) + ", root's own link");
    MakeFile(victim, "root's", 0, 0, 0644);
    plant(victim, nullptr);
    EXPECT_EQ(SaveAs(program, nullptr, link, text).status, 0);
    EXPECT_TRUE(ReadFile(victim) == test::Encode(text));
  }
  // The same through decode, as root writes a file's text to /tmp.
  fs::remove(victim);
  MakeFile(victim, "root's", 0, 0, 0644);
  plant(victim, &outsider);
  const std::string good = dir_.Path("inputs/good.fxt");
  WriteFile(good, test::Encode(text));
  const test::TCommandResult decoded = test::RunCommand({Fxtconv(), "decode", good, "-o", link});
  EXPECT_EQ(decoded.status, 1);
  EXPECT_EQ(ReadFile(victim), "root's");
}

}  // namespace
}  // namespace tessary
