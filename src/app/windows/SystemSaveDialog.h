// The system's own Save dialog on Windows, returning the name as the user typed it.
#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace tessary::app {

// Runs Windows' Save dialog modally over owner's window with the "*.fxt" filter and no default
// extension, offering offered (its folder and name). Returns false when the dialog could not be
// shown at all, so the caller can use another; otherwise true, with chosen set to the full name
// the user accepted, or reset on Cancel.
bool RunSystemSaveDialog(QWidget* owner, const QString& offered, std::optional<QString>& chosen);

}  // namespace tessary::app
