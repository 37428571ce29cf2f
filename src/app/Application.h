// The application object: its title, and the last line of defence that turns an error
// escaping any event into the default error report.
#pragma once

#include <QApplication>

namespace tessary::app {

class TApplication : public QApplication {
  Q_OBJECT
 public:
  TApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};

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
