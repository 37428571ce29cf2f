// The application object and its central error report.
#include "Application.h"

#include <QIcon>

#include "ErrorReport.h"

// The resources live in a static library, whose resources need a call to be linked in.
static void InitIdentityResources() {
  Q_INIT_RESOURCE(Toolbar);
}

namespace tessary::app {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QString::fromUtf8(kApplicationTitle));
  // Task bars match windows to the installed tessary.desktop by this name, and show its icon.
  setDesktopFileName(QStringLiteral("tessary"));
  InitIdentityResources();
  setWindowIcon(QIcon(QStringLiteral(":/identity/tessary.svg")));
  KeepMemoryReserve();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  // Handlers are guarded where they leave our code; this catches whatever still gets through,
  // running out of memory included, so an error never ends the program.
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ReportCurrentException();
    return false;
  }
}

TBusyCursor::TBusyCursor() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

TBusyCursor::~TBusyCursor() {
  QApplication::restoreOverrideCursor();
}

}  // namespace tessary::app
