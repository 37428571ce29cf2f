// The default error report: one message box for every error that escapes a handler.
#include "ErrorReport.h"

#include <QMessageBox>
#include <new>

#include "ModalDialogs.h"

namespace tessary::app {

std::string CompleteMessage(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

std::string ExceptionMessage(const std::exception& error) {
  // The standard library's own text for this one is not meant for people.
  if (dynamic_cast<const std::bad_alloc*>(&error)) return "Out of memory";
  return error.what();
}

void ReportError(const std::string& message) {
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kApplicationTitle),
                  QString::fromUtf8(CompleteMessage(message)), QMessageBox::Ok);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  // Messages carry file names, which may hold anything, markup included.
  box.setTextFormat(Qt::PlainText);
  ExecModal(box);
}

void ReportCurrentException() {
  try {
    throw;
  } catch (const std::exception& error) {
    ReportError(ExceptionMessage(error));
  } catch (...) {
    ReportError("Unknown error");
  }
}

}  // namespace tessary::app
