// The default error report: every error that escapes a handler ends up in one message box,
// and the program goes on.
#pragma once

#include <QString>
#include <exception>
#include <string>

namespace tessary::app {

// The caption of every box the program shows.
inline constexpr const char* kApplicationTitle = "Tessary";

// Appends "." when the message is not empty and its last byte sorts after ".".
std::string CompleteMessage(std::string message);

// The message an exception carries, as the report shows it (before completion).
std::string ExceptionMessage(const std::exception& error);

// Shows the report box for a message: caption "Tessary", stop icon, one OK button.
void ReportError(const std::string& message);

// Reports whatever is being thrown right now; call only inside a catch block.
void ReportCurrentException();

// Runs an action at a boundary between Qt and our code, turning any escaping error into the
// report, so no exception ever unwinds through the toolkit's own frames.
template <class Action>
void Guarded(Action&& action) {
  try {
    action();
  } catch (...) {
    ReportCurrentException();
  }
}

}  // namespace tessary::app
