// The default error report: one message box for every error that escapes a handler, with a
// way out to standard error when memory is too short for the box.
#include "ErrorReport.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <unistd.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "ModalDialogs.h"
#include "Streams.h"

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

// Address space only: the block is never touched, so it costs no resident memory.
constexpr std::size_t kReserveBytes = std::size_t{16} << 20;
void* reserve = nullptr;

void ReleaseMemoryReserve() noexcept {
  std::free(reserve);
  reserve = nullptr;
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

// The box itself. Its texts are decoded before anything is allocated with new, and the box is
// built on the heap by our own code, so when memory runs out here it runs out in a frame that
// cleans up after itself, before any part of a widget exists.
void ShowReport(const char* message) {
  const std::size_t length = std::strlen(message);
  QString text = QString::fromUtf8(message, qsizetype(length));
  if (NeedsFullStop(message, length)) text += u'.';
  auto box = std::make_unique<QMessageBox>(
      QMessageBox::Critical, QString::fromUtf8(kApplicationTitle), text, QMessageBox::Ok);
  box->setDefaultButton(QMessageBox::Ok);
  box->setEscapeButton(QMessageBox::Ok);
  // Messages carry file names, which may hold anything, markup included.
  box->setTextFormat(Qt::PlainText);
  ExecModal(*box);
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

void KeepMemoryReserve() noexcept {
  if (!reserve) reserve = std::malloc(kReserveBytes);
}

}  // namespace tessary::app
