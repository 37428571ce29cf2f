// Tests of the find and replace dialogs: their state, the options each press records, hiding
// and showing again, and the signals the search commands listen to.
#include "app/FindDialogs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace tessary::app;

namespace {

// An owner window like the main one, with both dialogs, recording every event they fire
// together with the sender's state at that moment.
class FindDialogsTest : public ::testing::Test {
 protected:
  // A snapshot taken when the signal fires, because later presses change the dialog's text and
  // options.
  struct Fired {
    const char* event;
    TFindDialog* sender;
    QString findText;
    TFindOptions options;
  };

  // The owner is shown first so the dialogs have a visible parent. Both dialogs' OnFind signals
  // feed one recorder, and the replace dialog's OnReplace feeds it too.
  void SetUp() override {
    owner_ = std::make_unique<QWidget>();
    owner_->resize(400, 300);
    owner_->show();
    find_ = new TFindDialog(owner_.get());
    replace_ = new TReplaceDialog(owner_.get());
    // The cast gives the initializer list a single element type.
    for (TFindDialog* dialog : {find_, static_cast<TFindDialog*>(replace_)}) {
      QObject::connect(dialog, &TFindDialog::OnFind, [this](TFindDialog* sender) {
        fired_.push_back({"OnFind", sender, sender->FindText(), sender->Options()});
      });
    }
    QObject::connect(replace_, &TReplaceDialog::OnReplace, [this](TReplaceDialog* sender) {
      fired_.push_back({"OnReplace", sender, sender->FindText(), sender->Options()});
    });
  }

  // The owner's own isActiveWindow() says yes while one of its dialogs is active.
  void ActivateOwner() {
    owner_->activateWindow();
    // Activation is asynchronous, so the check polls until the application's active window is the
    // owner itself.
    EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == owner_.get(); }));
  }

  std::unique_ptr<QWidget> owner_;
  TFindDialog* find_ = nullptr;
  TReplaceDialog* replace_ = nullptr;
  std::vector<Fired> fired_;
};

TEST_F(FindDialogsTest, StartHiddenModelessEmptyAndSearchingDown) {
  for (TFindDialog* dialog : {find_, static_cast<TFindDialog*>(replace_)}) {
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_TRUE(dialog->FindText().isEmpty());
    // A fresh dialog's options are frDown alone: no button flag and no match options.
    EXPECT_EQ(dialog->Options(), TFindOptions(frDown));
    EXPECT_FALSE(dialog->Position().has_value());
    EXPECT_FALSE(dialog->MatchCaseBox()->isChecked());
    EXPECT_FALSE(dialog->WholeWordBox()->isChecked());
  }
  EXPECT_TRUE(find_->DownButton()->isChecked());
  EXPECT_FALSE(find_->UpButton()->isChecked());
  EXPECT_TRUE(replace_->ReplaceText().isEmpty());
  // The replace dialog offers no direction: its searches always go down.
  EXPECT_EQ(replace_->UpButton(), nullptr);
  EXPECT_EQ(replace_->DownButton(), nullptr);
  // Not even an unnamed radio button exists in the replace dialog.
  EXPECT_TRUE(replace_->findChildren<QRadioButton*>().isEmpty());
}

TEST_F(FindDialogsTest, FindNextRecordsTheControlsAtEachPress) {
  struct Press {
    bool up, matchCase, wholeWord;
    TFindOptions expected;
  };
  // Each row's expected value differs from the previous row's result, so the EXPECT_NE before
  // every click proves the checkbox and radio changes alone changed nothing. Checking Up drops
  // frDown.
  const Press presses[] = {
      {false, false, false, frDown | frFindNext},
      {true, true, false, frFindNext | frMatchCase},
      {true, false, true, frFindNext | frWholeWord},
      {false, true, true, frDown | frFindNext | frMatchCase | frWholeWord},
      {false, false, false, frDown | frFindNext},
  };
  // The dialog must be shown for the mouse click to reach its button.
  find_->Execute();
  find_->SetFindText(QStringLiteral("cat"));
  for (const Press& p : presses) {
    (p.up ? find_->UpButton() : find_->DownButton())->setChecked(true);
    find_->MatchCaseBox()->setChecked(p.matchCase);
    find_->WholeWordBox()->setChecked(p.wholeWord);
    // Options follow presses, not clicks on the controls.
    EXPECT_NE(find_->Options(), p.expected);
    QTest::mouseClick(find_->FindNextButton(), Qt::LeftButton);
    EXPECT_EQ(find_->Options(), p.expected);
  }
}

TEST_F(FindDialogsTest, ReplaceButtonsSetOnlyTheirOwnFlag) {
  replace_->Execute();
  replace_->SetFindText(QStringLiteral("a"));
  replace_->SetReplaceText(QStringLiteral("b"));
  replace_->MatchCaseBox()->setChecked(true);

  // Each press replaces the previous button's flag: after Replace All, frReplace is gone.
  replace_->ReplaceButton()->click();
  EXPECT_EQ(replace_->Options(), frDown | frMatchCase | frReplace);
  replace_->ReplaceAllButton()->click();
  EXPECT_EQ(replace_->Options(), frDown | frMatchCase | frReplaceAll);
  replace_->WholeWordBox()->setChecked(true);
  replace_->FindNextButton()->click();
  EXPECT_EQ(replace_->Options(), frDown | frMatchCase | frWholeWord | frFindNext);
  // A replace-dialog search never runs up, whatever options were set on it from outside.
  replace_->SetOptions(frMatchCase);
  replace_->ReplaceButton()->click();
  EXPECT_EQ(replace_->Options(), frDown | frMatchCase | frReplace);
}

// Cancel presses fire nothing, so four events come out of six clicks. The find dialog's options
// lack frDown because Up was checked.
TEST_F(FindDialogsTest, EachButtonFiresItsEventWithItsDialogAsSender) {
  find_->Execute();
  replace_->Execute();
  find_->SetFindText(QStringLiteral("left"));
  find_->UpButton()->setChecked(true);
  replace_->SetFindText(QStringLiteral("right"));
  replace_->SetReplaceText(QStringLiteral("RIGHT"));

  find_->FindNextButton()->click();
  replace_->FindNextButton()->click();
  replace_->ReplaceButton()->click();
  replace_->ReplaceAllButton()->click();
  find_->CancelButton()->click();
  replace_->CancelButton()->click();

  ASSERT_EQ(fired_.size(), 4u);
  EXPECT_STREQ(fired_[0].event, "OnFind");
  EXPECT_EQ(fired_[0].sender, find_);
  EXPECT_EQ(fired_[0].findText, "left");
  EXPECT_EQ(fired_[0].options, TFindOptions(frFindNext));
  EXPECT_STREQ(fired_[1].event, "OnFind");
  EXPECT_EQ(fired_[1].sender, replace_);
  EXPECT_EQ(fired_[1].findText, "right");
  EXPECT_EQ(fired_[1].options, frDown | frFindNext);
  EXPECT_STREQ(fired_[2].event, "OnReplace");
  EXPECT_EQ(fired_[2].sender, replace_);
  EXPECT_EQ(fired_[2].options, frDown | frReplace);
  EXPECT_STREQ(fired_[3].event, "OnReplace");
  EXPECT_EQ(fired_[3].options, frDown | frReplaceAll);
  EXPECT_EQ(replace_->ReplaceText(), "RIGHT");
  // Searching leaves the dialogs where they are; only Cancel hid them.
  EXPECT_FALSE(find_->isVisible());
  EXPECT_FALSE(replace_->isVisible());
}

// Return in the field acts as Find next: one OnFind with the typed text, and the dialog stays up.
TEST_F(FindDialogsTest, ReturnInTheFindTextPressesFindNextAndKeepsTheDialogShown) {
  find_->Execute();
  QTest::keyClicks(find_->FindTextEdit(), QStringLiteral("word"));
  QTest::keyClick(find_->FindTextEdit(), Qt::Key_Return);
  ASSERT_EQ(fired_.size(), 1u);
  EXPECT_EQ(fired_[0].sender, find_);
  EXPECT_EQ(fired_[0].findText, "word");
  EXPECT_TRUE(find_->isVisible());
}

// Both fields cap at 255 characters. A text with line breaks keeps only what precedes the first
// one, so "first\r\nsecond" becomes "first".
TEST_F(FindDialogsTest, TextsHoldOneLineOfAtMost255Characters) {
  const QString longText(300, QChar(u'x'));
  for (QLineEdit* edit : {find_->FindTextEdit(), replace_->ReplaceTextEdit()}) {
    EXPECT_EQ(edit->maxLength(), 255);
  }
  find_->SetFindText(longText);
  EXPECT_EQ(find_->FindText(), longText.left(255));
  replace_->SetReplaceText(longText);
  EXPECT_EQ(replace_->ReplaceText(), longText.left(255));

  find_->SetFindText(QStringLiteral("first\r\nsecond"));
  EXPECT_EQ(find_->FindText(), "first");
  replace_->SetReplaceText(QStringLiteral("one\ntwo"));
  EXPECT_EQ(replace_->ReplaceText(), "one");

  // Typing stops at the limit.
  find_->Execute();
  find_->FindTextEdit()->clear();
  // Of 260 typed keys, only the first 255 stay in the field.
  QTest::keyClicks(find_->FindTextEdit(), QString(260, QChar(u'y')));
  EXPECT_EQ(find_->FindText(), QString(255, QChar(u'y')));

  // Pasting several lines keeps the first.
  QApplication::clipboard()->setText(QStringLiteral("pasted\nmore lines\n"));
  replace_->Execute();
  replace_->ReplaceTextEdit()->clear();
  replace_->ReplaceTextEdit()->paste();
  EXPECT_EQ(replace_->ReplaceText(), "pasted");
}

TEST_F(FindDialogsTest, CancelEscapeAndCloseOnlyHideAndKeepTheState) {
  enum class Way { Cancel, Escape, Close };
  // Each pass ends by restoring Down and clearing Whole word, then searching and cancelling. Two
  // searches per pass make six events over the three passes.
  for (Way way : {Way::Cancel, Way::Escape, Way::Close}) {
    SCOPED_TRACE(static_cast<int>(way));
    find_->Execute();
    ASSERT_TRUE(find_->isVisible());
    find_->SetFindText(QStringLiteral("kept"));
    find_->UpButton()->setChecked(true);
    find_->WholeWordBox()->setChecked(true);
    find_->FindNextButton()->click();

    switch (way) {
      case Way::Cancel:
        QTest::mouseClick(find_->CancelButton(), Qt::LeftButton);
        break;
      case Way::Escape:
        QTest::keyClick(find_->FindTextEdit(), Qt::Key_Escape);
        break;
      case Way::Close:
        find_->close();
        break;
    }
    EXPECT_FALSE(find_->isVisible());
    EXPECT_EQ(find_->FindText(), "kept");
    // After hiding, the options are the controls alone: Up gives no frDown, and the button flag is
    // dropped.
    EXPECT_EQ(find_->Options(), TFindOptions(frWholeWord));

    find_->Execute();
    EXPECT_TRUE(find_->isVisible());
    EXPECT_EQ(find_->FindTextEdit()->text(), "kept");
    EXPECT_TRUE(find_->UpButton()->isChecked());
    EXPECT_TRUE(find_->WholeWordBox()->isChecked());
    EXPECT_FALSE(find_->MatchCaseBox()->isChecked());

    // Reset for the next way.
    find_->DownButton()->setChecked(true);
    find_->WholeWordBox()->setChecked(false);
    find_->FindNextButton()->click();
    find_->CancelButton()->click();
  }
  EXPECT_EQ(fired_.size(), 6u);
}

// Cancel records the controls as they stand at that moment, not as they were at the last search.
TEST_F(FindDialogsTest, CancelTakesTheControlsAsTheOptionsWithoutAButtonFlag) {
  find_->Execute();
  find_->MatchCaseBox()->setChecked(true);
  find_->FindNextButton()->click();
  find_->MatchCaseBox()->setChecked(false);
  find_->UpButton()->setChecked(true);
  find_->WholeWordBox()->setChecked(true);
  find_->CancelButton()->click();
  // What Find next (F3) will use from now on.
  EXPECT_EQ(find_->Options(), TFindOptions(frWholeWord));
  find_->Execute();
  EXPECT_TRUE(find_->UpButton()->isChecked());
  EXPECT_TRUE(find_->WholeWordBox()->isChecked());
  EXPECT_FALSE(find_->MatchCaseBox()->isChecked());

  // Escape after Replace All leaves only frDown: the button flag is cleared and the direction is
  // still down.
  replace_->Execute();
  replace_->ReplaceAllButton()->click();
  QTest::keyClick(replace_->FindTextEdit(), Qt::Key_Escape);
  EXPECT_EQ(replace_->Options(), TFindOptions(frDown));
  EXPECT_FALSE(replace_->isVisible());
  EXPECT_EQ(fired_.size(), 2u) << "Cancel and Escape fire no search";
}

// Options without frDown check Up when shown; the other flags check their boxes.
TEST_F(FindDialogsTest, SetOptionsShowsInTheControls) {
  find_->SetOptions(frMatchCase | frWholeWord);
  find_->Execute();
  EXPECT_TRUE(find_->UpButton()->isChecked());
  EXPECT_TRUE(find_->MatchCaseBox()->isChecked());
  EXPECT_TRUE(find_->WholeWordBox()->isChecked());
  find_->FindNextButton()->click();
  EXPECT_EQ(find_->Options(), frFindNext | frMatchCase | frWholeWord);
}

// Hiding by Cancel or by close() records the position, and the next Execute of a hidden dialog
// shows it there.
TEST_F(FindDialogsTest, ShowsAgainWhereItWasLastHidden) {
  for (TFindDialog* dialog : {find_, static_cast<TFindDialog*>(replace_)}) {
    dialog->Execute();
    const QPoint where(260, 170);
    dialog->move(where);
    dialog->CancelButton()->click();
    EXPECT_EQ(dialog->Position(), where);

    dialog->Execute();
    EXPECT_EQ(dialog->pos(), where);

    // Executing a shown dialog only brings it forward; it stays where the user put it.
    const QPoint moved(90, 40);
    dialog->move(moved);
    dialog->Execute();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->pos(), moved);
    dialog->close();
    EXPECT_EQ(dialog->Position(), moved);
  }
}

// A position set before the first show is used by that show.
TEST_F(FindDialogsTest, PositionCanBeGivenBeforeTheFirstShow) {
  find_->SetPosition(QPoint(333, 111));
  find_->Execute();
  EXPECT_EQ(find_->pos(), QPoint(333, 111));
}

// Making the dialog active lets focusWidget reflect where Execute put the focus; the whole
// remembered text is selected.
TEST_F(FindDialogsTest, ExecuteFocusesTheFindTextWithItSelected) {
  find_->SetFindText(QStringLiteral("again"));
  find_->Execute();
  QApplication::setActiveWindow(find_);
  EXPECT_EQ(find_->focusWidget(), find_->FindTextEdit());
  EXPECT_EQ(find_->FindTextEdit()->selectedText(), "again");
}

// A search in one dialog changes nothing in the other: the replace dialog keeps an empty text and
// frDown.
TEST_F(FindDialogsTest, BothDialogsCanBeShownAtOnceAndShareNothing) {
  find_->Execute();
  replace_->Execute();
  EXPECT_TRUE(find_->isVisible());
  EXPECT_TRUE(replace_->isVisible());
  find_->SetFindText(QStringLiteral("one"));
  find_->MatchCaseBox()->setChecked(true);
  find_->FindNextButton()->click();
  EXPECT_TRUE(replace_->FindText().isEmpty());
  EXPECT_FALSE(replace_->MatchCaseBox()->isChecked());
  EXPECT_EQ(replace_->Options(), TFindOptions(frDown));
}

// Alt+P moves focus to the replace field, Alt+M checks Match case and Alt+A presses Replace All.
// The fired options show that match case was set before the press.
TEST_F(FindDialogsTest, AccessKeysReachTheirControls) {
  replace_->Execute();
  QApplication::setActiveWindow(replace_);
  QTest::keyClick(replace_, Qt::Key_P, Qt::AltModifier);
  EXPECT_TRUE(replace_->ReplaceTextEdit()->hasFocus());
  // Buttons answer their access key with an animated click that lands a moment later.
  QTest::keyClick(replace_, Qt::Key_M, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([this] { return replace_->MatchCaseBox()->isChecked(); }));
  QTest::keyClick(replace_, Qt::Key_A, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !fired_.empty(); }));
  ASSERT_EQ(fired_.size(), 1u);
  EXPECT_STREQ(fired_[0].event, "OnReplace");
  EXPECT_EQ(fired_[0].options, frDown | frMatchCase | frReplaceAll);
}

// A stand-in for the editor: records the keys it is given, and claims one chord before the
// shortcut map as the editor claims AltGr's characters.
class KeyRecorder : public QWidget {
 public:
  using QWidget::QWidget;
  QStringList keys;

  // Keys that only modify; their own press events are left out of the record.
  static bool IsModifier(int key) {
    return key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Shift ||
           key == Qt::Key_Meta;
  }

 protected:
  // Accepting ShortcutOverride only for Ctrl+Alt+Q makes Qt deliver that chord as a key press
  // instead of firing the owner's action. Other chords are left unaccepted, so the owner's
  // shortcuts win.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride) {
      const auto* key = static_cast<QKeyEvent*>(event);
      event->setAccepted(key->keyCombination() ==
                         (Qt::ControlModifier | Qt::AltModifier | Qt::Key_Q));
      return true;
    }
    if (event->type() == QEvent::KeyPress) {
      // The modifiers' own presses come first, as from a keyboard; the chords are what count.
      const auto* key = static_cast<QKeyEvent*>(event);
      // Chords are stored as sequence text, e.g. "Ctrl+Alt+Q", to compare with the expected list.
      if (!IsModifier(key->key())) keys << QKeySequence(key->keyCombination()).toString();
      return true;
    }
    return QWidget::event(event);
  }
};

// The dialog after a search, with the window system leaving it the keyboard: the text never
// became active, as under sway's default of marking that window urgent.
class HandedKeyboardTest : public FindDialogsTest {
 protected:
  // The owner gets three shortcuts; Ctrl+Alt+Q collides with the chord the text claims. Handing
  // over happens only once the dialog is the active window.
  void SetUp() override {
    FindDialogsTest::SetUp();
    text_ = new KeyRecorder(owner_.get());
    for (const char* key : {"Ctrl+S", "Ctrl+Alt+Q", "F3"}) {
      auto* action = new QAction(owner_.get());
      action->setShortcut(QKeySequence(QString::fromLatin1(key)));
      // Each action records its own key text, so the test sees which menu keys fired.
      QObject::connect(action, &QAction::triggered, [this, key] { triggered_ << key; });
      owner_->addAction(action);
    }
    find_->Execute();
    ASSERT_TRUE(QTest::qWaitForWindowActive(find_));
    find_->HandKeyboardTo(text_);
  }

  // Keys as the window system delivers them to the dialog's window.
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Sending to the QWindow runs Qt's window-level key path, with its shortcut handling, rather
    // than a direct delivery to one widget.
    QTest::keyClick(find_->windowHandle(), key, modifiers);
  }

  KeyRecorder* text_ = nullptr;
  QStringList triggered_;
};

// X and Return reach the text. Ctrl+S and F3 fire the owner's actions, and the claimed Ctrl+Alt+Q
// reaches the text too, while the field stays empty.
TEST_F(HandedKeyboardTest, KeysGoOnToTheTextAndItsWindowsMenuKeys) {
  EXPECT_EQ(find_->KeyboardHandedTo(), text_);
  Press(Qt::Key_X);
  Press(Qt::Key_S, Qt::ControlModifier);
  Press(Qt::Key_F3);
  // Claimed by the text ahead of the menu key of the same chord.
  Press(Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
  Press(Qt::Key_Return);
  EXPECT_EQ(text_->keys, QStringList({"X", "Ctrl+Alt+Q", "Return"}));
  EXPECT_EQ(triggered_, QStringList({"Ctrl+S", "F3"}));
  EXPECT_TRUE(find_->FindTextEdit()->text().isEmpty());
  // Return went to the text: no second search.
  EXPECT_TRUE(fired_.empty());
  EXPECT_TRUE(find_->isVisible());
}

TEST_F(HandedKeyboardTest, TheDialogHasItsKeysBackOnceTheUserOrTheWindowSystemTurnsToIt) {
  // Each case is a way of turning back to the dialog; each must end the hand-over.
  const struct {
    const char* how;
    std::function<void()> turn;
  } cases[] = {
      {"a click in its field",
       [this] {
         const QPoint inField = find_->FindTextEdit()->geometry().center();
         QTest::mouseClick(find_->windowHandle(), Qt::LeftButton, {}, inField);
       }},
      {"Execute", [this] { find_->Execute(); }},
      {"the window system moving the keyboard on and back",
       [this] {
         ActivateOwner();
         find_->activateWindow();
       }},
      {"hiding and showing again",
       [this] {
         find_->CancelButton()->click();
         find_->Execute();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    find_->Execute();
    ASSERT_TRUE(QTest::qWaitForWindowActive(find_));
    // Cleared so that "y" is the field's whole text afterwards.
    find_->FindTextEdit()->clear();
    find_->HandKeyboardTo(text_);
    ASSERT_EQ(find_->KeyboardHandedTo(), text_);
    c.turn();
    ASSERT_TRUE(QTest::qWaitForWindowActive(find_));
    EXPECT_EQ(find_->KeyboardHandedTo(), nullptr);
    // Focus is put back in the field, so an ended hand-over shows as the key landing there and not
    // in the text.
    find_->FindTextEdit()->setFocus();
    text_->keys.clear();
    Press(Qt::Key_Y);
    EXPECT_EQ(find_->FindTextEdit()->text(), "y");
    EXPECT_TRUE(text_->keys.isEmpty());
  }
}

// Handing the keyboard over is refused by a hidden dialog and by a shown one behind the active
// window; KeyboardHandedTo stays null both times.
TEST_F(FindDialogsTest, NothingIsHandedOnByADialogThatIsNotInFront) {
  QWidget text(owner_.get());
  // Hidden, as when F3 searches with the dialog closed.
  find_->HandKeyboardTo(&text);
  EXPECT_EQ(find_->KeyboardHandedTo(), nullptr);
  // Shown but behind the active window: the keyboard is already elsewhere.
  find_->Execute();
  ASSERT_TRUE(QTest::qWaitForWindowActive(find_));
  ActivateOwner();
  find_->HandKeyboardTo(&text);
  EXPECT_EQ(find_->KeyboardHandedTo(), nullptr);
}

TEST(ToSearchOptions, MapsTheDialogStateToASearch) {
  using namespace tessary::editor;
  struct Case {
    TFindOptions options;
    bool forReplace;
    TSynSearchOptions expected;
  };
  // A missing frDown becomes srBackward. Replace flags map only when forReplace is true, and
  // frFindNext maps to nothing.
  const Case cases[] = {
      {frDown | frFindNext, false, 0},
      {frFindNext, false, srBackward},
      {frDown | frMatchCase | frWholeWord, false, srMatchCase | srWholeWord},
      {frMatchCase | frWholeWord, false, srBackward | srMatchCase | srWholeWord},
      // Find Next and F3 never replace, whatever flags the options carry.
      {frDown | frReplace | frReplaceAll, false, 0},
      {frDown | frReplace, true, srReplace},
      {frDown | frWholeWord | frReplaceAll, true, srWholeWord | srReplaceAll},
      {frDown | frFindNext, true, 0},
  };
  for (const Case& c : cases) {
    // The trace shows the options as an integer beside the replace switch.
    SCOPED_TRACE(testing::Message()
                 << "options " << c.options.toInt() << " replace " << c.forReplace);
    EXPECT_EQ(ToSearchOptions(c.options, c.forReplace), c.expected);
  }
}

}  // namespace
