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

}  // namespace tessary::app
