// The main window: its menus, toolbar and editor, the handlers they fire, and loading and saving
// FXT files.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <optional>

#include "editor/SynEditTypes.h"

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QToolButton;

namespace tessary::app {

class TSynMemo;
class TToolbarSep;
class TFindDialog;
class TReplaceDialog;
class TOpenDialog;
class TSaveDialog;
class TFileDropTarget;

// The document's file name as passed or chosen, or "unsaved text" while it has none; empty only
// until the window is first shown.
extern QString CurrentFileName;
// The literal that marks a document without a name (compared byte for byte).
inline constexpr const char* kUnsavedText = "unsaved text";

// Command-line argument index (0 is the program), "" when absent. A name that is not valid
// UTF-8 keeps its bytes (FileNameFromBytes).
QString ParamStr(int index);
// Sets the arguments ParamStr reads: the entry point hands over its own, taken from argv before
// Qt sees them, and tests start the window as if from a command line; nullopt falls back to
// Qt's list of arguments.
void OverrideCommandLine(std::optional<QStringList> arguments);

class TForm1 : public QMainWindow {
  Q_OBJECT
 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Components, all owned by the window.
  TSynMemo* text_ = nullptr;
  TSaveDialog* SaveDialog1 = nullptr;
  QMenuBar* MainMenu = nullptr;
  QMenu* FileMenu = nullptr;
  QAction* FileNewItem = nullptr;
  QAction* FileOpenItem = nullptr;
  QAction* FileSaveItem = nullptr;
  QAction* FileSaveAsItem = nullptr;
  QAction* N1 = nullptr;
  QAction* FileExitItem = nullptr;
  QMenu* EditMenu = nullptr;
  QAction* EditUndoItem = nullptr;
  QAction* N2 = nullptr;
  QAction* EditCutItem = nullptr;
  QAction* EditCopyItem = nullptr;
  QAction* EditPasteItem = nullptr;
  QMenu* HelpMenu = nullptr;
  QAction* HelpContentsItem = nullptr;
  QAction* N3 = nullptr;
  QAction* HelpAboutItem = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;
  QAction* redo1 = nullptr;
  TFindDialog* FindDialog1 = nullptr;
  TReplaceDialog* ReplaceDialog1 = nullptr;
  TFileDropTarget* FileDropTarget1 = nullptr;
  QAction* selectall1 = nullptr;
  QAction* Find1 = nullptr;
  QAction* _ = nullptr;
  QAction* Findnext1 = nullptr;
  // The toolbar's dock: the window's top toolbar area, the only place the toolbar docks.
  QObject* Dock971 = nullptr;
  QToolBar* Toolbar971 = nullptr;
  QToolButton* savebutton = nullptr;
  QToolButton* openbutton = nullptr;
  TToolbarSep* ToolbarSep971 = nullptr;
  QToolButton* cut = nullptr;
  QToolButton* paste = nullptr;
  QToolButton* copy = nullptr;
  QToolButton* undobutton = nullptr;
  QToolButton* redobutton = nullptr;
  TToolbarSep* ToolbarSep972 = nullptr;
  TToolbarSep* ToolbarSep973 = nullptr;
  QToolButton* findbutton = nullptr;
  QToolButton* replacebutton = nullptr;

  // Handlers. Sender is the element that fired; none of them relies on it.
  void savebuttonClick(QObject* Sender);
  void FormShow(QObject* Sender);
  void FileSaveItemClick(QObject* Sender);
  void FileSaveAsItemClick(QObject* Sender);
  void FileNewItemClick(QObject* Sender);
  void openbuttonClick(QObject* Sender);
  void cutClick(QObject* Sender);
  void copyClick(QObject* Sender);
  void pasteClick(QObject* Sender);
  void undobuttonClick(QObject* Sender);
  void redobuttonClick(QObject* Sender);
  void findbuttonClick(QObject* Sender);
  void FindDialog1Find(QObject* Sender);
  void ReplaceDialog1Replace(QObject* Sender);
  void replacebuttonClick(QObject* Sender);
  void FileDropTarget1filesdropped(int numitems, const QStringList& list);
  void selectall1Click(QObject* Sender);
  void Findnext1Click(QObject* Sender);
  void HelpAboutItemClick(QObject* Sender);

  // Opens an FXT file and shows its text; on any failure the document stays as it was and the
  // error ("Cannot open file %s" for anything but a readable regular file) passes on.
  void LoadFxtFile(const QString& FileName);
  // Writes the document as an FXT file under FileName, as passed. The file it replaces stays
  // whole until the new one is complete: any failure ("Cannot create file %s", "Stream write
  // error") leaves it as it was and removes the partial file.
  void SaveFxtFile(const QString& FileName);

  // The short reference of keys that Help > Contents shows, made from the key tables.
  static QString KeyReferenceText();

 protected:
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using THandler = void (TForm1::*)(QObject*);
  QAction* AddItem(QMenu* menu, const char* name, const QString& caption,
                   const QKeySequence& shortcut, const char* hint, THandler handler);
  QAction* AddSeparator(QMenu* menu, const char* name);
  QToolButton* AddButton(const char* name, const char* picture, const char* spoken,
                         const char* hint, THandler handler);
  TToolbarSep* AddToolbarSeparator(const char* name);
  void BuildMenus();
  void BuildToolbar();
  void ShowKeyReference();
  void FitOuterSize();
  // Save and Save As once a name is needed: the save dialog, the ".fxt" extension rule, then
  // the document takes the new name.
  void SaveThroughDialog();
  // One FindAndReplace call with the dialog texts turned into the editor's bytes.
  void Search(const QString& find, const QString& replace, editor::TSynSearchOptions options);
  void FocusEditor(TFindDialog* from);
  // The one place the document's name is set: CurrentFileName, the editor's description for
  // screen readers, and the modified flag, which a new name always clears.
  void SetDocumentName(const QString& name);
  // The selection or the caret where the editor shows it, in screen coordinates; empty when it
  // is out of view.
  QRect MatchRect() const;
  // Shows a search dialog, the first time where it covers neither the text nor the match.
  void ShowSearchDialog(TFindDialog* dialog);

  bool shown_ = false;
  bool outerSizeFitted_ = false;
};

// The one main window, from its creation to its destruction.
extern TForm1* Form1;

}  // namespace tessary::app
