// Loaded into the real tessary with LD_PRELOAD, this plays the user from inside the process,
// where Qt's own modal dialogs can be reached: it answers the real file dialogs and closes the
// window, so process tests need no display server and the program needs no test hooks.
//
// TESSARY_DRIVER=quit     closes the main window as soon as it is shown;
// TESSARY_DRIVER=dialogs  saves through Save As into $TESSARY_DRIVER_FOLDER/saved, opens the
//                         saved file through Open, then closes the window;
// TESSARY_DRIVER=starve   types "[kept words", takes all the address space the process may
//                         still map but $TESSARY_DRIVER_MARGIN bytes (none if unset), and has a
//                         thread of its own list the files of
//                         $TESSARY_DRIVER_FOLDER/files as Qt's file dialog does in its
//                         gatherer thread, so its allocations fail; then gives the memory back,
//                         saves through Save As into $TESSARY_DRIVER_FOLDER/saved and closes
//                         the window. Run it under an address-space limit.
// Progress goes to standard error as "driver: ..." lines.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include <sys/mman.h>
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

// Types text into the editor as key presses, where the window's focus would send them.
void Type(QMainWindow* window, const char* text) {
  QWidget* editor = window->centralWidget();
  if (!editor) return;
  for (const char* c = text; *c; ++c) {
    const int key = *c == ' '   ? int(Qt::Key_Space)
                    : *c == '[' ? int(Qt::Key_BracketLeft)
                                : int(Qt::Key_A) + (*c - 'a');
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QLatin1Char(*c)));
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(QLatin1Char(*c)));
    QCoreApplication::sendEvent(editor, &press);
    QCoreApplication::sendEvent(editor, &release);
  }
}

// All the address space the process may still map, then every small block the allocator still
// has, chained through their own first bytes so that holding them needs no memory of its own.
// The pages are mapped directly, not through malloc, which would keep some of them back for
// itself once they are freed.
class Ballast {
 public:
  // room bytes are given back at once, in one piece, for what comes next.
  explicit Ballast(std::size_t room) {
    void* kept = room ? Map(room) : nullptr;
    for (std::size_t size : {std::size_t{1} << 20, std::size_t{64} << 10, std::size_t{4} << 10}) {
      while (void* piece = Map(size)) {
        static_cast<Piece*>(piece)->next = mapped_;
        static_cast<Piece*>(piece)->size = size;
        mapped_ = static_cast<Piece*>(piece);
      }
    }
    for (std::size_t size : {std::size_t{4} << 10, std::size_t{256}, std::size_t{32}}) {
      while (void* block = std::malloc(size)) {
        *static_cast<void**>(block) = allocated_;
        allocated_ = block;
      }
    }
    if (kept) ::munmap(kept, room);
  }
  ~Ballast() {
    while (allocated_) std::free(std::exchange(allocated_, *static_cast<void**>(allocated_)));
    while (mapped_) {
      Piece* piece = std::exchange(mapped_, mapped_->next);
      ::munmap(piece, piece->size);
    }
  }
  Ballast(const Ballast&) = delete;
  Ballast& operator=(const Ballast&) = delete;

 private:
  struct Piece {
    Piece* next;
    std::size_t size;
  };
  static void* Map(std::size_t size) {
    void* piece = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return piece == MAP_FAILED ? nullptr : piece;
  }
  Piece* mapped_ = nullptr;
  void* allocated_ = nullptr;
};

// What Qt's file information gatherer does with a folder, in a thread the program does not own:
// every entry's details and name collected, and the names handed on in one list.
std::atomic<bool> listed = false;
void ListFolder(const QString& folder) {
  QList<QPair<QString, QFileInfo>> entries;
  QStringList names;
  QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden);
  while (it.hasNext()) {
    QFileInfo info = it.nextFileInfo();
    info.stat();
    names.append(info.fileName());
    entries.append({info.fileName(), info});
  }
  listed = names.size() > 0 && entries.size() == names.size();
}

// The thread starts once memory is already short, as the gatherer starts with the file dialog
// over a big document: there is room for its stack, none for a malloc arena of its own, so it
// allocates where the main thread does. The main thread then waits for it without allocating.
bool StarveAThread(const QString& folder, std::size_t margin) {
  QSemaphore go;
  std::unique_ptr<QThread> thread(QThread::create([&go, folder] {
    go.acquire();
    ListFolder(folder);
  }));
  {
    Ballast all(std::size_t{16} << 20);
    thread->start();
    Ballast rest(margin);
    go.release();
    thread->wait();
  }
  return listed;
}

class Driver : public QObject {
 public:
  enum class Mode { quit, dialogs, starve };

  explicit Driver(Mode mode) : mode_(mode) {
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
        if (mode_ == Mode::quit) {
          step_ = 5;
          window->close();
          return;
        }
        if (mode_ == Mode::starve) {
          Type(window, "[kept words");
          const auto margin = std::size_t(qEnvironmentVariableIntValue("TESSARY_DRIVER_MARGIN"));
          Say(StarveAThread(folder_ + QStringLiteral("/files"), margin)
                  ? "driver: the thread got through\n"
                  : "driver: the thread failed\n");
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
        if (mode_ == Mode::starve) {
          step_ = 5;
          window->close();
          return;
        }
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

  Mode mode_;
  QString folder_;
  QTimer timer_;
  int step_ = 0;
  int ticks_ = 0;
};

// Runs as the application object is made, once its event loop can take timers.
void StartDriver() {
  const QByteArray name = qgetenv("TESSARY_DRIVER");
  Driver::Mode mode;
  if (name == "quit") {
    mode = Driver::Mode::quit;
  } else if (name == "dialogs") {
    mode = Driver::Mode::dialogs;
  } else if (name == "starve") {
    mode = Driver::Mode::starve;
  } else {
    return;
  }
  auto* driver = new Driver(mode);
  driver->setParent(QCoreApplication::instance());
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDriver)
