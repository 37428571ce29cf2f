// The default error report: one message box for every error that escapes a handler, with a
// way out to standard error when memory is too short for the box.
#include "app/ErrorReport.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QWindow>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include <unistd.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include "app/ModalDialogs.h"
#include "app/Pictures.h"
#include "fxt/io/Streams.h"

namespace tessary::app {

namespace {

// The report's full stop: after a message whose last byte sorts after ".".
bool NeedsFullStop(const char* message, std::size_t length) noexcept {
  return length > 0 && static_cast<unsigned char>(message[length - 1]) > '.';
}

// Texts for the errors whose report must not need memory of its own.
constexpr char kOutOfMemoryStream[] = "Out of memory while expanding memory stream";
constexpr char kOutOfMemory[] = "Out of memory";
constexpr char kUnknownError[] = "Unknown error";

// Address space only: the block is never touched, so it costs no resident memory. Mapped by
// itself rather than taken from malloc, so that giving it back returns it to the system at once
// and does not go through the allocator whose failure it answers (see LendMemoryReserve).
constexpr std::size_t kReserveBytes = std::size_t{16} << 20;
// Given back by whichever thread needs it first; only the main thread takes it again.
std::atomic<void*> reserve = nullptr;

void* MapReserve() noexcept {
#ifdef _WIN32
  return std::malloc(kReserveBytes);
#else
  void* block =
      ::mmap(nullptr, kReserveBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
#endif
}

void UnmapReserve(void* block) noexcept {
#ifdef _WIN32
  std::free(block);
#else
  ::munmap(block, kReserveBytes);
#endif
}

// ---- Lending the reserve to other threads ----------------------------------------------------

// Set once, by the first call on the main thread; read only after `lending` says so.
std::thread::id mainThread;
std::atomic<bool> lending = false;
// Set while the main thread's event loop can report a loan; the lending thread wakes it.
std::atomic<QAbstractEventDispatcher*> reportingDispatcher = nullptr;
// The reserve went to another thread and the main thread has not reported it yet.
std::atomic<bool> reserveLent = false;

void OnNewFailure() {
  if (!LendMemoryReserve(0)) throw std::bad_alloc();
}

void WriteAll(const char* bytes, std::size_t count) noexcept {
  while (count > 0) {
    const ssize_t n = ::write(STDERR_FILENO, bytes, count);
    if (n <= 0) return;
    bytes += n;
    count -= std::size_t(n);
  }
}

// The last resort: "Tessary: message." on standard error, without allocating anything.
void WriteToStandardError(const char* message) noexcept {
  const std::size_t length = std::strlen(message);
  WriteAll(kApplicationTitle, std::strlen(kApplicationTitle));
  WriteAll(": ", 2);
  WriteAll(message, length);
  if (NeedsFullStop(message, length)) WriteAll(".", 1);
  WriteAll("\n", 1);
}

// The message of the exception in flight, from memory that already exists: the exception
// object lives until the handler that called the report ends.
const char* CurrentMessage(bool& outOfMemory) noexcept {
  outOfMemory = false;
  try {
    throw;
  } catch (const EOutOfMemory&) {
    outOfMemory = true;
    return kOutOfMemoryStream;
  } catch (const std::bad_alloc&) {
    // The standard library's own text for this one is not meant for people.
    outOfMemory = true;
    return kOutOfMemory;
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return kUnknownError;
  }
}

// The report box, its stop sign drawn for the screen it stands on. Qt's box takes the style's
// picture once, at the size of the style's bitmap, and a scaled screen shows that blurred.
class TErrorBox final : public QMessageBox {
 public:
  explicit TErrorBox(const QString& text)
      : QMessageBox(QMessageBox::Critical, QString::fromUtf8(kApplicationTitle), text,
                    QMessageBox::Ok) {
    ShowStopSign();
  }

 protected:
  // Both run inside Qt's own frames, so nothing may escape them: a sign that cannot be drawn
  // leaves the one the box has.
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    try {
      // Only now is the box on its screen.
      ShowStopSign();
      QWindow* window = windowHandle();
      if (window && !followsScreen_) {
        connect(window, &QWindow::screenChanged, this, [this] {
          try {
            ShowStopSign();
          } catch (...) {
          }
        });
        followsScreen_ = true;
      }
    } catch (...) {
    }
  }

  void changeEvent(QEvent* event) override {
    QMessageBox::changeEvent(event);
    // A new style has just put its own picture back.
    if (event->type() != QEvent::StyleChange) return;
    try {
      ShowStopSign();
    } catch (...) {
    }
  }

 private:
  // Into Qt's own label: setIconPixmap would also take the box's kind away (icon() would say
  // NoIcon), which is what a platform's own message dialog is given in place of a picture.
  void ShowStopSign() {
    auto* label =
        findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"), Qt::FindDirectChildrenOnly);
    if (label) label->setPixmap(StopSignPixmap(*this));
  }

  bool followsScreen_ = false;
};

// The box itself. Its texts are decoded before anything is allocated with new, and the box is
// built on the heap by our own code, so when memory runs out here it runs out in a frame that
// cleans up after itself, before any part of a widget exists.
void ShowReport(const char* message) {
  const std::size_t length = std::strlen(message);
  QString text = QString::fromUtf8(message, qsizetype(length));
  if (NeedsFullStop(message, length)) text += u'.';
  auto box = std::make_unique<TErrorBox>(text);
  box->setDefaultButton(QMessageBox::Ok);
  box->setEscapeButton(QMessageBox::Ok);
  // Messages carry file names, which may hold anything, markup included.
  box->setTextFormat(Qt::PlainText);
  ExecModal(*box);
}

// The box, or standard error when it cannot be shown; never throws.
void Report(const char* message) noexcept {
  // Runs with no one at the screen (process tests) read the report from standard error.
  static const bool toStandardError = std::getenv("TESSARY_REPORT_TO_STDERR") != nullptr;
  // A box needs the application object (Qt ends the process on a widget made without one).
  if (toStandardError || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
    WriteToStandardError(message);
  } else {
    try {
      ShowReport(message);
    } catch (...) {
      WriteToStandardError(message);
    }
  }
}

// On the main thread, from an ordinary event: another thread got through on the reserve. A new
// one is taken first, so that the next thread to fail has it while the box is open.
void ReportLentReserve() noexcept {
  KeepMemoryReserve();
  Report(kOutOfMemoryStream);
}

}  // namespace

std::string CompleteMessage(std::string message) {
  if (NeedsFullStop(message.data(), message.size())) message += '.';
  return message;
}

void ReportError(const std::string& message) {
  ShowReport(message.c_str());
}

void ReportCurrentException() noexcept {
  bool outOfMemory = false;
  const char* message = CurrentMessage(outOfMemory);
  // What failed has been unwound and freed by now, but the program may still be close to its
  // limit: give the box the reserve to be built in.
  if (outOfMemory) ReleaseMemoryReserve();
  Report(message);
  if (outOfMemory) KeepMemoryReserve();
}

void EndWithMessage(const char* message) noexcept {
  WriteToStandardError(message);
#ifdef _WIN32
  // A program started from the shell has no standard error at all; one started by another
  // program (a script, a test) has that program read it, and no box waits for a click.
  const HANDLE standardError = ::GetStdHandle(STD_ERROR_HANDLE);
  if (standardError == nullptr || standardError == INVALID_HANDLE_VALUE) {
    ::MessageBoxA(nullptr, message, kApplicationTitle, MB_OK | MB_ICONERROR | MB_TASKMODAL);
  }
#endif
  ::_exit(EXIT_FAILURE);
}

void EndWithCurrentException() noexcept {
  bool outOfMemory = false;
  EndWithMessage(CurrentMessage(outOfMemory));
}

void KeepMemoryReserve() noexcept {
  if (reserve.load()) return;
  void* block = MapReserve();
  if (!block) return;
  void* none = nullptr;
  if (!reserve.compare_exchange_strong(none, block)) UnmapReserve(block);
}

void ReleaseMemoryReserve() noexcept {
  if (void* block = reserve.exchange(nullptr)) UnmapReserve(block);
}

bool LendMemoryReserve(std::size_t size) noexcept {
  if (!lending.load(std::memory_order_acquire) || std::this_thread::get_id() == mainThread) {
    return false;
  }
  // A request bigger than the reserve would spend it for nothing.
  if (size > kReserveBytes) return false;
  void* block = reserve.exchange(nullptr);
  if (!block) return false;
  UnmapReserve(block);
  reserveLent = true;
  // Lock-free on every platform: an eventfd write, or a posted message on Windows.
  if (QAbstractEventDispatcher* dispatcher = reportingDispatcher.load()) dispatcher->wakeUp();
  return true;
}

void LendReserveToOtherThreads() noexcept {
  KeepMemoryReserve();
  if (lending.load()) return;
  mainThread = std::this_thread::get_id();
  std::set_new_handler(OnNewFailure);
  lending.store(true, std::memory_order_release);
}

void ReportLoansFromEventLoop() {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  if (!dispatcher) return;
  // Every pass of the main loop starts here, nested ones under a modal box included.
  QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, [] {
    if (!reserveLent.load(std::memory_order_relaxed) || !reserveLent.exchange(false)) return;
    try {
      // Not from inside the loop's own step: a box runs a loop of its own.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [] { ReportLentReserve(); }, Qt::QueuedConnection);
    } catch (...) {
      reserveLent = true;
    }
  });
  reportingDispatcher = dispatcher;
  // A loan made while the application object was being built is reported now.
  if (reserveLent) dispatcher->wakeUp();
}

void StopReportingLoans() noexcept {
  reportingDispatcher = nullptr;
}

}  // namespace tessary::app
