// The open and save file dialogs of the main window, each remembering the name it last returned.
#pragma once

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tessary::app {

// Answers a file dialog in place of the user, for tests: receives the name the dialog would
// offer and returns the chosen name, or nothing to stand for Cancel.
using TFileDialogHook = std::function<std::optional<QString>(const QString& offered)>;

// What the two dialogs share: the "*.fxt" filter, no default suffix and no title of their own,
// any name accepted (it need not exist, nor its folder), no question before a file is replaced.
// The platform dialog is made on first use and kept, so it also remembers its folder.
class TFileDialog : public QObject {
  Q_OBJECT

 public:
  ~TFileDialog() override;

  // Runs the dialog modally over the owner window, offering FileName(). On OK the name is
  // taken as the new FileName() and true returned; Cancel returns false and changes nothing.
  bool Execute();

  // The name the dialog last returned, as returned (the save dialog's before any extension
  // is added); offered as the starting name next time. Empty at first.
  QString FileName() const { return fileName_; }
  void SetFileName(const QString& name) { fileName_ = name; }

  // The platform dialog with its settings, made now if it was not yet.
  QFileDialog* Dialog();

 protected:
  TFileDialog(QWidget* owner, QFileDialog::AcceptMode mode, const TFileDialogHook& hook);

 private:
  QPointer<QWidget> owner_;
  QFileDialog::AcceptMode mode_;
  const TFileDialogHook& hook_;
  QPointer<QFileDialog> dialog_;
  QString fileName_;
};

// Chooses a file to open; its name is opened as given.
class TOpenDialog : public TFileDialog {
  Q_OBJECT

 public:
  explicit TOpenDialog(QWidget* owner);

  // Installs the hook every open dialog uses instead of asking the user (an empty hook
  // brings the platform dialog back); returns the previous one.
  static TFileDialogHook SetHook(TFileDialogHook hook);
};

// Chooses a name to save under; the caller applies the ".fxt" extension rule to it.
class TSaveDialog : public TFileDialog {
  Q_OBJECT

 public:
  explicit TSaveDialog(QWidget* owner);

  // As TOpenDialog::SetHook, for the save dialogs.
  static TFileDialogHook SetHook(TFileDialogHook hook);
};

}  // namespace tessary::app
