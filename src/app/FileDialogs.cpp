// The open and save file dialogs of the main window, each remembering the name it last returned.
#include "app/FileDialogs.h"

#include <QGuiApplication>
#include <utility>

#if defined(Q_OS_WIN)
#include "windows/SystemSaveDialog.h"
#endif

namespace tessary::app {

namespace {

TFileDialogHook openHook;
TFileDialogHook saveHook;

}  // namespace

TFileDialog::TFileDialog(QWidget* owner, QFileDialog::AcceptMode mode, const TFileDialogHook& hook)
    : QObject(owner), owner_(owner), mode_(mode), hook_(hook) {}

TFileDialog::~TFileDialog() {
  // With an owner window the platform dialog goes with the window; without one it is ours.
  if (dialog_ && !dialog_->parent()) delete dialog_;
}

QFileDialog* TFileDialog::Dialog() {
  if (!dialog_) {
    dialog_ = new QFileDialog(owner_);
    dialog_->setAcceptMode(mode_);
    // Open takes any name too: a missing file is reported by the load, like any other.
    dialog_->setFileMode(QFileDialog::AnyFile);
    dialog_->setNameFilter(QStringLiteral("*.fxt"));
    dialog_->setDefaultSuffix(QString());
    dialog_->setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog_->setSizeGripEnabled(true);
  }
  return dialog_;
}

bool TFileDialog::Execute() {
  std::optional<QString> chosen;
  if (hook_) {
    chosen = hook_(fileName_);
#if defined(Q_OS_WIN)
  } else if (mode_ == QFileDialog::AcceptSave &&
             QGuiApplication::platformName() == QLatin1String("windows") &&
             RunSystemSaveDialog(owner_, fileName_, chosen)) {
    // Windows' own dialog, which adds no extension of its own to the name.
#endif
  } else {
    QFileDialog* dialog = Dialog();
    if (!fileName_.isEmpty()) dialog->selectFile(fileName_);
    if (dialog->exec() == QDialog::Accepted) {
      const QStringList files = dialog->selectedFiles();
      if (!files.isEmpty()) chosen = files.first();
    }
  }
  // A dialog never returns an empty name; a hook that does is taken to mean Cancel.
  if (!chosen || chosen->isEmpty()) return false;
  fileName_ = *chosen;
  return true;
}

TOpenDialog::TOpenDialog(QWidget* owner) : TFileDialog(owner, QFileDialog::AcceptOpen, openHook) {}

TFileDialogHook TOpenDialog::SetHook(TFileDialogHook hook) {
  return std::exchange(openHook, std::move(hook));
}

TSaveDialog::TSaveDialog(QWidget* owner) : TFileDialog(owner, QFileDialog::AcceptSave, saveHook) {}

TFileDialogHook TSaveDialog::SetHook(TFileDialogHook hook) {
  return std::exchange(saveHook, std::move(hook));
}

}  // namespace tessary::app
