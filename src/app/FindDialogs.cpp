// The modeless find and replace dialogs whose state and button presses drive the search commands.
#include "app/FindDialogs.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace tessary::app {

namespace {

// A search never spans a line break, so a text field holds one line: anything pasted or set
// from the first line break on is dropped.
QString OneLine(const QString& text) {
  const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
  return (end < 0 ? text : text.left(end)).left(TFindDialog::MaxTextLength);
}

QLineEdit* NewTextField(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setMaxLength(TFindDialog::MaxTextLength);
  edit->setMinimumWidth(220);
  // Typing can not bring a line break in, but pasting can.
  QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
    const QString line = OneLine(text);
    if (line != text) edit->setText(line);
  });
  return edit;
}

QKeyEvent CopyOf(const QKeyEvent& key, QEvent::Type type) {
  return QKeyEvent(type, key.key(), key.modifiers(), key.nativeScanCode(), key.nativeVirtualKey(),
                   key.nativeModifiers(), key.text(), key.isAutoRepeat(), quint16(key.count()),
                   key.device());
}

// Triggers the action of window (outside skip, the dialog itself) that carries key as its
// shortcut, as the shortcut map would were window active.
bool TriggerMenuKey(const QWidget& window, const QWidget& skip, const QKeyEvent& key) {
  const QKeySequence pressed(key.keyCombination());
  for (QAction* action : window.findChildren<QAction*>()) {
    const auto* owner = qobject_cast<const QWidget*>(action->parent());
    if (owner && (owner == &skip || skip.isAncestorOf(owner))) continue;
    if (!action->isEnabled() || action->shortcutContext() == Qt::WidgetShortcut) continue;
    if (!action->shortcuts().contains(pressed)) continue;
    action->trigger();
    return true;
  }
  return false;
}

}  // namespace

editor::TSynSearchOptions ToSearchOptions(TFindOptions options, bool forReplace) {
  editor::TSynSearchOptions search = 0;
  if (!options.testFlag(frDown)) search |= editor::srBackward;
  if (options.testFlag(frMatchCase)) search |= editor::srMatchCase;
  if (options.testFlag(frWholeWord)) search |= editor::srWholeWord;
  if (forReplace && options.testFlag(frReplace)) search |= editor::srReplace;
  if (forReplace && options.testFlag(frReplaceAll)) search |= editor::srReplaceAll;
  return search;
}

TFindDialog::TFindDialog(QWidget* parent) : TFindDialog(parent, true) {
  setWindowTitle(tr("Find"));
}

TFindDialog::TFindDialog(QWidget* parent, bool withDirection) : QDialog(parent) {
  setModal(false);
  setSizeGripEnabled(false);

  findEdit_ = NewTextField(this);
  findEdit_->setObjectName(QStringLiteral("FindTextEdit"));
  auto* findLabel = new QLabel(tr("Fi&nd what:"), this);
  findLabel->setBuddy(findEdit_);

  fields_ = new QGridLayout;
  fields_->addWidget(findLabel, 0, 0);
  fields_->addWidget(findEdit_, 0, 1);

  wholeWord_ = new QCheckBox(tr("Match &whole word only"), this);
  wholeWord_->setObjectName(QStringLiteral("WholeWordBox"));
  matchCase_ = new QCheckBox(tr("&Match case"), this);
  matchCase_->setObjectName(QStringLiteral("MatchCaseBox"));
  auto* checks = new QVBoxLayout;
  checks->addWidget(wholeWord_);
  checks->addWidget(matchCase_);
  checks->addStretch();

  auto* options = new QHBoxLayout;
  options->addLayout(checks);
  if (withDirection) {
    auto* direction = new QGroupBox(tr("Direction"), this);
    up_ = new QRadioButton(tr("&Up"), direction);
    up_->setObjectName(QStringLiteral("UpButton"));
    down_ = new QRadioButton(tr("&Down"), direction);
    down_->setObjectName(QStringLiteral("DownButton"));
    down_->setChecked(true);
    auto* directionLayout = new QHBoxLayout(direction);
    directionLayout->addWidget(up_);
    directionLayout->addWidget(down_);
    options->addWidget(direction);
  }

  auto* left = new QVBoxLayout;
  left->addLayout(fields_);
  left->addLayout(options);
  left->addStretch();

  findNext_ = new QPushButton(tr("&Find Next"), this);
  findNext_->setObjectName(QStringLiteral("FindNextButton"));
  findNext_->setDefault(true);
  cancel_ = new QPushButton(tr("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("CancelButton"));
  buttons_ = new QVBoxLayout;
  buttons_->addWidget(findNext_);
  buttons_->addWidget(cancel_);
  buttons_->addStretch();

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left);
  layout->addLayout(buttons_);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(findNext_, &QPushButton::clicked, this, [this] {
    RecordPress(frFindNext);
    emit OnFind(this);
  });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

TFindDialog::~TFindDialog() = default;

void TFindDialog::Execute() {
  if (!isVisible()) {
    // Options set from outside while hidden are what the controls show.
    ShowOptions();
    if (position_) move(*position_);
    show();
    findEdit_->setFocus();
    findEdit_->selectAll();
  } else {
    raise();
  }
  TakeKeyboardBack();
  activateWindow();
}

void TFindDialog::HandKeyboardTo(QWidget* target) {
  // Already left, as after a search run with no dialog in front: nothing to pass on.
  if (!target || !isVisible() || !windowHandle() ||
      QGuiApplication::focusWindow() != windowHandle())
    return;
  keyboardTarget_ = target;
  // On the window rather than on the widgets, so that a key is seen before any field has it.
  windowHandle()->installEventFilter(this);
}

void TFindDialog::TakeKeyboardBack() {
  keyboardTarget_.clear();
  if (windowHandle()) windowHandle()->removeEventFilter(this);
}

bool TFindDialog::eventFilter(QObject* watched, QEvent* event) {
  if (keyboardTarget_ && watched == windowHandle()) {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        PassOn(static_cast<QKeyEvent&>(*event));
        return true;
      // The window system moved the keyboard on, or the user turned to the dialog.
      case QEvent::FocusOut:
      case QEvent::MouseButtonPress:
        TakeKeyboardBack();
        break;
      default:
        break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TFindDialog::PassOn(QKeyEvent& key) {
  const QPointer<QWidget> target = keyboardTarget_;
  if (key.type() == QEvent::KeyPress) {
    QKeyEvent claim = CopyOf(key, QEvent::ShortcutOverride);
    claim.ignore();
    QCoreApplication::sendEvent(target, &claim);
    if (!target) return;
    // The action may close this dialog or the window; nothing of them is touched after it.
    if (!claim.isAccepted() && TriggerMenuKey(*target->window(), *this, key)) return;
  }
  QKeyEvent delivered = CopyOf(key, key.type());
  QCoreApplication::sendEvent(target, &delivered);
}

QPoint TFindDialog::PlaceClearOf(const QRect& ownerFrame, const QRect& keepVisible) const {
  // Before the first show the window frame is not known; the size the layout asks for stands
  // in for it.
  const QSize size = isVisible() ? frameGeometry().size() : sizeHint();
  const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
  const QRect area = shown ? shown->availableGeometry() : QRect(ownerFrame.topLeft(), size);
  const QPoint beside[] = {
      {ownerFrame.right() + 1, ownerFrame.top()},
      {ownerFrame.left(), ownerFrame.bottom() + 1},
      {ownerFrame.left() - size.width(), ownerFrame.top()},
      {ownerFrame.left(), ownerFrame.top() - size.height()},
  };
  for (const QPoint& corner : beside) {
    if (area.contains(QRect(corner, size))) return corner;
  }
  // No room outside the window: inside it, at the top or the bottom, whichever the match
  // is not in, and kept on the screen.
  const bool matchHigh = keepVisible.center().y() < ownerFrame.center().y();
  QPoint corner(ownerFrame.right() - size.width() + 1,
                matchHigh ? ownerFrame.bottom() - size.height() + 1 : ownerFrame.top());
  corner.setX(
      std::clamp(corner.x(), area.left(), std::max(area.left(), area.right() - size.width() + 1)));
  corner.setY(
      std::clamp(corner.y(), area.top(), std::max(area.top(), area.bottom() - size.height() + 1)));
  return corner;
}

void TFindDialog::MoveClearOf(const QRect& ownerFrame, const QRect& keepVisible) {
  if (!isVisible() || !frameGeometry().intersects(keepVisible)) return;
  move(PlaceClearOf(ownerFrame, keepVisible));
}

QString TFindDialog::FindText() const {
  return findEdit_->text();
}

void TFindDialog::SetFindText(const QString& text) {
  findEdit_->setText(OneLine(text));
}

void TFindDialog::SetOptions(TFindOptions options) {
  options_ = options;
  ShowOptions();
}

void TFindDialog::hideEvent(QHideEvent* event) {
  // Cancel, Escape and the close control all come here through hide(); the window system
  // hiding the dialog along with its minimised owner does too, which does no harm.
  position_ = pos();
  TakeKeyboardBack();
  QDialog::hideEvent(event);
}

void TFindDialog::reject() {
  if (isVisible()) RecordPress({});
  QDialog::reject();
}

void TFindDialog::RecordPress(TFindOptions pressed) {
  TFindOptions options = pressed;
  if (!down_ || down_->isChecked()) options |= frDown;
  if (matchCase_->isChecked()) options |= frMatchCase;
  if (wholeWord_->isChecked()) options |= frWholeWord;
  options_ = options;
}

void TFindDialog::ShowOptions() {
  matchCase_->setChecked(options_.testFlag(frMatchCase));
  wholeWord_->setChecked(options_.testFlag(frWholeWord));
  if (down_) {
    down_->setChecked(options_.testFlag(frDown));
    up_->setChecked(!options_.testFlag(frDown));
  }
}

TReplaceDialog::TReplaceDialog(QWidget* parent) : TFindDialog(parent, false) {
  setWindowTitle(tr("Replace"));

  replaceEdit_ = NewTextField(this);
  replaceEdit_->setObjectName(QStringLiteral("ReplaceTextEdit"));
  auto* replaceLabel = new QLabel(tr("Re&place with:"), this);
  replaceLabel->setBuddy(replaceEdit_);
  fields_->addWidget(replaceLabel, 1, 0);
  fields_->addWidget(replaceEdit_, 1, 1);

  replace_ = new QPushButton(tr("&Replace"), this);
  replace_->setObjectName(QStringLiteral("ReplaceButton"));
  replaceAll_ = new QPushButton(tr("Replace &All"), this);
  replaceAll_->setObjectName(QStringLiteral("ReplaceAllButton"));
  buttons_->insertWidget(1, replace_);
  buttons_->insertWidget(2, replaceAll_);

  // Widgets made here would otherwise come last in the Tab order, after Cancel.
  setTabOrder(FindTextEdit(), replaceEdit_);
  setTabOrder(replaceEdit_, WholeWordBox());
  setTabOrder(MatchCaseBox(), FindNextButton());
  setTabOrder(FindNextButton(), replace_);
  setTabOrder(replace_, replaceAll_);
  setTabOrder(replaceAll_, CancelButton());

  connect(replace_, &QPushButton::clicked, this, [this] {
    RecordPress(frReplace);
    emit OnReplace(this);
  });
  connect(replaceAll_, &QPushButton::clicked, this, [this] {
    RecordPress(frReplaceAll);
    emit OnReplace(this);
  });
}

TReplaceDialog::~TReplaceDialog() = default;

QString TReplaceDialog::ReplaceText() const {
  return replaceEdit_->text();
}

void TReplaceDialog::SetReplaceText(const QString& text) {
  replaceEdit_->setText(OneLine(text));
}

}  // namespace tessary::app
