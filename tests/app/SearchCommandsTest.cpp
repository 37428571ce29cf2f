// Find, Find next, Replace and Replace All driven as a user would: the window's menu items,
// toolbar buttons and keys open the dialogs, text is typed into their fields and their buttons
// are clicked.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>

#include <QScreen>
#include "app/FindDialogs.h"

#include "WindowFixture.h"

namespace tessary::editor {
void PrintTo(TBufferCoord c, std::ostream* os) {
  *os << "(" << c.Char << "," << c.Line << ")";
}
}  // namespace tessary::editor

namespace tessary::app::testing {
namespace {

using editor::TBufferCoord;

class SearchCommandsTest : public WindowTest {
 protected:
  // The window with a text, the caret at its start and the window active, as after a load.
  TForm1& Start(const std::string& text) {
    TForm1& window = ShowWindow();
    Model().SetText(text);
    Model().SetCaretXY({1, 1});
    return window;
  }

  // Types into a dialog's field the way a user replaces what it shows.
  static void TypeInto(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    for (QChar ch : text) {
      if (ch.unicode() < 0x80) {
        QTest::keyClick(edit, char(ch.unicode()));
      } else {
        // A key of a layout that has the character, such as a dead-key composition gives.
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
      }
    }
  }

  static void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  // Sets a check box or picks a direction the way a click on it does.
  static void Check(QCheckBox* box, bool on) {
    if (box->isChecked() != on) box->click();
  }
  static void Choose(QRadioButton* button) { button->click(); }

  // The main window is the active one again and the editor holds the focus.
  void ExpectFocusInEditor() {
    // Activation arrives through the event queue. The window's own isActiveWindow() would
    // already answer yes while its dialog is active.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window_.get(); }));
    EXPECT_EQ(QApplication::focusWidget(), window_->text_);
  }

  struct TFound {
    TBufferCoord begin, end, caret;
    friend bool operator==(const TFound&, const TFound&) = default;
    friend void PrintTo(const TFound& f, std::ostream* os) {
      *os << "selected (" << f.begin.Char << "," << f.begin.Line << ")-(" << f.end.Char << ","
          << f.end.Line << "), caret (" << f.caret.Char << "," << f.caret.Line << ")";
    }
  };
  TFound Found() { return {Model().BlockBegin(), Model().BlockEnd(), Model().CaretXY()}; }
  static TFound At(int line, int from, int to, bool backward = false) {
    return {{from, line}, {to, line}, {backward ? from : to, line}};
  }
};

TEST_F(SearchCommandsTest, TheDialogsLeaveTheMatchInView) {
  // The first time a dialog opens beside the window when the screen has room, and never over
  // the text the search is about to select; a match found under a dialog moves it away.
  TForm1& window = Start("[one\r\ntwo target\r\nthree\r\n");
  const auto globalCell = [&](TBufferCoord pos) {
    const QPointF at = window.text_->PointOf(pos);
    return QRect(window.text_->viewport()->mapToGlobal(at.toPoint()),
                 QSize(int(window.text_->CharAdvance()) + 1, window.text_->LineHeight()));
  };
  const QRect screen = window.screen()->availableGeometry();
  for (TFindDialog* dialog : {static_cast<TFindDialog*>(window.FindDialog1),
                              static_cast<TFindDialog*>(window.ReplaceDialog1)}) {
    dialog == window.FindDialog1 ? window.Find1->trigger() : window.replacebutton->click();
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_TRUE(screen.contains(dialog->frameGeometry())) << "off the screen";
    EXPECT_FALSE(dialog->frameGeometry().intersects(globalCell({1, 1})));
    // Put over the line where the match is, then Find Next: it goes where the match shows.
    dialog->move(globalCell({5, 2}).topLeft() - QPoint(10, 5));
    ASSERT_TRUE(dialog->frameGeometry().intersects(globalCell({5, 2})));
    Model().SetCaretXY({1, 1});
    TypeInto(dialog->FindTextEdit(), "target");
    Click(dialog->FindNextButton());
    EXPECT_EQ(Found(), At(2, 5, 11));
    EXPECT_FALSE(dialog->frameGeometry().intersects(globalCell({5, 2})));
    EXPECT_FALSE(dialog->frameGeometry().intersects(globalCell({10, 2})));
    // Where it was put when nothing is under it, it stays: a moved dialog is the user's.
    const QPoint placed = dialog->pos();
    Model().SetCaretXY({1, 1});
    Click(dialog->FindNextButton());
    EXPECT_EQ(dialog->pos(), placed);
    dialog->hide();
  }
}

TEST(FindDialogPlacement, BesideTheWindowWhereTheScreenHasRoomElseAwayFromTheMatch) {
  TFindDialog dialog;
  const QSize size = dialog.sizeHint();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect small(area.left() + 20, area.top() + 20, 300, 200);
  const QRect wide(area.left(), area.top() + 20, area.width(), 200);
  const QRect full = area;
  const QRect matchHigh(full.left() + 10, full.top() + 30, 40, 15);
  const QRect matchLow(full.left() + 10, full.bottom() - 30, 40, 15);
  // A small window at the top left: to its right.
  EXPECT_EQ(dialog.PlaceClearOf(small, matchHigh), QPoint(small.right() + 1, small.top()));
  // As wide as the screen: below it.
  EXPECT_EQ(dialog.PlaceClearOf(wide, matchHigh), QPoint(wide.left(), wide.bottom() + 1));
  // Filling the screen: inside, at the edge away from the match, on the screen.
  for (const QRect& match : {matchHigh, matchLow}) {
    const QRect placed(dialog.PlaceClearOf(full, match), size);
    EXPECT_TRUE(area.contains(placed));
    EXPECT_FALSE(placed.intersects(match));
  }
}

TEST_F(SearchCommandsTest, FindElementsShowTheDialogWithoutSearching) {
  TForm1& window = Start("cat cat\r\n");
  struct Way {
    const char* what;
    std::function<void()> fire;
  };
  const Way ways[] = {
      {"menu item", [&] { window.Find1->trigger(); }},
      {"toolbar button", [&] { Click(window.findbutton); }},
      {"key", [&] { Key(Qt::Key_F, Qt::ControlModifier); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    window.FindDialog1->hide();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.FindDialog1->SetFindText(QStringLiteral("cat"));
    way.fire();
    EXPECT_TRUE(window.FindDialog1->isVisible());
    EXPECT_FALSE(window.ReplaceDialog1->isVisible());
    EXPECT_FALSE(Model().SelAvail());
    EXPECT_EQ(Model().CaretXY(), (TBufferCoord{1, 1}));
    // A second press while it is shown only brings it forward, keeping what it holds.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.Find1->trigger();
    EXPECT_TRUE(window.FindDialog1->isVisible());
    EXPECT_EQ(window.FindDialog1->FindText(), "cat");
    EXPECT_FALSE(Model().SelAvail());
  }
}

TEST_F(SearchCommandsTest, ReplaceButtonShowsTheReplaceDialogWithoutSearching) {
  TForm1& window = Start("cat cat\r\n");
  window.ReplaceDialog1->SetFindText(QStringLiteral("cat"));
  window.ReplaceDialog1->SetReplaceText(QStringLiteral("dog"));
  Click(window.replacebutton);
  EXPECT_TRUE(window.ReplaceDialog1->isVisible());
  EXPECT_FALSE(window.FindDialog1->isVisible());
  Click(window.replacebutton);
  EXPECT_TRUE(window.ReplaceDialog1->isVisible());
  EXPECT_EQ(Lines(), "cat cat");
  EXPECT_FALSE(Model().SelAvail());
}

TEST_F(SearchCommandsTest, FindNextWalksThroughTheTextAndHandsTheFocusBack) {
  TForm1& window = Start("a cat\r\nconcat cat\r\n");
  Key(Qt::Key_F, Qt::ControlModifier);
  TFindDialog* dialog = window.FindDialog1;
  ASSERT_TRUE(dialog->isVisible());
  TypeInto(dialog->FindTextEdit(), QStringLiteral("cat"));

  const TFound expected[] = {At(1, 3, 6), At(2, 4, 7), At(2, 8, 11)};
  for (const TFound& found : expected) {
    // The user goes back to the dialog for each press.
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    Click(dialog->FindNextButton());
    EXPECT_EQ(Found(), found);
    EXPECT_TRUE(dialog->isVisible());
    ExpectFocusInEditor();
  }
  // Nothing further on: everything stays as it was, and the focus still goes to the editor.
  dialog->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  Click(dialog->FindNextButton());
  EXPECT_EQ(Found(), At(2, 8, 11));
  ExpectFocusInEditor();
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(SearchCommandsTest, TheDialogsCheckBoxesAndDirectionShapeTheSearch) {
  struct Case {
    const char* what;
    QString find;
    bool up, matchCase, wholeWord;
    TBufferCoord caret;
    TFound found;
  };
  // Line 1: "Cat cats cat_dog concat cat.", line 2: "CAT".
  const Case cases[] = {
      {"any case", "CAT", false, false, false, {1, 1}, At(1, 1, 4)},
      {"match case", "CAT", false, true, false, {1, 1}, At(2, 1, 4)},
      {"whole word skips cats and concat", "cat", false, false, true, {2, 1}, At(1, 10, 13)},
      {"whole word after the underscore word", "cat", false, false, true, {11, 1}, At(1, 25, 28)},
      {"up from the end", "cat", true, false, false, {4, 2}, At(2, 1, 4, true)},
      {"up, match case, whole word", "cat", true, true, true, {25, 1}, At(1, 10, 13, true)},
      {"up from an occurrence's first character",
       "cat",
       true,
       false,
       false,
       {10, 1},
       At(1, 5, 8, true)},
  };
  TForm1& window = Start("Cat cats cat_dog concat cat.\r\nCAT\r\n");
  Click(window.findbutton);
  TFindDialog* dialog = window.FindDialog1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model().SetCaretXY(c.caret);
    TypeInto(dialog->FindTextEdit(), c.find);
    Choose(c.up ? dialog->UpButton() : dialog->DownButton());
    Check(dialog->MatchCaseBox(), c.matchCase);
    Check(dialog->WholeWordBox(), c.wholeWord);
    Click(dialog->FindNextButton());
    EXPECT_EQ(Found(), c.found);
  }
}

TEST_F(SearchCommandsTest, F3RepeatsTheFindDialogsSearchWhetherOrNotItIsShown) {
  TForm1& window = Start("one two one two one\r\n");
  // Before the find dialog was ever used there is nothing to repeat, whatever the replace
  // dialog holds.
  window.ReplaceDialog1->Execute();
  TypeInto(window.ReplaceDialog1->FindTextEdit(), QStringLiteral("two"));
  window.ReplaceDialog1->hide();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  Key(Qt::Key_F3);
  EXPECT_FALSE(Model().SelAvail());
  EXPECT_EQ(Model().CaretXY(), (TBufferCoord{1, 1}));

  Key(Qt::Key_F, Qt::ControlModifier);
  TFindDialog* dialog = window.FindDialog1;
  TypeInto(dialog->FindTextEdit(), QStringLiteral("ONE"));
  Click(dialog->FindNextButton());
  EXPECT_EQ(Found(), At(1, 1, 4));
  ExpectFocusInEditor();

  // Shown: F3 searches on from the caret; the focus stays in the editor.
  Key(Qt::Key_F3);
  EXPECT_EQ(Found(), At(1, 9, 12));
  EXPECT_EQ(QApplication::focusWidget(), window.text_);
  // Hidden by Cancel: the menu item still uses its text and options.
  dialog->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  Click(dialog->CancelButton());
  EXPECT_FALSE(dialog->isVisible());
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  window.Findnext1->trigger();
  EXPECT_EQ(Found(), At(1, 17, 20));
  Key(Qt::Key_F3);
  EXPECT_EQ(Found(), At(1, 17, 20));

  // Direction and check boxes come along too.
  dialog->Execute();
  TypeInto(dialog->FindTextEdit(), QStringLiteral("two"));
  Choose(dialog->UpButton());
  Check(dialog->MatchCaseBox(), true);
  Click(dialog->FindNextButton());
  EXPECT_EQ(Found(), At(1, 13, 16, true));
  ExpectFocusInEditor();
  Key(Qt::Key_F3);
  EXPECT_EQ(Found(), At(1, 5, 8, true));
  TypeInto(dialog->FindTextEdit(), QStringLiteral("TWO"));
  Click(dialog->FindNextButton());
  ExpectFocusInEditor();
  Model().SetCaretXY({20, 1});
  Key(Qt::Key_F3);
  EXPECT_FALSE(Model().SelAvail());
  EXPECT_EQ(Model().CaretXY(), (TBufferCoord{20, 1}));
  EXPECT_TRUE(dialog->isVisible());
}

TEST_F(SearchCommandsTest, ReplaceDialogSearchesForwardWithItsOwnTextAndOptions) {
  TForm1& window = Start("red green red green\r\n");
  // The find dialog holds other text and searches up; neither matters to the replace dialog.
  window.FindDialog1->SetFindText(QStringLiteral("red"));
  window.FindDialog1->SetOptions(frMatchCase);
  Model().SetCaretXY({6, 1});

  Click(window.replacebutton);
  TReplaceDialog* dialog = window.ReplaceDialog1;
  TypeInto(dialog->FindTextEdit(), QStringLiteral("GREEN"));
  Click(dialog->FindNextButton());
  EXPECT_EQ(Found(), At(1, 15, 20));
  EXPECT_TRUE(dialog->isVisible());
  ExpectFocusInEditor();
  EXPECT_EQ(Lines(), "red green red green");
}

TEST_F(SearchCommandsTest, ReplaceWalksOccurrenceByOccurrence) {
  TForm1& window = Start("a.b a.b\r\na.b\r\n");
  Click(window.replacebutton);
  TReplaceDialog* dialog = window.ReplaceDialog1;
  TypeInto(dialog->FindTextEdit(), QStringLiteral("a.b"));
  TypeInto(dialog->ReplaceTextEdit(), QStringLiteral("xy"));

  // Find Next selects the first; Replace then changes the one after it.
  Click(dialog->FindNextButton());
  EXPECT_EQ(Found(), At(1, 1, 4));
  dialog->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  Click(dialog->ReplaceButton());
  EXPECT_EQ(Lines(), "a.b xy|a.b");
  EXPECT_EQ(Model().CaretXY(), (TBufferCoord{7, 1}));
  EXPECT_TRUE(dialog->isVisible());
  ExpectFocusInEditor();
  EXPECT_TRUE(Model().Document().Modified());

  Click(dialog->ReplaceButton());
  EXPECT_EQ(Lines(), "a.b xy|xy");
  EXPECT_EQ(Model().CaretXY(), (TBufferCoord{3, 2}));
  Click(dialog->ReplaceButton());
  EXPECT_EQ(Lines(), "a.b xy|xy");
  ExpectFocusInEditor();

  // Each press is its own step: a replacement is a deletion and an insertion, which grouped
  // undo never runs together with the next.
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Lines(), "a.b xy|a.b");
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Lines(), "a.b a.b|a.b");
}

TEST_F(SearchCommandsTest, ReplaceAllChangesEveryOccurrenceFromTheCaretOn) {
  struct Case {
    const char* what;
    QString find, replace;
    bool matchCase, wholeWord;
    TBufferCoord caret;
    std::string lines;
  };
  const std::string text = "aaaa Cat cat\r\ncats cat\r\n";
  const Case cases[] = {
      {"two letters by one", "aa", "b", false, false, {1, 1}, "bb Cat cat|cats cat"},
      {"a letter by itself twice, once each",
       "a",
       "aa",
       true,
       false,
       {1, 1},
       "aaaaaaaa Caat caat|caats caat"},
      {"from the caret on only", "cat", "dog", false, false, {8, 1}, "aaaa Cat dog|dogs dog"},
      {"empty replacement deletes", "cat", "", false, true, {1, 1}, "aaaa  |cats "},
      {"match case", "Cat", "X", true, false, {1, 1}, "aaaa X cat|cats cat"},
  };
  TForm1& window = Start(text);
  Click(window.replacebutton);
  TReplaceDialog* dialog = window.ReplaceDialog1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model().SetText(text);
    Model().SetCaretXY(c.caret);
    TypeInto(dialog->FindTextEdit(), c.find);
    TypeInto(dialog->ReplaceTextEdit(), c.replace);
    Check(dialog->MatchCaseBox(), c.matchCase);
    Check(dialog->WholeWordBox(), c.wholeWord);
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    Click(dialog->ReplaceAllButton());
    EXPECT_EQ(Lines(), c.lines);
    EXPECT_TRUE(dialog->isVisible());
    ExpectFocusInEditor();
  }
  // Find Next in the same dialog never replaces, whatever was pressed before.
  Model().SetText(text);
  Model().SetCaretXY({1, 1});
  Click(dialog->FindNextButton());
  EXPECT_EQ(Lines(), "aaaa Cat cat|cats cat");
  EXPECT_EQ(Found(), At(1, 6, 9));
}

TEST_F(SearchCommandsTest, TheViewFollowsAnOccurrenceFarDown) {
  std::string text;
  for (int i = 1; i <= 400; ++i)
    text += (i == 300 ? "needle" : "hay " + std::to_string(i)) + "\r\n";
  TForm1& window = Start(text);
  Key(Qt::Key_F, Qt::ControlModifier);
  TypeInto(window.FindDialog1->FindTextEdit(), QStringLiteral("needle"));
  Click(window.FindDialog1->FindNextButton());
  EXPECT_EQ(Found(), At(300, 1, 7));
  const int top = Model().TopLine();
  EXPECT_LE(top, 300);
  EXPECT_GE(top + Model().LinesInWindow() - 1, 300);
  EXPECT_EQ(window.text_->verticalScrollBar()->value(), top);
}

TEST_F(SearchCommandsTest, FindTextsAreTheCodePagesCharacters) {
  // "é" is the byte 0xE9 of the text; a character the code page lacks occurs nowhere, so the
  // rest of the find text must not be searched for on its own.
  TForm1& window = Start("caf\xE9 cafe\r\n");
  Click(window.findbutton);
  TFindDialog* dialog = window.FindDialog1;
  TypeInto(dialog->FindTextEdit(), QString::fromUtf8("CAF\xC3\x89"));
  Click(dialog->FindNextButton());
  EXPECT_EQ(Found(), At(1, 1, 5));
  Model().SetCaretXY({1, 1});
  TypeInto(dialog->FindTextEdit(), QString::fromUtf8("caf\xE2\x88\x9E"));
  Click(dialog->FindNextButton());
  EXPECT_FALSE(Model().SelAvail());
  EXPECT_EQ(Model().CaretXY(), (TBufferCoord{1, 1}));

  Click(window.replacebutton);
  TypeInto(window.ReplaceDialog1->FindTextEdit(), QStringLiteral("cafe"));
  TypeInto(window.ReplaceDialog1->ReplaceTextEdit(), QString::fromUtf8("th\xC3\xA9"));
  Click(window.ReplaceDialog1->ReplaceAllButton());
  EXPECT_EQ(Lines(), "caf\xE9 th\xE9");
}

}  // namespace
}  // namespace tessary::app::testing
