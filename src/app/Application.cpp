// The application object, its central error report and the program's run from start to end.
#include "Application.h"

#include <QKeyEvent>

#include <QIcon>
#include <QSemaphore>
#include <QSettings>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <initializer_list>
#include <memory>

#include "ErrorReport.h"
#include "SynMemo.h"
#include "SystemCodePage.h"
#include "Unit1.h"

// The resources live in a static library, whose resources need a call to be linked in.
static void InitIdentityResources() {
  Q_INIT_RESOURCE(Toolbar);
}

namespace tessary::app {

namespace {

QtMessageHandler previousMessageHandler = nullptr;
// Qt only warns when the system refuses it a thread; StartPaintThreads needs to know.
std::atomic<bool> threadRefused = false;

void HandleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    if (message.startsWith(QLatin1String("QThread::start: Thread creation error"))) {
      threadRefused = true;
    }
    if (previousMessageHandler) previousMessageHandler(type, context, message);
    return;
  }
  // Qt aborts once this returns (a platform plug-in that cannot be loaded, for one); the
  // program ends here instead, with Qt's message in the program's usual form.
  QByteArray text;
  try {
    text = message.toUtf8();
  } catch (...) {
  }
  EndWithMessage(text.isEmpty() ? "Fatal error" : text.constData());
}

// Qt's file dialog reads its history, last folder and view from the user's "QtProject"
// settings when it is made, and writes them back when it is destroyed; Qt's colour dialog
// keeps its custom colours there too. The program keeps no state between runs, so Qt's
// settings files are placed under /dev/null, which is no folder: every write fails before
// anything (folder, lock file, temporary file) is created, and every read finds nothing.
// Formats registered later fall back on the INI paths. Windows keeps the native format in
// the registry, which cannot be moved; there the file dialogs are the system's own.
void KeepNoQtSettings() {
#ifndef Q_OS_WIN
  for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    for (QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
      QSettings::setPath(format, scope, QStringLiteral("/dev/null"));
    }
  }
#endif
}

// Qt does not check every allocation it makes: while the window is first built and drawn, a
// failed one can end in a fault inside Qt's own code (a picture for the toolbar, a style's
// icon), or in a C library that aborts (GLib). Until the window has come up, such a fault
// ends the program with a message and a failure status instead of a crash; afterwards faults
// are left to the system, so that real faults still leave their trace. The address
// sanitizer keeps its own handlers.
extern "C" void OnStartUpFault(int) {
  EndWithMessage("Start-up failed: the toolkit stopped on a fault, most likely for lack of memory");
}

void SetStartUpFaultHandler(void (*handler)(int)) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(Q_OS_WIN)
  for (int signal : {SIGSEGV, SIGBUS, SIGABRT}) std::signal(signal, handler);
#else
  (void)handler;
#endif
}

// Qt's raster painter splits large fills among the threads of the global pool and waits for
// them; a pool thread that the system refuses to create (address space short) leaves that
// wait, and so the first paint, hanging forever. The threads are made here, at once, and kept
// for the whole run. Each reserves a stack and, once it allocates, a malloc arena, so their
// number must not follow the machine's cores: a few pay for a fill of a window, and with small
// stacks they cost little. When they cannot all be made the program ends with its message.
constexpr int kPaintThreads = 4;
constexpr unsigned kPaintThreadStack = 256 * 1024;

void StartPaintThreads() {
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setExpiryTimeout(-1);
  pool->setStackSize(kPaintThreadStack);
  const int count = std::max(1, std::min(pool->maxThreadCount(), kPaintThreads));
  pool->setMaxThreadCount(count);
  // Each task holds its thread until all have started, so each one needs a thread of its own.
  // The semaphores are shared: a task may still be leaving go.acquire() after this returns.
  auto started = std::make_shared<QSemaphore>();
  auto go = std::make_shared<QSemaphore>();
  for (int i = 0; i < count; ++i) {
    pool->start([started, go] {
      started->release();
      go->acquire();
    });
  }
  bool allStarted = false;
  for (int waited = 0; !allStarted && !threadRefused && waited < 10'000; waited += 10) {
    allStarted = started->tryAcquire(count, 10);
  }
  go->release(count);
  if (!allStarted) EndWithMessage("Out of memory");
}

// Qt for Windows is built here without its SVG module, so there the pictures are PNG files
// rendered from the same SVG files, one for each size the screen's scale can ask for.
QIcon Picture(const QString& path) {
#ifdef Q_OS_WIN
  QIcon icon;
  for (int size : {16, 24, 32, 48}) {
    icon.addFile(QStringLiteral("%1-%2.png").arg(path).arg(size), QSize(size, size));
  }
  return icon;
#else
  return QIcon(path + QStringLiteral(".svg"));
#endif
}

}  // namespace

QIcon ToolbarPicture(const char* name) {
  return Picture(QStringLiteral(":/toolbar/") + QLatin1String(name));
}

QIcon ProgramPicture() {
  return Picture(QStringLiteral(":/identity/tessary"));
}

void PrepareProcess() {
  SetStartUpFaultHandler(OnStartUpFault);
  // GLib's event loop, Qt's default on Linux, aborts the process when its own allocations fail
  // and cannot be left by an exception without wedging the source that was running; Qt's own
  // loop has neither problem.
  qputenv("QT_NO_GLIB", "1");
  previousMessageHandler = qInstallMessageHandler(HandleQtMessage);
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  KeepNoQtSettings();
  setApplicationName(QString::fromUtf8(kApplicationTitle));
  // Task bars match windows to the installed tessary.desktop by this name, and show its icon.
  setDesktopFileName(QStringLiteral("tessary"));
  InitIdentityResources();
  setWindowIcon(ProgramPicture());
  KeepMemoryReserve();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  // A key without a key code (Wine's third-level shift, which its AltGr characters are typed
  // with, or a key the layout leaves unnamed) would match every shortcut as the start of a
  // longer one, and the shortcut map would then swallow the next key, the character itself.
  // Claimed here, it goes on as an ordinary key that nothing types.
  if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == 0) {
    event->accept();
    return true;
  }
  // Handlers are guarded where they leave our code; this catches whatever still gets through,
  // running out of memory included, so an error never ends the program.
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ReportCurrentException();
    return false;
  }
}

void RunMessageLoop(QApplication& application) {
  for (;;) {
    try {
      application.exec();
      return;
    } catch (...) {
      ReportCurrentException();
    }
    // The loop ends with the main window; an error on the way out ends it all the same.
    if (!Form1 || !Form1->isVisible()) return;
  }
}

int RunMainWindow(QApplication& application) {
  StartPaintThreads();
  try {
    Form1 = new TForm1;
    // Bytes 0x80-0xFF read as the user's language writes them; decided afresh on every run.
    UseSystemCodePage(*Form1->text_);
    // Showing the window raises its first show event, which opens the file named first.
    Form1->show();
    // The first pass of the loop draws the window; with it, start-up is over.
    QTimer::singleShot(0, &application, [] { SetStartUpFaultHandler(SIG_DFL); });
  } catch (...) {
    // What was built goes first: memory may be what ran out, and the report needs some.
    delete Form1;
    ReportCurrentException();
    return EXIT_FAILURE;
  }
  RunMessageLoop(application);
  delete Form1;
  return EXIT_SUCCESS;
}

TBusyCursor::TBusyCursor() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

TBusyCursor::~TBusyCursor() {
  QApplication::restoreOverrideCursor();
}

}  // namespace tessary::app
