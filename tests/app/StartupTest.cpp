// Start-up, the window's settings, loading FXT files and the default error report.
#include <sys/stat.h>
#include <QFontMetricsF>

#include <QContextMenuEvent>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <stdexcept>

#include "WindowFixture.h"
#include "app/Application.h"
#include "app/ErrorReport.h"

namespace tessary::app::testing {
namespace {

using StartupTest = WindowTest;

// Checks the window as it first appears: its caption, a fixed frame position and size, a resizable
// frame, the Tahoma 8 point font, no context menus, and the editor as the central widget with the
// focus.
TEST_F(StartupTest, WindowSettings) {
  TForm1& window = ShowWindow();
  EXPECT_EQ(window.windowTitle(), "Tessary");
  EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(240, 130));
  EXPECT_EQ(window.frameGeometry().size(), QSize(380, 300));
  // Resizable: the frame has no fixed-size hint, and its minimum and maximum sizes differ.
  EXPECT_FALSE(window.windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
  EXPECT_NE(window.minimumSize(), window.maximumSize());
  EXPECT_EQ(window.font().family(), "Tahoma");
  EXPECT_EQ(window.font().pointSize(), 8);
  // PreventContextMenu stops a right click at the window. The editor and its viewport use
  // NoContextMenu, so they pass the event up to the window, which then drops it.
  EXPECT_EQ(window.contextMenuPolicy(), Qt::PreventContextMenu);
  EXPECT_EQ(window.text_->contextMenuPolicy(), Qt::NoContextMenu);
  EXPECT_EQ(window.text_->viewport()->contextMenuPolicy(), Qt::NoContextMenu);
  EXPECT_EQ(window.centralWidget(), window.text_);
  EXPECT_EQ(QApplication::focusWidget(), window.text_);
  EXPECT_EQ(window.text_->viewport()->cursor().shape(), Qt::IBeamCursor);
  // The editor fills everything below the toolbar.
  EXPECT_GE(window.text_->geometry().top(), window.Toolbar971->geometry().bottom());
  // The same width as the window means no dock or side margin sits beside the editor.
  EXPECT_EQ(window.text_->width(), window.width());
}

TEST_F(StartupTest, RightClickOpensNoMenuAnywhereInTheWindow) {
  TForm1& window = ShowWindow();
  const std::vector<QWidget*> targets = {window.text_->viewport(),
                                         window.text_->verticalScrollBar(),
                                         window.text_->horizontalScrollBar(),
                                         window.MainMenu,
                                         window.Toolbar971,
                                         window.openbutton,
                                         &window};
  // Covers the viewport, both scroll bars, the menu bar, the toolbar, one of its buttons and the
  // window itself, since each receives right clicks on its own.
  for (QWidget* target : targets) {
    SCOPED_TRACE(target->metaObject()->className());
    // A menu would run its own event loop; close it from there and note that it came.
    bool menuShown = false;
    // QMenu::exec runs a nested event loop inside sendEvent. This timer fires inside that loop, so
    // a menu that opened is closed there instead of blocking the test.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (QWidget* popup = QApplication::activePopupWidget()) {
        menuShown = true;
        popup->close();
      }
    });
    closer.start(10);
    const QPoint inside = target->rect().center();
    // The event is sent at the centre of the target, in both local and global coordinates, as a
    // right mouse click would deliver it.
    QContextMenuEvent event(QContextMenuEvent::Mouse, inside, target->mapToGlobal(inside));
    QApplication::sendEvent(target, &event);
    // sendEvent is synchronous, so by this point any menu has already come and been closed by the
    // timer.
    EXPECT_FALSE(menuShown);
  }
}

TEST_F(StartupTest, EditorFontIsFixedPitchCourierMetrics) {
  TForm1& window = ShowWindow();
  // Courier New or its metric twin: about 8 pixels a character at 10 points, and exactly the
  // font's own advance, fraction included.
  EXPECT_NEAR(window.text_->CharAdvance(), 8, 0.5);
  // Exact equality means the editor uses the font's fractional advance unrounded. For example, an
  // advance of 7.8 must stay 7.8 and not become 8.
  EXPECT_DOUBLE_EQ(window.text_->CharAdvance(),
                   QFontMetricsF(window.text_->TextFont()).horizontalAdvance(QLatin1Char('M')));
  EXPECT_GE(window.text_->LineHeight(), 13);
}

// Even with a file named on the command line, the caption stays the program's name.
TEST_F(StartupTest, CaptionNeverShowsTheDocument) {
  const QString file = WriteFxt("named.fxt", "alpha\r\n");
  TForm1& window = ShowWindow({file});
  EXPECT_EQ(CurrentFileName, file);
  EXPECT_EQ(window.windowTitle(), "Tessary");
}

// The name is set on the first show only. The later hide and show leave any value set in between.
TEST_F(StartupTest, CurrentFileNameIsEmptyUntilFirstShow) {
  TForm1& window = MakeWindow();
  EXPECT_EQ(CurrentFileName, "");
  window.show();
  EXPECT_EQ(CurrentFileName, "unsaved text");
  // Hiding and showing again is not a first show.
  CurrentFileName = "kept";
  window.hide();
  window.show();
  EXPECT_EQ(CurrentFileName, "kept");
}

TEST_F(StartupTest, ArgumentsThatOpenNothingLeaveAnUnnamedEmptyDocument) {
  struct Case {
    const char* what;
    QStringList arguments;
  };
  const QString missing = dir_.filePath("missing.fxt");
  const Case cases[] = {
      {"no argument", {}},
      {"missing file", {missing}},
      {"directory", {dir_.path()}},
      {"empty argument", {QString()}},
  };
  // Each case starts from cleared reports and a cleared name, so it cannot pass on state left by
  // the previous case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes_.clear();
    CurrentFileName.clear();
    TForm1& window = ShowWindow(c.arguments);
    EXPECT_EQ(CurrentFileName, "unsaved text");
    // An unnamed empty document has one empty line. Compare ShortFilesLoadAsNoLinesYetNamed, where
    // a loaded short file has zero lines.
    EXPECT_EQ(window.text_->Model().Document().LineCount(), 1);
    EXPECT_EQ(Lines(), "");
    EXPECT_TRUE(boxes_.empty());
  }
}

TEST_F(StartupTest, OnlyTheFirstArgumentCounts) {
  const QString first = WriteFxt("first file.fxt", "[one\r\ntwo\r\n");
  const QString second = WriteFxt("second.fxt", "other\r\n");
  ShowWindow({first, second});
  EXPECT_EQ(CurrentFileName, first);
  EXPECT_EQ(Lines(), "[one|two");
  // A freshly loaded document is unmodified, and the second argument leaves no trace in it.
  EXPECT_FALSE(Model().Document().Modified());
}

TEST_F(StartupTest, FileThatCannotBeOpenedIsReportedBeforeTheWindowAppears) {
  const QString fifo = dir_.filePath("pipe.fxt");
  // A named pipe exists on disk but cannot be loaded, so the report is made during start-up.
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // It starts true so that only the hook, run while the box is up, can make the check below pass.
  bool visibleAtReport = true;
  SetModalHook([&](QDialog& dialog) {
    visibleAtReport =
        Form1 && Form1->isVisible() && Form1->windowHandle() && Form1->windowHandle()->isExposed();
    // The cast to QMessageBox relies on the start-up report being a message box.
    boxes_.push_back({dialog.objectName(),
                      dialog.windowTitle(),
                      static_cast<QMessageBox&>(dialog).text(),
                      static_cast<QMessageBox&>(dialog).icon(),
                      {},
                      true,
                      false});
    // Returning 0 ends the modal box at once, so start-up continues without a click.
    return 0;
  });
  ShowWindow({fifo});
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, "Tessary");
  EXPECT_EQ(boxes_[0].icon, QMessageBox::Critical);
  // The full stop comes from the report: the exception text itself has none, as
  // FailedLoadChangesNothing shows.
  EXPECT_EQ(boxes_[0].text, "Cannot open file " + fifo + ".");
  EXPECT_FALSE(visibleAtReport);
  EXPECT_EQ(CurrentFileName, "unsaved text");
  EXPECT_EQ(Model().Document().LineCount(), 1);
}

// ---- LoadFxtFile ----------------------------------------------------------------------------

TEST_F(StartupTest, LoadedLinesKeepTheirBytes) {
  TForm1& window = ShowWindow();
  // A text that starts with "[" survives our encoder byte for byte, apart from its breaks.
  const QString file = WriteFxt("bytes.fxt", "[head]\r\n\tx  \r\n\xE9\x80z\r\n");
  window.LoadFxtFile(file);
  EXPECT_EQ(Lines(), "[head]|\tx  |\xE9\x80z");
  EXPECT_EQ(Model().Document().LineCount(), 3);
}

TEST_F(StartupTest, LoadResetsHistoryCaretAndView) {
  TForm1& window = ShowWindow();
  std::string text(200, 'x');
  text.append("\r\n").append(50, '\n');
  Model().SetText(text);
  Model().SetCaretXY({30, 40});
  Model().EnsureCursorPosVisible();
  // Typing one character makes the document both modified and undoable, so the load has history
  // and a flag to clear.
  Model().ExecuteCommand(editor::ecChar, 'y');
  ASSERT_TRUE(Model().Document().Modified());
  ASSERT_TRUE(Model().Document().CanUndo());

  const QString file = WriteFxt("short name", "[first\r\nsecond\r\n");
  window.LoadFxtFile(file);
  EXPECT_EQ(Lines(), "[first|second");
  EXPECT_FALSE(Model().Document().Modified());
  EXPECT_FALSE(Model().Document().CanUndo());
  EXPECT_EQ(Model().CaretXY(), (editor::TBufferCoord{1, 1}));
  EXPECT_EQ(Model().TopLine(), 1);
  EXPECT_EQ(Model().LeftChar(), 1);
  EXPECT_EQ(CurrentFileName, file);
  EXPECT_EQ(window.text_->verticalScrollBar()->value(), 1);
  // After the load, undo has nothing to undo, not even the typed 'y'.
  Model().ExecuteCommand(editor::ecUndo);
  EXPECT_EQ(Lines(), "[first|second");
}

TEST_F(StartupTest, ShortFilesLoadAsNoLinesYetNamed) {
  TForm1& window = ShowWindow();
  // Both an empty file and a 7-byte file load as zero lines. The document still takes the file's
  // name and is left unmodified.
  for (const std::string& bytes : {std::string(), std::string("\x01\x02\x03\x04\x05\x06\x07", 7)}) {
    Model().SetText("something\r\n");
    Model().SetModified(true);
    const QString file = WriteRaw("tiny.fxt", bytes);
    window.LoadFxtFile(file);
    EXPECT_EQ(Model().Document().LineCount(), 0);
    EXPECT_FALSE(Model().Document().Modified());
    EXPECT_EQ(CurrentFileName, file);
  }
}

TEST_F(StartupTest, RelativeNameIsKeptAsPassed) {
  TForm1& window = ShowWindow();
  WriteFxt("relative.fxt", "[text\r\n");
  const QString previous = QDir::currentPath();
  // The load runs with the test directory as the current directory. The stored name must stay
  // exactly as given, not made absolute.
  QDir::setCurrent(dir_.path());
  window.LoadFxtFile("relative.fxt");
  QDir::setCurrent(previous);
  EXPECT_EQ(CurrentFileName, "relative.fxt");
  EXPECT_EQ(Lines(), "[text");
}

TEST_F(StartupTest, FailedLoadChangesNothing) {
  TForm1& window = ShowWindow();
  Model().SetText("kept\r\nlines\r\n");
  Model().SetModified(true);
  CurrentFileName = "before.fxt";
  const QString fifo = dir_.filePath("fifo");
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // A missing file, a directory, a named pipe and a device each make the load throw.
  const QString names[] = {dir_.filePath("absent.fxt"), dir_.path(), fifo,
                           QStringLiteral("/dev/zero")};
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    try {
      window.LoadFxtFile(name);
      ADD_FAILURE() << "loaded";
    } catch (const EFOpenError& error) {
      // The thrown text has no full stop; the full stop is added only when the error is reported.
      EXPECT_EQ(std::string(error.what()), "Cannot open file " + name.toStdString());
    }
    // A failed load keeps the lines, the modified flag and the name from before it.
    EXPECT_EQ(Lines(), "kept|lines");
    EXPECT_TRUE(Model().Document().Modified());
    EXPECT_EQ(CurrentFileName, "before.fxt");
  }
}

// ---- The default error report ---------------------------------------------------------------

TEST(ErrorReport, FullStopRule) {
  struct Case {
    std::string message;
    std::string shown;
  };
  // In these cases, a full stop is added after a letter, digit, '/', '?' or byte above 0x7F. None
  // is added after '.', a blank or '-', or to an empty message. For example, "question?" becomes
  // "question?.".
  const Case cases[] = {
      {"Cannot open file x", "Cannot open file x."},
      {"Clipboard paste operation failed.", "Clipboard paste operation failed."},
      {"", ""},
      {"ends in a blank ", "ends in a blank "},
      {"ends in a dash -", "ends in a dash -"},
      {"ends in a slash /", "ends in a slash /."},
      {"ends in a digit 7", "ends in a digit 7."},
      {"question?", "question?."},
      {"ends in a byte \xE9", "ends in a byte \xE9."},
  };
  for (const Case& c : cases) EXPECT_EQ(CompleteMessage(c.message), c.shown) << c.message;
}

// Each throw escapes while an event is delivered. It becomes a single critical box, and the loop
// then goes on to the next case, showing the program survives.
TEST_F(StartupTest, ErrorsEscapingAnyEventAreReportedAndTheProgramGoesOn) {
  struct Case {
    std::function<void()> fail;
    const char* shown;
  };
  const Case cases[] = {
      {[] { throw Exception("Cannot open clipboard"); }, "Cannot open clipboard."},
      {[] { throw std::runtime_error("Stream write error"); }, "Stream write error."},
      {[] { throw std::bad_alloc(); }, "Out of memory."},
  };
  for (const Case& c : cases) {
    boxes_.clear();
    TFailing failing(c.fail);
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&failing, &event);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, c.shown);
    EXPECT_EQ(boxes_[0].title, "Tessary");
    EXPECT_EQ(boxes_[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes_[0].buttons, QStringList{"OK"});
  }
}

TEST_F(StartupTest, ReportShowsANameThatLooksLikeMarkupAsItIs) {
  TForm1& window = ShowWindow();
  const QString name = dir_.filePath("<b>draft</b> <i>notes</i>.fxt");
  // The hook returns this name as the file picked in the Open dialog. The file does not exist, so
  // opening it fails and is reported.
  TOpenDialog::SetHook([&](const QString&) { return std::optional<QString>(name); });
  window.openbutton->click();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Cannot open file " + name + ".");
  // Shown as plain text, the tags in the name appear literally instead of being rendered as
  // markup.
  EXPECT_TRUE(boxes_[0].plainText);
}

TEST_F(StartupTest, ReportBoxHasOneOkButton) {
  ReportError("Stream write error");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_TRUE(boxes_[0].isMessageBox);
  EXPECT_EQ(boxes_[0].buttons.size(), 1);
  // The single button is both the default and the Escape button, so Enter and Escape each close
  // the box.
  EXPECT_TRUE(boxes_[0].defaultIsEscape);
}

}  // namespace
}  // namespace tessary::app::testing
