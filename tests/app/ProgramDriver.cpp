// Loaded into the real tessary with LD_PRELOAD, this plays the user from inside the process,
// where Qt's own modal dialogs can be reached: it answers the real file dialogs and closes the
// window, so process tests need no display server and the program needs no test hooks.
//
// TESSARY_DRIVER=quit     closes the main window as soon as it is shown;
// TESSARY_DRIVER=dialogs  saves through Save As into $TESSARY_DRIVER_FOLDER/saved, opens the
//                         saved file through Open, then closes the window.
// Progress goes to standard error as "driver: ..." lines.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QTimer>
#include <string>

#include <unistd.h>

namespace {

void Say(const char* text) {
  // Unbuffered, so the line is there even when the program ends without flushing.
  const std::size_t length = std::char_traits<char>::length(text);
  if (::write(STDERR_FILENO, text, length) != ssize_t(length)) return;
}

// Before main: the libraries the program needs have loaded and started up.
[[maybe_unused]] const bool loaded = (Say("driver: loaded\n"), true);

QMainWindow* MainWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QLatin1String("Form1") && widget->isVisible()) {
      return qobject_cast<QMainWindow*>(widget);
    }
  }
  return nullptr;
}

void Trigger(QMainWindow* window, const char* name) {
  // Queued, so the modal dialog's own loop does not run inside this timer's slot.
  if (auto* action = window->findChild<QAction*>(QLatin1String(name))) {
    QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
  }
}

// Types the name into the dialog's name field and presses OK, as a user would.
bool Answer(QFileDialog::AcceptMode mode, const QString& name) {
  auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
  if (!dialog || dialog->acceptMode() != mode) return false;
  auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (!field) return false;
  field->setText(name);
  static_cast<QDialog*>(dialog)->accept();
  return true;
}

class Driver : public QObject {
 public:
  explicit Driver(bool dialogs) : dialogs_(dialogs) {
    folder_ = QString::fromLocal8Bit(qgetenv("TESSARY_DRIVER_FOLDER"));
    connect(&timer_, &QTimer::timeout, this, [this] { Step(); });
    timer_.start(20);
  }

 private:
  void Step() {
    if (++ticks_ > 1500) {
      Say("driver: stuck\n");
      QCoreApplication::exit(3);
      return;
    }
    QMainWindow* window = MainWindow();
    switch (step_) {
      case 0:
        if (!window) return;
        Say("driver: window shown\n");
        if (!dialogs_) {
          step_ = 5;
          window->close();
          return;
        }
        Trigger(window, "FileSaveAsItem");
        step_ = 1;
        return;
      case 1:
        if (Answer(QFileDialog::AcceptSave, folder_ + QStringLiteral("/saved"))) step_ = 2;
        return;
      case 2:
        if (QApplication::activeModalWidget() || !window) return;
        if (!QFileInfo::exists(folder_ + QStringLiteral("/saved.fxt"))) return;
        Say("driver: saved\n");
        Trigger(window, "FileOpenItem");
        step_ = 3;
        return;
      case 3:
        if (Answer(QFileDialog::AcceptOpen, folder_ + QStringLiteral("/saved.fxt"))) step_ = 4;
        return;
      case 4:
        if (QApplication::activeModalWidget() || !window) return;
        Say("driver: opened\n");
        step_ = 5;
        window->close();
        return;
      default:
        return;
    }
  }

  bool dialogs_;
  QString folder_;
  QTimer timer_;
  int step_ = 0;
  int ticks_ = 0;
};

// Runs as the application object is made, once its event loop can take timers.
void StartDriver() {
  const QByteArray mode = qgetenv("TESSARY_DRIVER");
  if (mode != "quit" && mode != "dialogs") return;
  auto* driver = new Driver(mode == "dialogs");
  driver->setParent(QCoreApplication::instance());
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDriver)
