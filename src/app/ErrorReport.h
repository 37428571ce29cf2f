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

// Shows the report box for a message: caption "Tessary", stop icon, one OK button.
void ReportError(const std::string& message);

// Reports whatever is being thrown right now; call only inside a catch block. Never throws:
// when the box cannot be built (memory ran out again on the way) the message goes to standard
// error instead, written from text that is already in memory. Before the application object
// exists, and after it is gone, standard error is the only way.
void ReportCurrentException() noexcept;

// Ends the process at once with "Tessary: message." on standard error and a failure status,
// for errors after which nothing can be trusted to run; allocates nothing.
[[noreturn]] void EndWithMessage(const char* message) noexcept;

// Sets aside a block of address space that the report gives back to the system before it
// shows an out-of-memory error, so the box has room to be built; taken again afterwards.
void KeepMemoryReserve() noexcept;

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
