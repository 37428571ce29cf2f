// New, Open, Save, Save As and dropped files, driven through the window's menu items, toolbar
// buttons, keys and drops, with the file dialogs answered by a script.
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <csignal>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "../fxt/TestUsers.h"
#include "WindowFixture.h"
#include "app/FileDialogs.h"
#include "fxt/io/SysCalls.h"

namespace tessary::app::testing {
namespace {

// How a command is given: its menu item, its toolbar button or its key.
enum class Via { MenuItem, ToolbarButton, Key };

const char* ViaName(Via via) {
  switch (via) {
    case Via::MenuItem:
      return "menu item";
    case Via::ToolbarButton:
      return "toolbar button";
    case Via::Key:
      return "key";
  }
  return "";
}

// Restores the working directory however the test ends.
class CurrentDirScope {
 public:
  explicit CurrentDirScope(const QString& dir) : previous_(QDir::currentPath()) {
    QDir::setCurrent(dir);
  }
  ~CurrentDirScope() { QDir::setCurrent(previous_); }

 private:
  QString previous_;
};

std::string ReadRaw(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
  return file.readAll().toStdString();
}

// What a reader gets back from an FXT file: the text with its entries separated by LF.
std::string DecodeFile(const QString& path) {
  TFileStream file(QFile::encodeName(path).toStdString(), TFileStream::Mode::fmOpenRead);
  std::unique_ptr<TMemoryStream> text = ConvertFromFxt(file);
  return std::string(text->Memory(), std::size_t(text->Size()));
}

std::string Trailer() {
  return std::string(FxtTrailer.begin(), FxtTrailer.end());
}

// Everything in a folder, hidden files included, so a leftover temporary file shows.
QStringList Entries(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDir::Name);
}

// What a failed or cancelled command must leave as it was.
struct TSnapshot {
  std::string lines;
  QString name;
  bool modified;
  bool canUndo;
  friend bool operator==(const TSnapshot&, const TSnapshot&) = default;
};

void PrintTo(const TSnapshot& s, std::ostream* os) {
  *os << "{" << s.lines << ", " << s.name.toStdString() << ", modified " << s.modified << ", undo "
      << s.canUndo << "}";
}

class FileCommandsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The fixture puts back the hooks it found when the test ends.
    TOpenDialog::SetHook([this](const QString& offered) {
      return Answer(openOffered_, openAnswers_, offered, "open");
    });
    TSaveDialog::SetHook([this](const QString& offered) {
      return Answer(saveOffered_, saveAnswers_, offered, "save");
    });
  }

  static std::optional<QString> Answer(std::vector<QString>& offered,
                                       std::deque<std::optional<QString>>& answers,
                                       const QString& name, const char* which) {
    offered.push_back(name);
    if (answers.empty()) {
      ADD_FAILURE() << "the " << which << " dialog ran unexpectedly";
      return std::nullopt;
    }
    std::optional<QString> answer = answers.front();
    answers.pop_front();
    return answer;
  }

  void Fire(Via via, QAction* item, QToolButton* button, int key, Qt::KeyboardModifiers mods) {
    switch (via) {
      case Via::MenuItem:
        item->trigger();
        break;
      case Via::ToolbarButton:
        QTest::mouseClick(button, Qt::LeftButton);
        break;
      case Via::Key:
        Key(key, mods);
        break;
    }
  }
  void Save(Via via) {
    Fire(via, window_->FileSaveItem, window_->savebutton, Qt::Key_S, Qt::ControlModifier);
  }
  void Open(Via via) {
    Fire(via, window_->FileOpenItem, window_->openbutton, Qt::Key_O, Qt::ControlModifier);
  }
  void New(Via via) { Fire(via, window_->FileNewItem, nullptr, Qt::Key_N, Qt::ControlModifier); }
  void SaveAs() { window_->FileSaveAsItem->trigger(); }

  // A document with undo history and the modified flag set, as after some editing.
  void EditDocument(const std::string& text) {
    Model().SetText(text);
    Model().SetCaretXY({1, 1});
    Model().ExecuteCommand(editor::ecLineEnd);
    Model().ExecuteCommand(editor::ecChar, '!');
    ASSERT_TRUE(Model().Document().Modified());
  }

  TSnapshot Snapshot() {
    return {Lines(), CurrentFileName, Model().Document().Modified(), Model().Document().CanUndo()};
  }

  std::vector<QString> openOffered_, saveOffered_;
  std::deque<std::optional<QString>> openAnswers_, saveAnswers_;
};

// ---- Save and Save As -----------------------------------------------------------------------

TEST_F(FileCommandsTest, FirstSaveAsksOnceAddsTheExtensionAndLaterSavesWriteInPlace) {
  for (Via via : {Via::MenuItem, Via::ToolbarButton, Via::Key}) {
    SCOPED_TRACE(ViaName(via));
    QTemporaryDir folder;
    saveOffered_.clear();
    ShowWindow();
    EditDocument("[0001]one\r\n[0002]two\r\n");

    const QString typed = folder.filePath("notes");
    const QString written = typed + ".fxt";
    saveAnswers_ = {typed};
    Save(via);
    EXPECT_EQ(saveOffered_, std::vector<QString>{""});
    EXPECT_EQ(CurrentFileName, written);
    EXPECT_FALSE(Model().Document().Modified());
    EXPECT_EQ(DecodeFile(written), "[0001]one!\n[0002]two\n");
    EXPECT_EQ(Entries(folder.path()), QStringList{"notes.fxt"});

    // Named now: the next Save writes the same file without asking.
    Model().ExecuteCommand(editor::ecChar, '?');
    Save(via);
    EXPECT_EQ(saveOffered_.size(), 1u);
    EXPECT_EQ(DecodeFile(written), "[0001]one!?\n[0002]two\n");
    EXPECT_FALSE(Model().Document().Modified());

    // Save As starts from the name as it was typed, before the extension was added.
    saveAnswers_ = {std::nullopt};
    SaveAs();
    ASSERT_EQ(saveOffered_.size(), 2u);
    EXPECT_EQ(saveOffered_[1], typed);
    EXPECT_EQ(CurrentFileName, written);
    EXPECT_TRUE(boxes_.empty());
  }
}

TEST_F(FileCommandsTest, SaveAsAppliesTheExtensionRuleToTheTypedNameOnly) {
  ASSERT_TRUE(QDir(dir_.path()).mkdir("texts.old"));
  struct Case {
    QString typed;
    QString written;
  };
  const Case cases[] = {
      {"main", "main.fxt"},
      {"main.txt", "main.fxt"},
      {"main.fxt", "main.fxt"},
      {"MAIN.FXT", "MAIN.fxt"},
      {"main.old.txt", "main.old.fxt"},
      {"main.", "main.fxt"},
      {"texts.old/main", "texts.old/main.fxt"},
  };
  TForm1& window = ShowWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    EditDocument("[0001]" + c.typed.toStdString() + "\r\n");
    const QString typed = dir_.filePath(c.typed);
    const QString written = dir_.filePath(c.written);
    saveAnswers_ = {typed};
    SaveAs();
    EXPECT_EQ(CurrentFileName, written);
    EXPECT_EQ(window.SaveDialog1->FileName(), typed);
    EXPECT_EQ(DecodeFile(written), "[0001]" + c.typed.toStdString() + "!\n");
    EXPECT_FALSE(Model().Document().Modified());
  }
  // "main.fxt" was replaced again and again without a question.
  EXPECT_TRUE(boxes_.empty());
  EXPECT_FALSE(QFileInfo::exists(dir_.filePath("main")));
  EXPECT_FALSE(QFileInfo::exists(dir_.filePath("main.txt")));
}

TEST_F(FileCommandsTest, ANamedDocumentIsSavedUnderItsNameAsItStands) {
  // Opened from a name without ".fxt": Save keeps that name, only Save As adds the extension.
  const QString plain = WriteFxt("plain.txt", "[0001]old\r\n");
  ShowWindow();
  openAnswers_ = {plain};
  Open(Via::MenuItem);
  ASSERT_EQ(CurrentFileName, plain);
  EditDocument("[0001]new\r\n");
  Save(Via::Key);
  EXPECT_EQ(DecodeFile(plain), "[0001]new!\n");
  EXPECT_FALSE(QFileInfo::exists(dir_.filePath("plain.fxt")));
  EXPECT_TRUE(saveOffered_.empty());
}

TEST_F(FileCommandsTest, OnlyTheExactUnsavedTextNameCountsAsUnnamed) {
  // Such names come only from the command line, relative to the working directory.
  struct Case {
    QString name;
    bool asksForAName;
  };
  const Case cases[] = {
      {"unsaved text", true},
      {"Unsaved Text", false},
      {"unsaved text ", false},
      {"./unsaved text", false},
  };
  CurrentDirScope cwd(dir_.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    saveOffered_.clear();
    WriteFxt(c.name, "[0001]loaded\r\n");
    ShowWindow({c.name});
    ASSERT_EQ(CurrentFileName, c.name);
    ASSERT_EQ(Lines(), "[0001]loaded");
    EditDocument("[0001]edited\r\n");
    if (c.asksForAName) saveAnswers_ = {dir_.filePath("chosen")};
    Save(Via::ToolbarButton);
    EXPECT_EQ(saveOffered_.size(), c.asksForAName ? 1u : 0u);
    const QString written = c.asksForAName ? dir_.filePath("chosen.fxt") : c.name;
    EXPECT_EQ(CurrentFileName, written);
    EXPECT_EQ(DecodeFile(written), "[0001]edited!\n");
  }
}

TEST_F(FileCommandsTest, ARelativeNameIsWrittenWhereTheWorkingDirectoryIsAtSaveTime) {
  ASSERT_TRUE(QDir(dir_.path()).mkdir("a"));
  ASSERT_TRUE(QDir(dir_.path()).mkdir("b"));
  WriteFxt("a/rel.fxt", "[0001]first\r\n");
  {
    CurrentDirScope cwd(dir_.filePath("a"));
    ShowWindow({"rel.fxt"});
  }
  ASSERT_EQ(CurrentFileName, "rel.fxt");
  EditDocument("[0001]second\r\n");
  {
    CurrentDirScope cwd(dir_.filePath("b"));
    Save(Via::MenuItem);
  }
  EXPECT_EQ(CurrentFileName, "rel.fxt");
  EXPECT_EQ(DecodeFile(dir_.filePath("b/rel.fxt")), "[0001]second!\n");
  EXPECT_EQ(DecodeFile(dir_.filePath("a/rel.fxt")), "[0001]first\n");
  EXPECT_EQ(Entries(dir_.filePath("b")), QStringList{"rel.fxt"});
}

TEST_F(FileCommandsTest, SavedBytesFollowTheLines) {
  struct Case {
    const char* what;
    std::string text;  // empty: the document has no lines at all
    std::string body;  // what the file holds before its trailer
  };
  const Case cases[] = {
      {"no lines", "", ""},
      // Blank lines before the first entry are left out, like every blank line: kept, they
      // would read back as "[".
      {"one empty line", "\r\n", ""},
      {"only blank lines", "\r\n\r\n\r\n", ""},
      // Short texts go unmasked; each line ends in a separator.
      {"short lines", "[a\r\nb\r\n", "\x5C\x62\x01\x63\x01"},
  };
  TForm1& window = ShowWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window.FileNewItem->trigger();
    if (!c.text.empty()) Model().SetText(c.text);
    const QString name = dir_.filePath("bytes.fxt");
    window.SaveFxtFile(name);
    EXPECT_EQ(ReadRaw(name), c.body + Trailer());
  }
}

// A text that a reader would get back different is not written: the report says why and
// which line, and the file, the document, its name and its modified flag all stay.
TEST_F(FileCommandsTest, SaveRefusesATextThatWouldNotReadBack) {
  const QString name = WriteFxt("title.fxt", "[Title]\r\n");
  const std::string before = ReadRaw(name);
  ShowWindow({name});
  ASSERT_EQ(Lines(), "[Title]");
  Key(Qt::Key_End);
  Key(Qt::Key_Return);
  Type("x {y}");
  Key(Qt::Key_Return);
  Type("z");
  ASSERT_EQ(Lines(), "[Title]|x {y}|z");
  const TSnapshot edited = Snapshot();
  Save(Via::Key);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, "Tessary");
  EXPECT_EQ(boxes_[0].icon, QMessageBox::Critical);
  EXPECT_TRUE(boxes_[0].text.startsWith("Cannot save file " + name +
                                        ": its entries would be read back split at the byte "))
      << boxes_[0].text.toStdString();
  EXPECT_TRUE(boxes_[0].text.contains("Line 1 would read back as \"[t\\xC9TLE=\\xE0X\""))
      << boxes_[0].text.toStdString();
  EXPECT_EQ(ReadRaw(name), before);
  EXPECT_EQ(Snapshot(), edited);
  EXPECT_EQ(Entries(dir_.path()), QStringList{"title.fxt"});

  // Save As of a new document that does not open with "[": no file, and still unnamed.
  boxes_.clear();
  New(Via::Key);
  Model().SetText("\r\nhello\r\n");
  const TSnapshot unnamed = Snapshot();
  saveAnswers_ = {dir_.filePath("hello")};
  SaveAs();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_TRUE(boxes_[0].text.contains("does not begin with \"[\"")) << boxes_[0].text.toStdString();
  // Counted in the document, whose first line is blank.
  EXPECT_TRUE(boxes_[0].text.contains("Line 2 would read back as "))
      << boxes_[0].text.toStdString();
  EXPECT_EQ(Snapshot(), unnamed);
  EXPECT_EQ(CurrentFileName, "unsaved text");
  EXPECT_EQ(Entries(dir_.path()), QStringList{"title.fxt"});
}

TEST_F(FileCommandsTest, SaveThenOpenGivesBackLabelledLinesWithoutTheBlankOnes) {
  ShowWindow();
  Model().SetText(
      "[0001]first entry\r\n\r\n\r\n[0002]\xE9t\xE9 \xC3\x80\xFF\x80\r\n[0003]\tlast\r\n\r\n");
  saveAnswers_ = {dir_.filePath("round")};
  SaveAs();
  New(Via::Key);
  ASSERT_EQ(Model().Document().LineCount(), 0);
  openAnswers_ = {dir_.filePath("round.fxt")};
  Open(Via::ToolbarButton);
  EXPECT_EQ(Lines(), "[0001]first entry|[0002]\xE9t\xE9 \xC3\x80\xFF\x80|[0003]\tlast");
  EXPECT_EQ(CurrentFileName, dir_.filePath("round.fxt"));
  EXPECT_FALSE(Model().Document().Modified());
}

TEST_F(FileCommandsTest, SavingKeepsTheReplacedFilesPermissionsAndLinks) {
  const QString target = WriteFxt("target.fxt", "[0001]old\r\n");
  const QString link = dir_.filePath("link.fxt");
  ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
  ASSERT_TRUE(QFile::link(target, link));
  ShowWindow({link});
  EditDocument("[0001]new\r\n");
  Save(Via::Key);
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(DecodeFile(target), "[0001]new!\n");
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(dir_.path()), (QStringList{"link.fxt", "target.fxt"}));
}

// ---- Cancelled dialogs ----------------------------------------------------------------------

TEST_F(FileCommandsTest, CancelledDialogsChangeNothing) {
  const QString known = WriteFxt("known.fxt", "[0001]known\r\n");
  TForm1& window = ShowWindow();
  // Give both dialogs a name to remember.
  openAnswers_ = {known};
  Open(Via::MenuItem);
  saveAnswers_ = {dir_.filePath("saved")};
  SaveAs();
  const QStringList before = Entries(dir_.path());

  struct Case {
    const char* what;
    bool named;
    std::function<void()> command;
    std::vector<QString>* offered;
    QString expectOffered;
  };
  const Case cases[] = {
      {"Save of an unnamed document", false, [&] { Save(Via::Key); }, &saveOffered_,
       dir_.filePath("saved")},
      {"Save As of a named one", true, [&] { SaveAs(); }, &saveOffered_, dir_.filePath("saved")},
      {"Save As of an unnamed one", false, [&] { SaveAs(); }, &saveOffered_,
       dir_.filePath("saved")},
      {"Open by menu item", true, [&] { Open(Via::MenuItem); }, &openOffered_, known},
      {"Open by toolbar button", false, [&] { Open(Via::ToolbarButton); }, &openOffered_, known},
      {"Open by key", true, [&] { Open(Via::Key); }, &openOffered_, known},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CurrentFileName =
        c.named ? QStringLiteral("/elsewhere/doc.fxt") : QStringLiteral("unsaved text");
    EditDocument("[0001]kept\r\n[0002]lines\r\n");
    const TSnapshot state = Snapshot();
    c.offered->clear();
    (c.offered == &openOffered_ ? openAnswers_ : saveAnswers_) = {std::nullopt};
    c.command();
    EXPECT_EQ(*c.offered, std::vector<QString>{c.expectOffered});
    EXPECT_EQ(Snapshot(), state);
    EXPECT_EQ(Entries(dir_.path()), before);
    EXPECT_EQ(window.OpenDialog1->FileName(), known);
    EXPECT_EQ(window.SaveDialog1->FileName(), dir_.filePath("saved"));
  }
  EXPECT_TRUE(boxes_.empty());
}

// ---- New and Open ---------------------------------------------------------------------------

TEST_F(FileCommandsTest, NewEmptiesTheDocumentAndForgetsItsName) {
  std::string lines;
  for (int i = 1000; i < 1200; ++i)
    lines += "[" + std::to_string(i) + "]" + std::string(300, 'x') + "\r\n";
  const QString longFile = WriteFxt("long.fxt", lines);
  for (Via via : {Via::MenuItem, Via::Key}) {
    SCOPED_TRACE(ViaName(via));
    TForm1& window = ShowWindow();
    openAnswers_ = {longFile};
    Open(Via::MenuItem);
    Model().SetCaretXY({250, 150});
    Model().ExecuteCommand(editor::ecChar, 'y');
    ASSERT_GT(Model().TopLine(), 1);

    New(via);
    EXPECT_EQ(CurrentFileName, "unsaved text");
    EXPECT_EQ(Model().Document().LineCount(), 0);
    EXPECT_FALSE(Model().Document().Modified());
    EXPECT_FALSE(Model().Document().CanUndo());
    EXPECT_FALSE(Model().Document().CanRedo());
    EXPECT_EQ(Model().CaretXY(), (editor::TBufferCoord{1, 1}));
    EXPECT_EQ(Model().TopLine(), 1);
    EXPECT_EQ(Model().LeftChar(), 1);
    EXPECT_EQ(window.text_->verticalScrollBar()->value(), 1);
    EXPECT_EQ(window.OpenDialog1->FileName(), longFile);
    EXPECT_TRUE(boxes_.empty());

    // Saving now asks for a name and writes the bare trailer.
    saveAnswers_ = {dir_.filePath("empty")};
    Save(Via::ToolbarButton);
    EXPECT_EQ(ReadRaw(dir_.filePath("empty.fxt")), Trailer());
  }
}

TEST_F(FileCommandsTest, NewOnAnEmptyEditorChangesOnlyTheNameAndTheFlag) {
  ShowWindow();
  New(Via::Key);
  CurrentFileName = "/some/name.fxt";
  Model().SetModified(true);
  New(Via::MenuItem);
  EXPECT_EQ(CurrentFileName, "unsaved text");
  EXPECT_FALSE(Model().Document().Modified());
  EXPECT_EQ(Model().Document().LineCount(), 0);
}

TEST_F(FileCommandsTest, OpenLoadsTheChosenNameAsReturned) {
  const QString first = WriteFxt("first.fxt", "[0001]first\r\n");
  const QString second = WriteFxt("second.dat", "[0002]second\r\n");
  for (Via via : {Via::MenuItem, Via::ToolbarButton, Via::Key}) {
    SCOPED_TRACE(ViaName(via));
    openOffered_.clear();
    TForm1& window = ShowWindow();
    EditDocument("[0000]unsaved\r\n");
    openAnswers_ = {first, second};
    Open(via);
    EXPECT_EQ(CurrentFileName, first);
    EXPECT_EQ(Lines(), "[0001]first");
    EXPECT_FALSE(Model().Document().Modified());
    EXPECT_FALSE(Model().Document().CanUndo());
    // No extension rule on a name to open, and the dialog starts from the last name.
    Open(via);
    EXPECT_EQ(CurrentFileName, second);
    EXPECT_EQ(Lines(), "[0002]second");
    EXPECT_EQ(openOffered_, (std::vector<QString>{"", first}));
    EXPECT_EQ(window.SaveDialog1->FileName(), "");
  }
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(FileCommandsTest, OpenThatFailsReportsAndKeepsTheDocument) {
  ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.fxt"));
  const QString names[] = {dir_.filePath("missing.fxt"), dir_.filePath("folder.fxt")};
  TForm1& window = ShowWindow();
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    boxes_.clear();
    CurrentFileName = "/doc/current.fxt";
    EditDocument("[0001]kept\r\n");
    const TSnapshot state = Snapshot();
    openAnswers_ = {name};
    Open(Via::Key);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "Cannot open file " + name + ".");
    EXPECT_EQ(boxes_[0].title, "Tessary");
    EXPECT_EQ(Snapshot(), state);
    // The dialog returned the name, so it offers it again.
    EXPECT_EQ(window.OpenDialog1->FileName(), name);
  }
}

// ---- Saves that fail ------------------------------------------------------------------------

TEST_F(FileCommandsTest, SaveThatCannotCreateTheFileReportsItAndChangesNothing) {
  ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.fxt"));
  WriteRaw("regular", "not a folder");
  struct Case {
    const char* what;
    QString typed;
    QString written;
  };
  const Case cases[] = {
      {"missing folder", dir_.filePath("missing/doc"), dir_.filePath("missing/doc.fxt")},
      {"path under a regular file", dir_.filePath("regular/doc"), dir_.filePath("regular/doc.fxt")},
      {"name of a folder", dir_.filePath("folder"), dir_.filePath("folder.fxt")},
  };
  ShowWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QStringList before = Entries(dir_.path());
    // From an unnamed document through Save: it stays unnamed, so the next Save asks again.
    boxes_.clear();
    saveOffered_.clear();
    CurrentFileName = "unsaved text";
    EditDocument("[0001]text\r\n");
    TSnapshot state = Snapshot();
    saveAnswers_ = {c.typed, std::nullopt};
    Save(Via::Key);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "Cannot create file " + c.written + ".");
    EXPECT_EQ(Snapshot(), state);
    Save(Via::Key);
    EXPECT_EQ(saveOffered_.size(), 2u);

    // From a named document through Save As: the old name stays.
    CurrentFileName = "/doc/current.fxt";
    state = Snapshot();
    saveAnswers_ = {c.typed};
    SaveAs();
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[1].text, "Cannot create file " + c.written + ".");
    EXPECT_EQ(Snapshot(), state);
    EXPECT_EQ(Entries(dir_.path()), before);
  }
}

TEST_F(FileCommandsTest, SaveRespectsReadOnlyFilesButWritesInPlaceInALockedFolder) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root from writing";
  ASSERT_TRUE(QDir(dir_.path()).mkdir("locked"));
  const QString inLocked = WriteFxt("locked/doc.fxt", "[0001]old\r\n");
  const QString readOnly = WriteFxt("readonly.fxt", "[0001]old\r\n");
  ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(dir_.filePath("locked")).constData(), 0555), 0);
  ShowWindow();

  // A read-only file stays as it was, and the document too.
  {
    boxes_.clear();
    const std::string old = ReadRaw(readOnly);
    CurrentFileName = readOnly;
    EditDocument("[0001]new\r\n");
    const TSnapshot state = Snapshot();
    Save(Via::MenuItem);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "Cannot create file " + readOnly + ".");
    EXPECT_EQ(Snapshot(), state);
    EXPECT_EQ(ReadRaw(readOnly), old);
  }
  // A writable file whose folder refuses a temporary file is written where it stands.
  {
    boxes_.clear();
    CurrentFileName = inLocked;
    EditDocument("[0001]new\r\n");
    Save(Via::MenuItem);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_FALSE(Model().Document().Modified());
    EXPECT_EQ(DecodeFile(inLocked), "[0001]new!\n");
  }
  EXPECT_EQ(Entries(dir_.filePath("locked")), QStringList{"doc.fxt"});
  ::chmod(QFile::encodeName(dir_.filePath("locked")).constData(), 0755);
}

// Fault injections below the stream layer, as a full or failing disk gives them.
ssize_t NoSpaceWrite(int, const void*, size_t) {
  errno = ENOSPC;
  return -1;
}
ssize_t ShortWriteThenNoSpace(int fd, const void* buffer, size_t count) {
  static bool wroteSome = false;
  if (!wroteSome && count > 4) {
    wroteSome = true;
    return ::write(fd, buffer, 4);
  }
  wroteSome = false;
  return NoSpaceWrite(fd, buffer, count);
}
int FailingFsync(int) {
  errno = EIO;
  return -1;
}
int FailingClose(int fd) {
  ::close(fd);
  errno = EIO;
  return -1;
}

TEST_F(FileCommandsTest, AFailingDiskLeavesTheOldFileWholeAndTheDocumentAsItWas) {
  struct Case {
    const char* what;
    TSysCalls calls;
  };
  const Case cases[] = {
      {"no space at the first write", {NoSpaceWrite, ::fsync, ::close}},
      {"a short write, then no space", {ShortWriteThenNoSpace, ::fsync, ::close}},
      {"flushing to the disk fails", {::write, FailingFsync, ::close}},
      {"closing fails", {::write, ::fsync, FailingClose}},
  };
  const QString existing = WriteFxt("existing.fxt", "[0001]precious\r\n");
  const std::string old = ReadRaw(existing);
  ShowWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes_.clear();
    const QStringList before = Entries(dir_.path());
    // Save over the named document's file, then Save As from an unnamed one to a new name.
    CurrentFileName = existing;
    EditDocument("[0001]replacement " + std::string(5000, 'r') + "\r\n");
    TSnapshot state = Snapshot();
    {
      TSysCallsOverride failing(c.calls);
      Save(Via::ToolbarButton);
    }
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "Stream write error.");
    EXPECT_EQ(Snapshot(), state);
    EXPECT_EQ(ReadRaw(existing), old);

    CurrentFileName = "unsaved text";
    state = Snapshot();
    saveAnswers_ = {dir_.filePath("fresh")};
    {
      TSysCallsOverride failing(c.calls);
      Save(Via::MenuItem);
    }
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[1].text, "Stream write error.");
    EXPECT_EQ(Snapshot(), state);
    EXPECT_EQ(Entries(dir_.path()), before);
  }
}

// A document is saved to files only: a device is refused before a byte is written.
TEST_F(FileCommandsTest, ADeviceIsRefusedAsAFileThatCannotBeCreated) {
  if (!QFileInfo::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  ShowWindow();
  // Only a name the document already has can be a device: the save dialog would add ".fxt".
  CurrentFileName = "/dev/full";
  EditDocument("[0001]text\r\n");
  const TSnapshot state = Snapshot();
  Save(Via::Key);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Cannot create file /dev/full.");
  EXPECT_EQ(Snapshot(), state);
}

// A small tmpfs mounted over a folder for the life of the object, in a mount namespace of this
// process's own so that nothing else sees it. Needs root; Reason() says why it could not be made.
class TSmallFileSystem {
 public:
  explicit TSmallFileSystem(const QString& folder) : at_(QFile::encodeName(folder)) {
    if (::geteuid() != 0) {
      reason_ = "mounting a file system needs root";
    } else if (::unshare(CLONE_NEWNS) != 0 ||
               ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      reason_ = "no private mount namespace here";
    } else if (!QDir().mkpath(folder) ||
               ::mount("tessary-test", at_.constData(), "tmpfs", 0, "size=64k") != 0) {
      reason_ = "tmpfs cannot be mounted here";
    } else {
      mounted_ = true;
    }
  }
  ~TSmallFileSystem() {
    if (mounted_) ::umount2(at_.constData(), MNT_DETACH);
  }
  const std::string& Reason() const { return reason_; }
  bool MakeReadOnly() {
    return ::mount(nullptr, at_.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  QByteArray at_;
  std::string reason_;
  bool mounted_ = false;
};

TEST_F(FileCommandsTest, AFullFileSystemLeavesTheOldFileWhole) {
  TSmallFileSystem small(dir_.filePath("small"));
  if (!small.Reason().empty()) GTEST_SKIP() << small.Reason();

  const QString existing = WriteFxt("small/existing.fxt", "[0001]precious\r\n");
  const std::string old = ReadRaw(existing);
  ShowWindow({existing});
  std::string big;
  for (int i = 0; i < 2000; ++i)
    big += "[" + std::to_string(1000 + i) + "]" + std::string(60, 'z') + "\r\n";
  Model().SetText(big);
  Model().SetModified(true);
  const TSnapshot state = Snapshot();
  Save(Via::Key);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Stream write error.");
  EXPECT_EQ(Snapshot(), state);
  EXPECT_EQ(ReadRaw(existing), old);
  EXPECT_EQ(Entries(dir_.filePath("small")), QStringList{"existing.fxt"});

  // Once the text fits again, the same Save goes through.
  Model().SetText("[0001]fits\r\n");
  Save(Via::Key);
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(DecodeFile(existing), "[0001]fits\n");
}

TEST_F(FileCommandsTest, AFolderNobodyMayWriteInReportsCannotCreate) {
  // Root passes every permission check, but not a read-only file system.
  TSmallFileSystem small(dir_.filePath("small"));
  if (!small.Reason().empty()) GTEST_SKIP() << small.Reason();
  const QString existing = WriteFxt("small/existing.fxt", "[0001]precious\r\n");
  const std::string old = ReadRaw(existing);
  ASSERT_TRUE(small.MakeReadOnly());

  ShowWindow({existing});
  EditDocument("[0001]changed\r\n");
  TSnapshot state = Snapshot();
  Save(Via::MenuItem);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Cannot create file " + existing + ".");
  EXPECT_EQ(Snapshot(), state);
  EXPECT_EQ(ReadRaw(existing), old);

  CurrentFileName = "unsaved text";
  state = Snapshot();
  saveAnswers_ = {dir_.filePath("small/new")};
  Save(Via::ToolbarButton);
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1].text, "Cannot create file " + dir_.filePath("small/new.fxt") + ".");
  EXPECT_EQ(Snapshot(), state);
  EXPECT_EQ(Entries(dir_.filePath("small")), QStringList{"existing.fxt"});
}

// ---- What a save keeps, and saving in place --------------------------------------------------

std::optional<std::string> Attribute(const QString& name, const char* attribute) {
  char value[256];
  const ssize_t n =
      ::lgetxattr(QFile::encodeName(name).constData(), attribute, value, sizeof value);
  if (n < 0) return std::nullopt;
  return std::string(value, std::size_t(n));
}

std::string Acl(const QString& name) {
  return test::RunCommand({"getfacl", "-c", "-p", QFile::encodeName(name).toStdString()}).out;
}

// What a reader gets back of a text whose lines end in CR LF.
std::string WithLineFeeds(std::string text) {
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}

struct stat StatOf(const QString& name) {
  struct stat st {};
  EXPECT_EQ(::stat(QFile::encodeName(name).constData(), &st), 0);
  return st;
}

// The file's owner (root gives the new file to anyone), its extended attributes and access ACL
// go with a save; and a file with another name is written in place, so that name sees the new
// text too.
TEST_F(FileCommandsTest, SavingKeepsTheFilesOwnerAttributesAclAndOtherNames) {
  const QString target = WriteFxt("target.fxt", "[0001]old\r\n");
  const QByteArray path = QFile::encodeName(target);
  ASSERT_EQ(::chmod(path.constData(), 0640), 0);
  if (::lsetxattr(path.constData(), "user.origin", "x", 1, 0) != 0)
    GTEST_SKIP() << "no user extended attributes here";
  // Without root the owner is ours, and without setfacl there is no ACL to keep.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0);
  }
  const bool acls = test::HasTool("setfacl");
  if (acls) {
    ASSERT_EQ(test::RunCommand({"setfacl", "-m", "u:nobody:rw", path.toStdString()}).status, 0);
  }
  const std::string acl = acls ? Acl(target) : "";
  const struct stat before = StatOf(target);
  ShowWindow({target});
  EditDocument("[0001]new\r\n");
  Save(Via::Key);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(DecodeFile(target), "[0001]new!\n");
  const struct stat after = StatOf(target);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(Attribute(target, "user.origin"), "x");
  if (acls) {
    EXPECT_EQ(Acl(target), acl);
  }

  const QString other = dir_.filePath("other.fxt");
  ASSERT_EQ(::link(path.constData(), QFile::encodeName(other).constData()), 0);
  EditDocument("[0001]newer\r\n");
  Save(Via::MenuItem);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(DecodeFile(other), "[0001]newer!\n");
  EXPECT_EQ(StatOf(target).st_ino, StatOf(other).st_ino);
  EXPECT_EQ(Entries(dir_.path()), (QStringList{"other.fxt", "target.fxt"}));
  RecordProperty("owner of another user", root ? "tried" : "not tried: needs root");
  RecordProperty("ACL", acls ? "tried" : "not tried: no setfacl (Debian package acl)");
}

// A folder that refuses new files, as one the user may not write does: the file is written in
// place. Other folders ($TMPDIR) take new files.
struct TLockedFolder {
  static inline std::string folder;
  static int Open(const char* path, int flags, mode_t mode) {
    if ((flags & O_CREAT) && std::string(path).rfind(folder, 0) == 0) {
      errno = EACCES;
      return -1;
    }
    return ::open(path, flags, mode);
  }
};

// What happens at the writes into one file, found by its inode: the second one fails, or the
// first one sends the process a signal.
struct TAtTheTarget {
  static inline ino_t target = 0;
  static inline int writes = 0;
  static inline int signal = 0;
  static bool IsTarget(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_ino == target;
  }
  static ssize_t FailSecond(int fd, const void* buffer, size_t count) {
    if (IsTarget(fd) && ++writes == 2) {
      errno = EIO;
      return -1;
    }
    return ::write(fd, buffer, count);
  }
  static ssize_t SignalFirst(int fd, const void* buffer, size_t count) {
    if (IsTarget(fd) && signal != 0) ::kill(::getpid(), std::exchange(signal, 0));
    return ::write(fd, buffer, count);
  }
};

// Sets TMPDIR for the life of the object.
class TTmpDir {
 public:
  explicit TTmpDir(const QString& dir)
      : saved_(qgetenv("TMPDIR")), had_(qEnvironmentVariableIsSet("TMPDIR")) {
    qputenv("TMPDIR", QFile::encodeName(dir));
  }
  ~TTmpDir() {
    if (had_) {
      qputenv("TMPDIR", saved_);
    } else {
      qunsetenv("TMPDIR");
    }
  }

 private:
  QByteArray saved_;
  bool had_;
};

// Written in place, the file is the old one or wholly the new one: a disk that fails midway
// gets a message naming a file with the complete new content, and the document stays as it
// was; a signal that would end the program waits until the file is whole.
TEST_F(FileCommandsTest, AnInPlaceSaveLeavesTheFileOldOrWhollyNew) {
  ASSERT_TRUE(QDir(dir_.path()).mkpath("locked"));
  ASSERT_TRUE(QDir(dir_.path()).mkpath("tmp"));
  const TTmpDir tmpdir(dir_.filePath("tmp"));
  TLockedFolder::folder = QFile::encodeName(dir_.filePath("locked")).toStdString() + "/";
  std::string text;
  for (int i = 0; i < 8000; ++i)
    text += "[" + std::to_string(1000 + i) + "]" + std::string(60, 'n') + "\r\n";
  const QString doc = WriteFxt("locked/doc.fxt", "[0001]old\r\n");
  const std::string old = ReadRaw(doc);
  ShowWindow({doc});
  Model().SetText(text);
  Model().SetModified(true);
  const TSnapshot state = Snapshot();
  TAtTheTarget::target = StatOf(doc).st_ino;

  TSysCalls calls = SysCalls();
  calls.open = &TLockedFolder::Open;
  calls.write = &TAtTheTarget::FailSecond;
  TAtTheTarget::writes = 0;
  {
    TSysCallsOverride failing(calls);
    Save(Via::Key);
  }
  ASSERT_EQ(boxes_.size(), 1u);
  const QString prefix = "Cannot save file " + doc +
                         ": writing it in place failed midway (Input/output error); its "
                         "complete new content is kept in ";
  ASSERT_TRUE(boxes_[0].text.startsWith(prefix)) << boxes_[0].text.toStdString();
  const QString kept = boxes_[0].text.mid(prefix.size()).chopped(1);
  EXPECT_EQ(QFileInfo(kept).dir(), QDir(dir_.filePath("tmp")));
  EXPECT_EQ(DecodeFile(kept), WithLineFeeds(text));
  EXPECT_EQ(Snapshot(), state);
  QFile::remove(kept);

  // In a process of its own, which the signal ends.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGTERM, SIG_DFL);
    calls.write = &TAtTheTarget::SignalFirst;
    TAtTheTarget::signal = SIGTERM;
    TSysCallsOverride signalling(calls);
    window_->FileSaveItem->trigger();
    ::_exit(boxes_.size() == 1 ? 3 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(DecodeFile(doc), WithLineFeeds(text));
  EXPECT_EQ(Entries(dir_.filePath("locked")), QStringList{"doc.fxt"});
  EXPECT_EQ(Entries(dir_.filePath("tmp")), QStringList{});
}

TEST_F(FileCommandsTest, AFullDiskRefusesAnInPlaceSaveBeforeTheFileChanges) {
  TSmallFileSystem small(dir_.filePath("small"));
  if (!small.Reason().empty()) GTEST_SKIP() << small.Reason();
  const TTmpDir tmpdir(dir_.path());
  TLockedFolder::folder = QFile::encodeName(dir_.filePath("small")).toStdString() + "/";
  const QString existing = WriteFxt("small/existing.fxt", "[0001]precious\r\n");
  const std::string old = ReadRaw(existing);
  ShowWindow({existing});
  std::string big;
  for (int i = 0; i < 2000; ++i)
    big += "[" + std::to_string(1000 + i) + "]" + std::string(60, 'z') + "\r\n";
  Model().SetText(big);
  Model().SetModified(true);
  const TSnapshot state = Snapshot();
  TSysCalls calls = SysCalls();
  calls.open = &TLockedFolder::Open;
  {
    TSysCallsOverride locked(calls);
    Save(Via::Key);
  }
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Stream write error.");
  EXPECT_EQ(Snapshot(), state);
  EXPECT_EQ(ReadRaw(existing), old);
  EXPECT_EQ(Entries(dir_.filePath("small")), QStringList{"existing.fxt"});
}

// Another member of the file's group saves it: it stays its owner's and the group's, and its
// owner can still read it.
TEST_F(FileCommandsTest, AGroupMembersSaveLeavesTheFileItsOwners) {
  test::TTestUsers users;
  if (!users.Reason().empty()) GTEST_SKIP() << users.Reason();
  ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
  ASSERT_TRUE(QDir(dir_.path()).mkdir("project"));
  const QByteArray project = QFile::encodeName(dir_.filePath("project"));
  ASSERT_EQ(::chown(project.constData(), 0, users.ProjectGid()), 0);
  ASSERT_EQ(::chmod(project.constData(), 02770), 0);
  const QString doc = WriteFxt("project/doc.fxt", "[0001]old\r\n");
  const QByteArray path = QFile::encodeName(doc);
  ASSERT_EQ(::chown(path.constData(), users.Owner().uid, users.ProjectGid()), 0);
  ASSERT_EQ(::chmod(path.constData(), 0660), 0);
  ShowWindow({doc});
  EditDocument("[0001]new\r\n");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!test::BecomeUser(users.Member())) ::_exit(5);
    window_->FileSaveItem->trigger();
    ::_exit(boxes_.empty() ? 0 : 6);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(DecodeFile(doc), "[0001]new!\n");
  const struct stat st = StatOf(doc);
  EXPECT_EQ(st.st_uid, users.Owner().uid);
  EXPECT_EQ(st.st_gid, users.ProjectGid());
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_EQ(Entries(dir_.filePath("project")), QStringList{"doc.fxt"});
}

// ---- Dropped files --------------------------------------------------------------------------

TEST_F(FileCommandsTest, ADropOpensTheFirstFileOnly) {
  const QString first = WriteFxt("first.txt", "[0001]first\r\n");
  const QString second = WriteFxt("second.fxt", "[0002]second\r\n");
  TForm1& window = ShowWindow();
  for (QWidget* target : {static_cast<QWidget*>(window.text_->viewport()),
                          static_cast<QWidget*>(window.Toolbar971)}) {
    SCOPED_TRACE(target->objectName().toStdString());
    CurrentFileName = "/doc/current.fxt";
    EditDocument("[0000]unsaved work\r\n");
    DropOn(target, {first, second});
    EXPECT_EQ(CurrentFileName, first);
    EXPECT_EQ(Lines(), "[0001]first");
    EXPECT_FALSE(Model().Document().Modified());
  }
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(openOffered_.empty());
  EXPECT_EQ(window.OpenDialog1->FileName(), "");
}

TEST_F(FileCommandsTest, ADroppedFolderIsReportedAndTheOtherNamesAreNotTried) {
  const QString file = WriteFxt("file.fxt", "[0001]file\r\n");
  TForm1& window = ShowWindow();
  CurrentFileName = "/doc/current.fxt";
  EditDocument("[0000]kept\r\n");
  const TSnapshot state = Snapshot();
  DropOn(window.text_->viewport(), {dir_.path(), file});
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Cannot open file " + dir_.path() + ".");
  EXPECT_EQ(Snapshot(), state);
}

TEST_F(FileCommandsTest, ALongDroppedNameIsOpenedWhole) {
  // Folders of 60 characters each until the full name runs well past 254 characters.
  QString folder = dir_.path();
  while (folder.size() < 300) {
    folder += "/" + QString(60, u'd');
    ASSERT_TRUE(QDir().mkpath(folder));
  }
  const QString name = folder + "/" + QString(100, u'n') + ".fxt";
  ASSERT_GT(name.size(), 400);
  {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    TMemoryStream text;
    text.WriteBuffer("[0001]deep\r\n", 12);
    text.SetPosition(0);
    std::unique_ptr<TMemoryStream> fxt = ConvertToFxt(text);
    file.write(fxt->Memory(), fxt->Size());
  }
  TForm1& window = ShowWindow();
  DropOn(window.text_->viewport(), {name});
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(CurrentFileName, name);
  EXPECT_EQ(Lines(), "[0001]deep");
}

}  // namespace
}  // namespace tessary::app::testing
