// The application object: its title, and the last line of defence that turns an error
// escaping any event into the default error report.
#pragma once

#include <QApplication>

namespace tessary::app {

// What the process sets up before the application object exists: a fatal message from Qt, and
// a thread the system refuses Qt before the window is up, end the program with a message on
// standard error and a failure status instead of an abort or a wait for ever; the event loop is
// Qt's own, the threads share one malloc arena, and the error report's reserve is lent to Qt's
// threads (see Application.cpp). Call once, first thing in main.
void PrepareProcess();

class TApplication : public QApplication {
  Q_OBJECT
 public:
  // Also takes Qt's settings away from the user's folders: the program keeps no state between
  // runs, and Qt's own dialogs would otherwise store theirs. Keeps the error report's memory
  // reserve, lent to Qt's own threads when an allocation fails in one (see ErrorReport.h).
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  bool notify(QObject* receiver, QEvent* event) override;
};

// Runs the event loop until the main window closes. An error that escapes the loop itself,
// from Qt's own code between two events, is reported like any other and the loop goes on (or,
// before the window has come up, ends the run: see Application.cpp).
void RunMessageLoop(QApplication& application);

// The program after its application object exists: starts the threads Qt keeps, builds and
// shows the main window, runs the loop and returns the exit status. Until the window has come
// up, an error that comes back through Qt's code (a window that cannot be built, for one) ends
// the run at once with its message on standard error and a failure status.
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
