// Runs the program's modal boxes through one replaceable hook, so tests can look at a box
// and answer it instead of blocking in its event loop.
#pragma once

#include <functional>

class QDialog;

namespace tessary::app {

// Receives the fully built dialog in place of exec(); its return value stands for exec()'s.
using TModalHook = std::function<int(QDialog& dialog)>;

// Installs a hook (an empty one restores the interactive behaviour); returns the previous one.
TModalHook SetModalHook(TModalHook hook);

// Shows the dialog modally, or hands it to the hook when one is installed.
int ExecModal(QDialog& dialog);

}  // namespace tessary::app
