// The modeless find and replace dialogs whose state and button presses drive the search commands.
#pragma once

#include <QDialog>
#include <QFlags>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <optional>

#include "editor/SynEditTypes.h"

class QCheckBox;
class QGridLayout;
class QHideEvent;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace tessary::app {

// What the dialog's controls showed and which button was pressed, as of the last press.
enum TFindOption : unsigned {
  frDown = 0x01,        // search towards the end of the text
  frFindNext = 0x02,    // the press was Find Next
  frMatchCase = 0x04,   // compare letter case exactly
  frWholeWord = 0x08,   // only whole words count
  frReplace = 0x10,     // the press was Replace
  frReplaceAll = 0x20,  // the press was Replace All
};
Q_DECLARE_FLAGS(TFindOptions, TFindOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFindOptions)

// The search a dialog's options ask for. Only a replace request (forReplace) passes frReplace
// and frReplaceAll on, so Find Next and Find next (F3) never replace whatever the options hold.
editor::TSynSearchOptions ToSearchOptions(TFindOptions options, bool forReplace);

// Find dialog: a one-line find text, Match case, Whole word, Up/Down, Find Next and Cancel.
// It never closes itself after a search; Cancel, Escape and the close control only hide it, and
// the next Execute() shows it again with its texts, options and position as they were.
class TFindDialog : public QDialog {
  Q_OBJECT

 public:
  // The longest find or replace text a dialog holds, in characters.
  static constexpr int MaxTextLength = 255;

  explicit TFindDialog(QWidget* parent = nullptr);
  ~TFindDialog() override;

  // Shows the dialog where it last stood, or brings it to the front when it is already shown.
  // The keyboard is the dialog's again, should it have been handed to the text.
  void Execute();

  // After a search from the dialog the keyboard belongs to target (the text), the dialog
  // staying shown; the caller asks the window system to activate target's window. One may not
  // (sway, by default, marks that window urgent and leaves the keyboard here), so until the
  // dialog loses the keyboard or the user turns to it (a click in it, Execute()), the keys it
  // receives go on to target, its window's menu keys included, as they would there.
  void HandKeyboardTo(QWidget* target);
  QWidget* KeyboardHandedTo() const { return keyboardTarget_.data(); }

  QString FindText() const;
  // Keeps the first line only, cut to MaxTextLength characters.
  void SetFindText(const QString& text);

  // [frDown] until the first button press; rebuilt from the controls at every press, Cancel's
  // included.
  TFindOptions Options() const { return options_; }
  // Stores the options and shows them in the controls.
  void SetOptions(TFindOptions options);

  // Where the dialog stood when it was last hidden; empty until then, so the window system
  // places it the first time.
  std::optional<QPoint> Position() const { return position_; }
  void SetPosition(QPoint position) { position_ = position; }

  // Where the dialog can stand without covering keepVisible (the match and the caret, in
  // screen coordinates): beside the owner's frame (right, below, left, above) where the screen
  // has room, otherwise inside it at the edge away from keepVisible.
  QPoint PlaceClearOf(const QRect& ownerFrame, const QRect& keepVisible) const;
  // Moves the shown dialog there when it covers keepVisible, as after a find that selected
  // text under it; a dialog that covers nothing stays where the user put it.
  void MoveClearOf(const QRect& ownerFrame, const QRect& keepVisible);

  // The controls, for code and tests that drive the dialog as a user would.
  QLineEdit* FindTextEdit() const { return findEdit_; }
  QCheckBox* MatchCaseBox() const { return matchCase_; }
  QCheckBox* WholeWordBox() const { return wholeWord_; }
  QRadioButton* UpButton() const { return up_; }      // null in the replace dialog
  QRadioButton* DownButton() const { return down_; }  // null in the replace dialog
  QPushButton* FindNextButton() const { return findNext_; }
  QPushButton* CancelButton() const { return cancel_; }

 signals:
  // Find Next was pressed; the sender's FindText() and Options() say what to look for.
  void OnFind(tessary::app::TFindDialog* sender);

 protected:
  // Builds the controls shared by both dialogs; the replace dialog has no direction choice
  // and always searches down.
  TFindDialog(QWidget* parent, bool withDirection);

  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Cancel, Escape and the close control: the controls are kept as the options, with no
  // button flag, and the dialog hides.
  void reject() override;

  // Takes the controls' state plus the pressed button's flag as the new Options().
  void RecordPress(TFindOptions pressed);

  // Rows of labelled text fields, and the column of buttons, for the replace dialog to extend.
  QGridLayout* fields_ = nullptr;
  QVBoxLayout* buttons_ = nullptr;

 private:
  void ShowOptions();
  void TakeKeyboardBack();
  // Delivers a key the dialog's window received to keyboardTarget_ as that widget's own window
  // would: the widget may claim it first, then the window's menu keys, then the widget has it.
  void PassOn(QKeyEvent& key);

  QLineEdit* findEdit_ = nullptr;
  QCheckBox* matchCase_ = nullptr;
  QCheckBox* wholeWord_ = nullptr;
  QRadioButton* up_ = nullptr;
  QRadioButton* down_ = nullptr;
  QPushButton* findNext_ = nullptr;
  QPushButton* cancel_ = nullptr;

  TFindOptions options_ = frDown;
  std::optional<QPoint> position_;
  QPointer<QWidget> keyboardTarget_;
};

// Replace dialog: find and replace texts, Match case, Whole word, Find Next, Replace,
// Replace All and Cancel. Its searches always go down, so its Options() always hold frDown.
class TReplaceDialog : public TFindDialog {
  Q_OBJECT

 public:
  explicit TReplaceDialog(QWidget* parent = nullptr);
  ~TReplaceDialog() override;

  QString ReplaceText() const;
  // Keeps the first line only, cut to MaxTextLength characters.
  void SetReplaceText(const QString& text);

  QLineEdit* ReplaceTextEdit() const { return replaceEdit_; }
  QPushButton* ReplaceButton() const { return replace_; }
  QPushButton* ReplaceAllButton() const { return replaceAll_; }

 signals:
  // Replace or Replace All was pressed; Options() holds frReplace or frReplaceAll to tell which.
  void OnReplace(tessary::app::TReplaceDialog* sender);

 private:
  QLineEdit* replaceEdit_ = nullptr;
  QPushButton* replace_ = nullptr;
  QPushButton* replaceAll_ = nullptr;
};

}  // namespace tessary::app
