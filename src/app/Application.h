// The application object: its title, and the last line of defence that turns an error
// escaping any event into the default error report.
#pragma once

#include <QApplication>
#include <QIcon>

namespace tessary::app {

// What the process sets up before the application object exists: a fatal message from Qt ends
// the program with that message on standard error and a failure status instead of an abort,
// and the event loop is Qt's own (see Application.cpp). Call once, first thing in main.
void PrepareProcess();

// A toolbar button's picture by name ("open", "save", ...), and the program's own picture.
QIcon ToolbarPicture(const char* name);
QIcon ProgramPicture();

class TApplication : public QApplication {
  Q_OBJECT
 public:
  // Also takes Qt's settings away from the user's folders: the program keeps no state between
  // runs, and Qt's own dialogs would otherwise store theirs.
  TApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};

// Runs the event loop until the main window closes. An error that escapes the loop itself,
// from Qt's own code between two events, is reported like any other and the loop goes on.
void RunMessageLoop(QApplication& application);

// The program after its application object exists: builds and shows the main window, runs the
// loop and returns the exit status. A window that cannot be built is reported and ends the
// run with a failure status.
int RunMainWindow(QApplication& application);

// Shows the busy mouse pointer over every window of the program while it lives: the long
// commands (open, save, Replace All) run to completion inside one event, and the pointer tells
// the user why the window does not answer. Restored on every way out, errors included, so
// the report that follows an error appears with the ordinary pointer.
class TBusyCursor {
 public:
  TBusyCursor();
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

}  // namespace tessary::app
