// The main window: layout, menus, toolbar, the handlers they fire, and loading and saving FXT
// files.
#include "app/Unit1.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#ifdef Q_OS_WIN
#include <QFileInfo>
#else
#include <sys/stat.h>
#endif

#include "app/Application.h"
#include "app/ErrorReport.h"
#include "app/FileDialogs.h"
#include "app/FileDrop.h"
#include "app/FileNames.h"
#include "app/FindDialogs.h"
#include "app/IncomingText.h"
#include "app/ModalDialogs.h"
#include "app/Pictures.h"
#include "app/SynMemo.h"
#include "app/SynMemoAccessible.h"
#include "app/ToolbarSep.h"
#include "editor/CodePage.h"
#include "editor/Keystrokes.h"
#include "fxt/file/FxtFile.h"
#include "fxt/io/Streams.h"

// The toolbar's pictures live in a static library, whose resources need a call to be linked in.
static void InitToolbarResources() {
  Q_INIT_RESOURCE(Toolbar);
}

namespace tessary::app {

QString CurrentFileName;
TForm1* Form1 = nullptr;

namespace {

std::optional<QStringList>& CommandLine() {
  static std::optional<QStringList> arguments;
  return arguments;
}

// An existing entry that is not a directory; whether it can be read is LoadFxtFile's question.
bool FileExists(const QString& name) {
#ifdef Q_OS_WIN
  const QFileInfo info(name);
  return !name.isEmpty() && info.exists() && !info.isDir();
#else
  struct stat info;
  return !name.isEmpty() && ::stat(FileNameToBytes(name).c_str(), &info) == 0 &&
         !S_ISDIR(info.st_mode);
#endif
}

// The menu item's key, from the same table the key reference lists.
QKeySequence MenuKey(editor::TMenuCommand command) {
  return QKeySequence(QString::fromStdString(editor::ShortCutText(editor::MenuShortCut(command))),
                      QKeySequence::PortableText);
}

constexpr int kOuterWidth = 380;
constexpr int kOuterHeight = 300;
constexpr int kButtonWidth = 23;
constexpr int kButtonHeight = 22;

}  // namespace

QString ParamStr(int index) {
  const QStringList arguments = CommandLine() ? *CommandLine() : QCoreApplication::arguments();
  return arguments.value(index);
}

void OverrideCommandLine(std::optional<QStringList> arguments) {
  CommandLine() = std::move(arguments);
}

// ---- Layout ---------------------------------------------------------------------------------

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
  InitToolbarResources();
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromUtf8(kApplicationTitle));
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  // No context menu anywhere: the main window's own would offer to hide the toolbar.
  setContextMenuPolicy(Qt::PreventContextMenu);
  move(240, 130);
  resize(kOuterWidth, kOuterHeight);

  // Before the editor exists, so that a screen reader never sees it without its text.
  TSynMemoAccessible::Install();
  text_ = new TSynMemo(this);
  text_->setObjectName(QStringLiteral("text_"));
  setCentralWidget(text_);

  SaveDialog1 = new TSaveDialog(this);
  SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
  OpenDialog1 = new TOpenDialog(this);
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  FindDialog1 = new TFindDialog(this);
  FindDialog1->setObjectName(QStringLiteral("FindDialog1"));
  ReplaceDialog1 = new TReplaceDialog(this);
  ReplaceDialog1->setObjectName(QStringLiteral("ReplaceDialog1"));
  connect(FindDialog1, &TFindDialog::OnFind, this,
          [this](TFindDialog* sender) { Guarded([&] { FindDialog1Find(sender); }); });
  connect(ReplaceDialog1, &TFindDialog::OnFind, this,
          [this](TFindDialog* sender) { Guarded([&] { FindDialog1Find(sender); }); });
  connect(ReplaceDialog1, &TReplaceDialog::OnReplace, this,
          [this](TReplaceDialog* sender) { Guarded([&] { ReplaceDialog1Replace(sender); }); });

  BuildMenus();
  BuildToolbar();

  FileDropTarget1 = new TFileDropTarget(this);
  FileDropTarget1->setObjectName(QStringLiteral("FileDropTarget1"));
  FileDropTarget1->onfilesdropped = [this](int numitems, const QStringList& list) {
    Guarded([&] { FileDropTarget1filesdropped(numitems, list); });
  };
  FileDropTarget1->setActive(true);

  text_->setFocus();
}

TForm1::~TForm1() {
  if (Form1 == this) Form1 = nullptr;
}

QAction* TForm1::AddItem(QMenu* menu, const char* name, const QString& caption,
                         const QKeySequence& shortcut, const char* hint, THandler handler) {
  auto* item = new QAction(caption, this);
  item->setObjectName(QString::fromLatin1(name));
  item->setShortcut(shortcut);
  // Hints are kept with their elements but never shown: no tooltips, no status line.
  item->setProperty("hint", QString::fromUtf8(hint ? hint : ""));
  item->setToolTip(QString());
  item->setStatusTip(QString());
  menu->addAction(item);
  if (handler) {
    connect(item, &QAction::triggered, this,
            [this, item, handler] { Guarded([&] { (this->*handler)(item); }); });
  }
  return item;
}

QAction* TForm1::AddSeparator(QMenu* menu, const char* name) {
  QAction* separator = menu->addSeparator();
  separator->setObjectName(QString::fromLatin1(name));
  separator->setParent(this);
  return separator;
}

void TForm1::BuildMenus() {
  MainMenu = menuBar();
  MainMenu->setObjectName(QStringLiteral("MainMenu"));
  MainMenu->setContextMenuPolicy(Qt::PreventContextMenu);

  // The top-level File item carries no key: Ctrl+O belongs to Open alone, so no key is claimed
  // twice.
  FileMenu = MainMenu->addMenu(QStringLiteral("&File"));
  FileMenu->setObjectName(QStringLiteral("FileMenu"));
  FileNewItem = AddItem(FileMenu, "FileNewItem", QStringLiteral("&New"), MenuKey(editor::mcNew),
                        "Create a new file", &TForm1::FileNewItemClick);
  FileOpenItem =
      AddItem(FileMenu, "FileOpenItem", QStringLiteral("&Open..."), MenuKey(editor::mcOpen),
              "Open an existing file", &TForm1::openbuttonClick);
  FileSaveItem = AddItem(FileMenu, "FileSaveItem", QStringLiteral("&Save"), MenuKey(editor::mcSave),
                         "Save current file", &TForm1::FileSaveItemClick);
  FileSaveAsItem =
      AddItem(FileMenu, "FileSaveAsItem", QStringLiteral("Save &As..."), QKeySequence(),
              "Save current file under a new name", &TForm1::FileSaveAsItemClick);
  N1 = AddSeparator(FileMenu, "N1");
  FileExitItem = AddItem(FileMenu, "FileExitItem", QStringLiteral("E&xit"), MenuKey(editor::mcExit),
                         "Exit this application", nullptr);
  // Exit does what the window's close control does.
  connect(FileExitItem, &QAction::triggered, this, &QWidget::close);

  EditMenu = MainMenu->addMenu(QStringLiteral("&Edit"));
  EditMenu->setObjectName(QStringLiteral("EditMenu"));
  Find1 = AddItem(EditMenu, "Find1", QStringLiteral("Find"), MenuKey(editor::mcFind), nullptr,
                  &TForm1::findbuttonClick);
  Findnext1 = AddItem(EditMenu, "Findnext1", QStringLiteral("Find next"),
                      MenuKey(editor::mcFindNext), nullptr, &TForm1::Findnext1Click);
  _ = AddSeparator(EditMenu, "_");
  EditUndoItem = AddItem(EditMenu, "EditUndoItem", QStringLiteral("&Undo"), MenuKey(editor::mcUndo),
                         "Undo the last action", &TForm1::undobuttonClick);
  redo1 = AddItem(EditMenu, "redo1", QStringLiteral("&Redo"), MenuKey(editor::mcRedo),
                  "Redo the last action", &TForm1::redobuttonClick);
  N2 = AddSeparator(EditMenu, "N2");
  EditCutItem = AddItem(EditMenu, "EditCutItem", QStringLiteral("Cu&t"), MenuKey(editor::mcCut),
                        "Delete selected item", &TForm1::cutClick);
  EditCopyItem = AddItem(EditMenu, "EditCopyItem", QStringLiteral("&Copy"), MenuKey(editor::mcCopy),
                         "Copy selected item to clipboard", &TForm1::copyClick);
  EditPasteItem =
      AddItem(EditMenu, "EditPasteItem", QStringLiteral("&Paste"), MenuKey(editor::mcPaste),
              "Paste contents of clipboard", &TForm1::pasteClick);
  selectall1 = AddItem(EditMenu, "selectall1", QStringLiteral("select all"),
                       MenuKey(editor::mcSelectAll), nullptr, &TForm1::selectall1Click);

  HelpMenu = MainMenu->addMenu(QStringLiteral("&F1"));
  HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
  HelpContentsItem = AddItem(HelpMenu, "HelpContentsItem", QStringLiteral("&Contents"),
                             QKeySequence(), "Display the help contents screen", nullptr);
  connect(HelpContentsItem, &QAction::triggered, this,
          [this] { Guarded([&] { ShowKeyReference(); }); });
  N3 = AddSeparator(HelpMenu, "N3");
  HelpAboutItem =
      AddItem(HelpMenu, "HelpAboutItem", QStringLiteral("&About..."), MenuKey(editor::mcAbout),
              "Show program information", &TForm1::HelpAboutItemClick);

  // The shortcuts must work with every menu closed and while the toolbar floats.
  for (QAction* item : findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
    item->setShortcutContext(Qt::WindowShortcut);
  }
}

QToolButton* TForm1::AddButton(const char* name, const char* picture, const char* spoken,
                               const char* hint, THandler handler) {
  auto* button = new QToolButton(Toolbar971);
  button->setObjectName(QString::fromLatin1(name));
  button->setIcon(ToolbarPicture(picture));
  button->setIconSize(QSize(16, 16));
  button->setFixedSize(kButtonWidth, kButtonHeight);
  button->setAutoRaise(true);
  // The editor keeps the focus whatever is clicked.
  button->setFocusPolicy(Qt::NoFocus);
  button->setProperty("hint", QString::fromUtf8(hint ? hint : ""));
  // What a screen reader says for the picture; the window shows no tooltips to say it instead.
  button->setAccessibleName(QString::fromUtf8(spoken));
  connect(button, &QToolButton::clicked, this,
          [this, button, handler] { Guarded([&] { (this->*handler)(button); }); });
  Toolbar971->addWidget(button);
  return button;
}

TToolbarSep* TForm1::AddToolbarSeparator(const char* name) {
  auto* separator = new TToolbarSep(Toolbar971);
  separator->setObjectName(QString::fromLatin1(name));
  separator->setFixedHeight(kButtonHeight);
  Toolbar971->addWidget(separator);
  return separator;
}

void TForm1::BuildToolbar() {
  Dock971 = new QObject(this);
  Dock971->setObjectName(QStringLiteral("Dock971"));
  Dock971->setProperty("area", int(Qt::TopToolBarArea));

  Toolbar971 = new QToolBar(QStringLiteral("File"), this);
  Toolbar971->setObjectName(QStringLiteral("Toolbar971"));
  Toolbar971->setMovable(true);
  Toolbar971->setFloatable(true);
  Toolbar971->setAllowedAreas(Qt::TopToolBarArea);
  Toolbar971->setIconSize(QSize(16, 16));
  Toolbar971->setFocusPolicy(Qt::NoFocus);
  Toolbar971->setContextMenuPolicy(Qt::PreventContextMenu);
  // Buttons sit edge to edge, as in a classic toolbar.
  Toolbar971->setStyleSheet(QStringLiteral("QToolBar { spacing: 0px; }"));
  // Nothing may hide the toolbar: its view action would do so from any context menu.
  Toolbar971->toggleViewAction()->setVisible(false);
  Toolbar971->toggleViewAction()->setEnabled(false);
  Toolbar971->installEventFilter(this);
  addToolBar(Qt::TopToolBarArea, Toolbar971);

  openbutton = AddButton("openbutton", "open", "Open", nullptr, &TForm1::openbuttonClick);
  savebutton = AddButton("savebutton", "save", "Save", "save", &TForm1::savebuttonClick);
  ToolbarSep971 = AddToolbarSeparator("ToolbarSep971");
  undobutton = AddButton("undobutton", "undo", "Undo", nullptr, &TForm1::undobuttonClick);
  redobutton = AddButton("redobutton", "redo", "Redo", nullptr, &TForm1::redobuttonClick);
  ToolbarSep972 = AddToolbarSeparator("ToolbarSep972");
  cut = AddButton("cut", "cut", "Cut", nullptr, &TForm1::cutClick);
  copy = AddButton("copy", "copy", "Copy", nullptr, &TForm1::copyClick);
  paste = AddButton("paste", "paste", "Paste", nullptr, &TForm1::pasteClick);
  ToolbarSep973 = AddToolbarSeparator("ToolbarSep973");
  findbutton = AddButton("findbutton", "find", "Find", nullptr, &TForm1::findbuttonClick);
  replacebutton =
      AddButton("replacebutton", "replace", "Replace", nullptr, &TForm1::replacebuttonClick);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // A toolbar dragged out of its dock becomes the active window and would swallow the keys
  // meant for the editor; hand activation straight back.
  if (watched == Toolbar971 && event->type() == QEvent::WindowActivate &&
      Toolbar971->isFloating()) {
    QTimer::singleShot(0, this, [this] {
      activateWindow();
      text_->setFocus();
    });
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---- Start-up and loading -------------------------------------------------------------------

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_ || event->spontaneous()) return;
  shown_ = true;
  FitOuterSize();
  Guarded([&] { FormShow(this); });
}

void TForm1::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  // A window manager tells the frame's size only once it has framed the window.
  if (shown_) FitOuterSize();
}

void TForm1::FitOuterSize() {
  // The stored size is the outer one: once the frame is known, the client area gives way to it.
  const QWindow* handle = windowHandle();
  if (outerSizeFitted_ || !handle) return;
  const QMargins frame = handle->frameMargins();
  if (frame.isNull()) return;
  outerSizeFitted_ = true;
  resize(kOuterWidth - frame.left() - frame.right(), kOuterHeight - frame.top() - frame.bottom());
}

void TForm1::SetDocumentName(const QString& name) {
  // The name and the saved state change together: the document now is what that file holds.
  CurrentFileName = name;
  text_->setAccessibleDescription(CurrentFileName);
  text_->Model().SetModified(false);
}

void TForm1::FormShow(QObject*) {
  SetDocumentName(QString::fromLatin1(kUnsavedText));
  const QString argument = ParamStr(1);
  if (!FileExists(argument)) return;
  TBusyCursor busy;
  LoadFxtFile(argument);
}

void TForm1::LoadFxtFile(const QString& FileName) {
  // Decode the whole file before the editor sees any of it, so a failure leaves the document,
  // its name and its modified flag as they were.
  std::unique_ptr<TMemoryStream> text = tessary::LoadFxtFile(FileNameToBytes(FileName));
  text_->Model().LoadFromMemoryStream(*text);
  text.reset();
  SetDocumentName(FileName);
}

// ---- Editing commands -----------------------------------------------------------------------

void TForm1::cutClick(QObject*) {
  text_->ExecuteCommand(editor::ecCut);
}

void TForm1::copyClick(QObject*) {
  text_->ExecuteCommand(editor::ecCopy);
}

void TForm1::pasteClick(QObject*) {
  text_->ExecuteCommand(editor::ecPaste);
}

void TForm1::undobuttonClick(QObject*) {
  text_->ExecuteCommand(editor::ecUndo);
}

void TForm1::redobuttonClick(QObject*) {
  text_->ExecuteCommand(editor::ecRedo);
}

void TForm1::selectall1Click(QObject*) {
  text_->ExecuteCommand(editor::ecSelectAll);
}

namespace {

// A message box that centres itself on the screen once it has its final size: the box sizes
// itself to its text only as it is shown, after the dialog has already placed it.
class TCentredMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    const QWidget* owner = parentWidget();
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QSize outer = frameGeometry().size();
    move(area.x() + (area.width() - outer.width()) / 2,
         area.y() + (area.height() - outer.height()) / 2);
  }
};

}  // namespace

void TForm1::HelpAboutItemClick(QObject*) {
  TCentredMessageBox box(
      QMessageBox::NoIcon, QString::fromUtf8(kApplicationTitle),
      QStringLiteral("user interface by the tessary authors, tessary@example.org\n\n"
                     "fxt conversion code by the tessary authors"),
      QMessageBox::Ok, this);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  ExecModal(box);
}

QString TForm1::KeyReferenceText() {
  // Built from the key tables, as the manual page and the README are, so that none of them can
  // lose a key the others show.
  std::vector<editor::TKeyHelpLine> lines = editor::KeyReference();
  lines.push_back({"Help", "Escape", "close this window", {}});
  return QString::fromStdString(editor::KeyReferenceText(lines));
}

void TForm1::ShowKeyReference() {
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("KeyReference"));
  dialog.setWindowTitle(QString::fromUtf8(kApplicationTitle));
  auto* layout = new QVBoxLayout(&dialog);
  const QString text = KeyReferenceText();
  auto* view = new QPlainTextEdit(text, &dialog);
  view->setObjectName(QStringLiteral("KeyReferenceText"));
  view->setReadOnly(true);
  // The table's columns line up only in a fixed-pitch face.
  view->setFont(FixedPitchFont(QFont(QStringLiteral("Courier New"), 9)));
  view->setLineWrapMode(QPlainTextEdit::NoWrap);
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  layout->addWidget(view);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);

  // As large as the text, so every line shows without scrolling, unless the screen is smaller:
  // then the view scrolls, and the dialog still fits on the screen.
  const QFontMetrics metrics(view->font());
  int textWidth = 0;
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (const QString& line : lines)
    textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
  const int frame = 2 * view->frameWidth() + 2 * int(view->document()->documentMargin()) + 8;
  const int scrollBar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  QSize wanted(textWidth + frame + scrollBar, int(lines.size()) * metrics.lineSpacing() + frame);
  if (const QScreen* screen = this->screen()) {
    // Room for the dialog's frame, margins and button row around the text.
    wanted = wanted.boundedTo(screen->availableGeometry().size() * 9 / 10 - QSize(40, 100));
  }
  view->setMinimumSize(wanted);
  dialog.adjustSize();
  // The user may make it smaller again.
  view->setMinimumSize(QSize(100, 60));
  ExecModal(dialog);
}

// ---- File commands --------------------------------------------------------------------------

void TForm1::SaveFxtFile(const QString& FileName) {
  // The lines go through the encoder into a temporary file that takes the old file's place
  // only once every byte has reached the disk: a full disk or a failed write must never cost
  // the user the file they had.
  struct TModelLines : TFxtLineSource {
    const editor::TSynEditModel& model;
    explicit TModelLines(const editor::TSynEditModel& m) : model(m) {}
    std::size_t LineCount() const override {
      return static_cast<std::size_t>(model.Document().LineCount());
    }
    std::string_view Line(std::size_t index) const override {
      return model.Document().Line(static_cast<int>(index));
    }
  } lines(text_->Model());
  tessary::SaveFxtFile(FileNameToBytes(FileName), lines);
}

void TForm1::SaveThroughDialog() {
  if (!SaveDialog1->Execute()) return;
  const QString name = ApplyFxtExtension(SaveDialog1->FileName());
  TBusyCursor busy;
  SaveFxtFile(name);
  SetDocumentName(name);
}

void TForm1::savebuttonClick(QObject*) {
  if (CurrentFileName == QLatin1String(kUnsavedText)) {
    SaveThroughDialog();
    return;
  }
  // A name the document already has is written as it stands, relative names included.
  TBusyCursor busy;
  SaveFxtFile(CurrentFileName);
  SetDocumentName(CurrentFileName);
}

void TForm1::FileSaveItemClick(QObject* Sender) {
  savebuttonClick(Sender);
}

void TForm1::FileSaveAsItemClick(QObject*) {
  SaveThroughDialog();
}

void TForm1::FileNewItemClick(QObject*) {
  SetDocumentName(QString::fromLatin1(kUnsavedText));
  text_->Model().Clear();
}

void TForm1::openbuttonClick(QObject*) {
  if (!OpenDialog1->Execute()) return;
  TBusyCursor busy;
  LoadFxtFile(OpenDialog1->FileName());
}

void TForm1::FileDropTarget1filesdropped(int, const QStringList& list) {
  if (list.isEmpty()) return;
  TBusyCursor busy;
  LoadFxtFile(list.first());
}

// ---- Search commands ------------------------------------------------------------------------

void TForm1::findbuttonClick(QObject*) {
  ShowSearchDialog(FindDialog1);
}

void TForm1::replacebuttonClick(QObject*) {
  ShowSearchDialog(ReplaceDialog1);
}

QRect TForm1::MatchRect() const {
  // The selection (or the caret) as it shows in the editor, in screen coordinates.
  const editor::TSynEditModel& model = text_->Model();
  const editor::TBufferCoord first = model.SelAvail() ? model.BlockBegin() : model.CaretXY();
  const editor::TBufferCoord last = model.SelAvail() ? model.BlockEnd() : model.CaretXY();
  const QRect view = text_->viewport()->rect();
  QRectF shown(text_->PointOf(first),
               text_->PointOf(last) + QPointF(text_->CharAdvance(), text_->LineHeight()));
  if (first.Line != last.Line) shown.setLeft(view.left()), shown.setRight(view.right());
  const QRect local = shown.normalized().toAlignedRect().intersected(view);
  if (local.isEmpty()) return QRect();
  return QRect(text_->viewport()->mapToGlobal(local.topLeft()), local.size());
}

void TForm1::ShowSearchDialog(TFindDialog* dialog) {
  // The first time, beside the window rather than over the text the search will select.
  if (!dialog->isVisible() && !dialog->Position())
    dialog->SetPosition(dialog->PlaceClearOf(frameGeometry(), MatchRect()));
  dialog->Execute();
}

void TForm1::FindDialog1Find(QObject* Sender) {
  // Both dialogs' Find Next land here; each searches with its own text and check boxes.
  const TFindDialog* dialog = qobject_cast<TFindDialog*>(Sender);
  if (!dialog) dialog = FindDialog1;
  Search(dialog->FindText(), QString(), ToSearchOptions(dialog->Options(), false));
  // A match under the dialog is moved out from under it.
  auto* shown = qobject_cast<TFindDialog*>(Sender);
  if (shown) shown->MoveClearOf(frameGeometry(), MatchRect());
  FocusEditor(shown);
}

void TForm1::ReplaceDialog1Replace(QObject* Sender) {
  const TFindDialog* dialog = qobject_cast<TFindDialog*>(Sender);
  if (!dialog) dialog = ReplaceDialog1;
  Search(dialog->FindText(), ReplaceDialog1->ReplaceText(),
         ToSearchOptions(dialog->Options(), true));
  ReplaceDialog1->MoveClearOf(frameGeometry(), MatchRect());
  FocusEditor(ReplaceDialog1);
}

void TForm1::Findnext1Click(QObject*) {
  // Repeats the find dialog's search whether or not it is shown, and leaves the focus alone.
  Search(FindDialog1->FindText(), QString(), ToSearchOptions(FindDialog1->Options(), false));
  FindDialog1->MoveClearOf(frameGeometry(), MatchRect());
}

void TForm1::Search(const QString& find, const QString& replace,
                    editor::TSynSearchOptions options) {
  const editor::TCodePage& page = text_->Model().CodePage();
  std::size_t dropped = 0;
  const std::string findBytes = page.FromUtf8(find.toUtf8().toStdString(), &dropped);
  // A character the code page cannot hold occurs nowhere in the text; searching for the rest
  // of the find text would select something the user did not ask for.
  if (dropped != 0) return;
  // A replacement the code page cannot hold is refused before anything is searched.
  const std::string replaceBytes = (options & (editor::srReplace | editor::srReplaceAll))
                                       ? IncomingBytes(replace, page, "Cannot replace")
                                       : std::string();
  // Replace All goes over the whole document; a single find or replace is over at once.
  std::optional<TBusyCursor> busy;
  if (options & editor::srReplaceAll) busy.emplace();
  // The editor hears of the new selection, caret and view through the model's change notes.
  text_->Model().FindAndReplace(findBytes, replaceBytes, options);
}

void TForm1::FocusEditor(TFindDialog* from) {
  // The dialog stays shown; the user goes on typing in the text.
  activateWindow();
  text_->setFocus();
  // Should the window system leave the keyboard with the dialog, the dialog passes it on.
  if (from) from->HandKeyboardTo(text_);
}

}  // namespace tessary::app
