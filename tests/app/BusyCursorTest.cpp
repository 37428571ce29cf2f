// The busy mouse pointer: shown while a long command (open, save, Replace All) runs, gone as
// soon as it ends, errors included; the short commands leave the pointer alone.
#include <QAction>
#include <QCursor>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

#include "WindowFixture.h"

namespace tessary::app::testing {
namespace {

// True only while an override cursor is set and its shape is the wait cursor; with no override,
// the pointer counts as ordinary.
bool Busy() {
  const QCursor* cursor = QApplication::overrideCursor();
  return cursor && cursor->shape() == Qt::WaitCursor;
}

class BusyCursorTest : public WindowTest {
 protected:
  // Listens to the editor's change notes, which come while a command is still running, and
  // notes whether the busy pointer was up at each.
  void Listen() {
    editor::TSynEditModel& model = Model();
    auto previous = model.OnChange;
    // The previous handler is kept and called after counting, so the window still reacts to each
    // change, while busyNotes_ records the pointer at the moment the note arrives, inside the
    // running command.
    model.OnChange = [this, previous](const editor::TSynChange& change) {
      ++notes_;
      if (Busy()) ++busyNotes_;
      if (previous) previous(change);
    };
  }
  void Reset() { notes_ = busyNotes_ = 0; }

  int notes_ = 0;
  int busyNotes_ = 0;
};

TEST_F(BusyCursorTest, OpeningByTheCommandLineShowsItWhileTheFileLoads) {
  const QString file = WriteFxt("start.fxt", "[start]\r\n");
  TForm1& window = MakeWindow({file});
  // Listening starts before show, so the notes from loading the file given at creation are
  // counted.
  Listen();
  window.show();
  EXPECT_EQ(Lines(), "[start]");
  EXPECT_GT(busyNotes_, 0);
  EXPECT_FALSE(Busy());
}

TEST_F(BusyCursorTest, LongCommandsShowItWhileTheyRunAndTakeItAwayAfter) {
  const QString file = WriteFxt("doc.fxt", "[alpha] beta\r\nbeta\r\n");
  const QString copy = dir_.filePath("copy.fxt");
  TForm1& window = ShowWindow();
  Listen();
  struct Case {
    const char* what;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"open through the dialog",
       [&] {
         // The hook answers the open dialog with the test file instead of asking anyone.
         TOpenDialog::SetHook([&](const QString&) { return std::optional<QString>(file); });
         window.openbutton->click();
       }},
      {"drop", [&] { DropOn(window_->text_->viewport(), {file}); }},
      {"save",
       [&] {
         // Marking the document modified may itself send a note outside any command, so the counts
         // are cleared again just before the save.
         Model().SetModified(true);
         Reset();
         window.savebutton->click();
       }},
      {"save as",
       [&] {
         Model().SetModified(true);
         Reset();
         TSaveDialog::SetHook([&](const QString&) { return std::optional<QString>(copy); });
         window.FileSaveAsItem->trigger();
       }},
      {"replace all",
       [&] {
         window.ReplaceDialog1->SetFindText("beta");
         window.ReplaceDialog1->SetReplaceText("gamma");
         window.ReplaceDialog1->ReplaceAllButton()->click();
       }},
  };
  // Each case must send at least one note, every note with the pointer busy, report no box, and
  // leave the ordinary pointer once it returns.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    c.run();
    EXPECT_TRUE(boxes_.empty());
    EXPECT_GT(notes_, 0);
    EXPECT_EQ(busyNotes_, notes_);
    EXPECT_FALSE(Busy());
  }
  // The cases run in order on one document: the file opened, saved, and finally both "beta"
  // replaced.
  EXPECT_EQ(Lines(), "[alpha] gamma|gamma");
}

TEST_F(BusyCursorTest, ShortCommandsLeaveThePointerAlone) {
  TForm1& window = ShowWindow();
  Model().SetText("[one] two two\r\n");
  Listen();
  Reset();
  window.FindDialog1->SetFindText("two");
  window.Findnext1->trigger();
  Type("x");
  window.selectall1->trigger();
  EXPECT_GT(notes_, 0);
  EXPECT_EQ(busyNotes_, 0);
}

TEST_F(BusyCursorTest, AFailedCommandsReportAppearsWithTheOrdinaryPointer) {
  TForm1& window = ShowWindow();
  bool busyAtReport = true;
  // Records the pointer as the error box appears and dismisses it; busyAtReport starts true, so a
  // box that never shows fails the check.
  SetModalHook([&](QDialog&) {
    busyAtReport = Busy();
    return 0;
  });
  const QString missing = dir_.filePath("missing.fxt");
  TOpenDialog::SetHook([&](const QString&) { return std::optional<QString>(missing); });
  window.openbutton->click();
  EXPECT_FALSE(busyAtReport);
  busyAtReport = true;
  // A path inside a missing folder makes the save fail and report.
  CurrentFileName = dir_.filePath("no/such/folder/x.fxt");
  window.savebutton->click();
  EXPECT_FALSE(busyAtReport);
  EXPECT_FALSE(Busy());
}

}  // namespace
}  // namespace tessary::app::testing
