// The default error report: every error that escapes a handler ends up in one message box,
// and the program goes on.
#pragma once

#include <QString>
#include <cstddef>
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

// Ends the process as EndWithMessage does, with the message of whatever is being thrown right
// now; call only inside a catch block.
[[noreturn]] void EndWithCurrentException() noexcept;

// Sets aside a block of address space that the report gives back to the system before it
// shows an out-of-memory error, so the box has room to be built; taken again afterwards.
void KeepMemoryReserve() noexcept;

// Gives the block back now, for something that must not fail for want of it (the threads Qt
// keeps for the whole run are made with it given back); KeepMemoryReserve takes it again.
void ReleaseMemoryReserve() noexcept;

// An allocation that fails in a thread the program does not own (Qt's file information
// gatherer behind the file dialog, its D-Bus thread, the X11 event reader) throws where nothing
// catches it, or makes a C library give up, and either ends the whole process, unsaved text and
// all. From LendReserveToOtherThreads on, such an allocation gets the reserve given back and
// tries again; the main thread's own failures are left to its exceptions and the report. Call
// it on the main thread, as early as possible; it takes the reserve, and a failing operator new
// on another thread borrows it from then on (see LendMemoryReserve for malloc). Later calls
// only take the reserve again.
void LendReserveToOtherThreads() noexcept;

// For the allocator, right after an allocation of size bytes failed (0 when not known): true
// when the reserve was given back for it, so that it may try once more. Allocates nothing and
// takes no lock, whatever thread it runs on.
bool LendMemoryReserve(std::size_t size) noexcept;

// Once the application object exists: every loan is reported from the main event loop as
// "Out of memory while expanding memory stream", and a new reserve is taken. Stop before the
// application object goes.
void ReportLoansFromEventLoop();
void StopReportingLoans() noexcept;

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
