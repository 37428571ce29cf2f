// Runs the program's modal boxes through one replaceable hook.
#include "app/ModalDialogs.h"

#include <QDialog>
#include <utility>

namespace tessary::app {

namespace {
TModalHook& Hook() {
  static TModalHook hook;
  return hook;
}
}  // namespace

TModalHook SetModalHook(TModalHook hook) {
  return std::exchange(Hook(), std::move(hook));
}

int ExecModal(QDialog& dialog) {
  if (Hook()) return Hook()(dialog);
  return dialog.exec();
}

}  // namespace tessary::app
