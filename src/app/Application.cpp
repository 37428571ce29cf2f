// The application object, its central error report and the program's run from start to end.
#include "app/Application.h"

#include <QKeyEvent>

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QSemaphore>
#include <QSettings>
#include <QThread>
#include <QThreadPool>
#include <QWindow>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "app/ErrorReport.h"
#include "app/Pictures.h"
#include "app/SynMemo.h"
#include "app/SystemCodePage.h"
#include "app/Unit1.h"

// The resources live in a static library, whose resources need a call to be linked in.
static void InitIdentityResources() {
  Q_INIT_RESOURCE(Toolbar);
}

namespace tessary::app {

namespace {

QtMessageHandler previousMessageHandler = nullptr;

// Qt has no way back from a thread the system refuses it, and only warns: the raster painter
// waits for its pool's threads, Qt's D-Bus connection (opened by the first accessibility check)
// waits for its own thread, the X11 connection reads its events in one. Each would leave the
// main thread waiting for ever before the window appears. Until the window has come up, a
// refusal therefore ends the run with a message; StartPaintThreads asks the system first and
// takes a refusal as its answer.
std::atomic<bool> startingUp = false;
std::atomic<bool> askingForThreads = false;
constexpr char kThreadRefused[] =
    "Start-up failed: the system refused a thread, most likely for lack of memory";

// The message in UTF-8, or nothing when memory is too short even for that. Returned from the
// try itself: nothing after the handler reads what the try assigned.
QByteArray Utf8OrNothing(const QString& message) noexcept {
  try {
    return message.toUtf8();
  } catch (...) {
    return {};
  }
}

void HandleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    const bool refused = message.startsWith(QLatin1String("QThread::start: Thread creation error"));
    if (refused && askingForThreads) return;
    if (previousMessageHandler) previousMessageHandler(type, context, message);
    if (refused && startingUp) EndWithMessage(kThreadRefused);
    return;
  }
  // Qt aborts once this returns (a platform plug-in that cannot be loaded, for one); the
  // program ends here instead, with Qt's message in the program's usual form.
  const QByteArray text = Utf8OrNothing(message);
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
#if !defined(TESSARY_SANITIZED) && !defined(Q_OS_WIN)
  for (int signal : {SIGSEGV, SIGBUS, SIGABRT}) std::signal(signal, handler);
#else
  (void)handler;
#endif
}

// Qt's raster painter hands large fills and image conversions to the threads of the global pool
// and waits for them: it never does the work itself, and a task handed to a thread the system
// refused is never run, so with no pool thread the first paint would wait for ever. The
// threads are made here, before the window, and kept for the whole run. Their number is fixed,
// not the machine's cores, so that a many-core machine starts under the same memory limit:
// bench/app/PaintPoolBench.cpp finds a maximised window's paint no faster with 4 or 8 threads
// than with 1 or 2, often slower (the fills are cut in pieces too small to pay for the hand-
// over). With small stacks two cost little.
constexpr int kPaintThreads = 2;
constexpr unsigned kPaintThreadStack = 256 * 1024;

// How many threads with the pool's stack the system gives now, up to count, all alive at once
// as the pool will hold them. A thread that Qt's pool fails to start stays counted as busy for
// good and is waited for when the pool ends, so the pool is only ever asked for what this found.
int ThreadsTheSystemGives(int count) {
  std::vector<std::unique_ptr<QThread>> threads;
  threads.reserve(std::size_t(count));
  QSemaphore go;
  askingForThreads = true;
  try {
    while (int(threads.size()) < count) {
      std::unique_ptr<QThread> thread(QThread::create([&go] { go.acquire(); }));
      thread->setStackSize(kPaintThreadStack);
      thread->start();
      if (!thread->isRunning()) break;
      threads.push_back(std::move(thread));
    }
  } catch (...) {
    go.release(int(threads.size()));
    for (const auto& thread : threads) thread->wait();
    askingForThreads = false;
    throw;
  }
  go.release(int(threads.size()));
  for (const auto& thread : threads) thread->wait();
  askingForThreads = false;
  return int(threads.size());
}

void StartPaintThreads() {
  const int count = ThreadsTheSystemGives(kPaintThreads);
  if (count == 0) EndWithMessage(kThreadRefused);
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setExpiryTimeout(-1);
  pool->setStackSize(kPaintThreadStack);
  pool->setMaxThreadCount(count);
  // Each task holds its thread until all have started, so each one gets a thread of its own.
  // The semaphores are shared: a task may still be leaving go.acquire() after this returns.
  auto started = std::make_shared<QSemaphore>();
  auto go = std::make_shared<QSemaphore>();
  try {
    for (int i = 0; i < count; ++i) {
      pool->start([started, go] {
        started->release();
        go->acquire();
      });
    }
  } catch (...) {
    // The pool waits for its tasks when it goes; none may be left holding a thread.
    go->release(count);
    throw;
  }
  // Memory that was there a moment ago may not be now; a refusal ends start-up, as above.
  started->acquire(count);
  go->release(count);
}

// The threads Qt keeps for the whole run are made before the window, with the report's reserve
// given back so that they have its room. Qt's D-Bus thread is among them wherever the platform
// has an accessibility bridge (X11, Wayland): the first accessibility check opens it, with the
// system's default stack of several megabytes.
void StartToolkitThreads() {
  ReleaseMemoryReserve();
  QAccessible::isActive();
  StartPaintThreads();
  KeepMemoryReserve();
}

// An error that comes back through the toolkit's own code has skipped Qt's clean-up on the way
// (much of Qt is built without exceptions): a lock may be left held, a function's static left
// half made, and the next call to it waits for ever. While the window is still coming up there
// is no text to keep, and the run ends with the message before any more of Qt's code runs (a
// box or a destructor could be the call that waits). Once the window is up the program reports
// it and goes on, for the sake of the user's text, and when the window closes the run ends
// without Qt's tear-down.
std::atomic<bool> errorFromTheToolkit = false;

void ReportErrorFromTheToolkit() noexcept {
  if (startingUp) EndWithCurrentException();
  errorFromTheToolkit = true;
  ReportCurrentException();
}

// Start-up is over once the event loop first waits with the window exposed: by then the window
// has been drawn (Qt paints an exposed window before it waits again).
void EndStartUpOnceTheWindowIsUp(QApplication& application) {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(
      dispatcher, &QAbstractEventDispatcher::aboutToBlock, &application, [connection] {
        if (!Form1 || !Form1->windowHandle() || !Form1->windowHandle()->isExposed()) {
          return;
        }
        QObject::disconnect(*connection);
        SetStartUpFaultHandler(SIG_DFL);
        startingUp = false;
      });
}

}  // namespace

void PrepareProcess() {
  startingUp = true;
  SetStartUpFaultHandler(OnStartUpFault);
  // Qt's platform connection starts its threads while the application object is made.
  LendReserveToOtherThreads();
#ifdef __GLIBC__
  // glibc gives every thread that allocates an arena of its own, and each takes 64 MiB of
  // address space (128 MiB while it is placed). Under an address-space limit the handful of
  // threads Qt starts took more of it than a document, and the next thread's stack found no
  // room. The program allocates on its main thread; the others can share its arena.
  ::mallopt(M_ARENA_MAX, 1);
#endif
  // GLib's event loop, Qt's default on Linux, aborts the process when its own allocations fail
  // and cannot be left by an exception without wedging the source that was running; Qt's own
  // loop has neither problem.
  qputenv("QT_NO_GLIB", "1");
  previousMessageHandler = qInstallMessageHandler(HandleQtMessage);
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  KeepNoQtSettings();
  // A style sheet (the toolbar's spacing) would otherwise pin the palette its widgets had when
  // first shown, and a palette the desktop changes while the program runs (a dark scheme
  // chosen) would leave the toolbar and its buttons in the old colours.
  setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);
  setApplicationName(QString::fromUtf8(kApplicationTitle));
  // Task bars match windows to the installed tessary.desktop by this name, and show its icon.
  setDesktopFileName(QStringLiteral("tessary"));
  InitIdentityResources();
  setWindowIcon(ProgramPicture());
  LendReserveToOtherThreads();
  ReportLoansFromEventLoop();
}

TApplication::~TApplication() {
  StopReportingLoans();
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
  // Handlers are guarded where they leave our code; this catches whatever still gets through
  // Qt's, running out of memory included (see ReportErrorFromTheToolkit).
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ReportErrorFromTheToolkit();
    return false;
  }
}

void RunMessageLoop(QApplication& application) {
  for (;;) {
    try {
      application.exec();
      return;
    } catch (...) {
      ReportErrorFromTheToolkit();
    }
    // The loop ends with the main window; an error on the way out ends it all the same.
    if (!Form1 || !Form1->isVisible()) return;
  }
}

int RunMainWindow(QApplication& application) {
  StartToolkitThreads();
  try {
    Form1 = new TForm1;
    // Bytes 0x80-0xFF read as the user's language writes them; decided afresh on every run.
    UseSystemCodePage(*Form1->text_);
    // Showing the window raises its first show event, which opens the file named first.
    Form1->show();
    EndStartUpOnceTheWindowIsUp(application);
  } catch (...) {
    // The window's widgets are Qt's; what failed while they were made came through its code.
    EndWithCurrentException();
  }
  RunMessageLoop(application);
  if (errorFromTheToolkit) std::_Exit(EXIT_SUCCESS);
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
