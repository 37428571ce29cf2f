// Descriptor-level reading and writing for fxtconv, and the clean-up of a half-written -o file.
#include "ConvIo.h"

#include <cerrno>
#include <cstring>

#include "ConvSys.h"
#include "fxt/io/SafeFileStream.h"
#include "fxt/io/StdStreams.h"
#include "fxt/io/Streams.h"
#include "fxt/io/SysCalls.h"

namespace tessary::fxtconv {

TFailure::TFailure(std::string name, std::string reason)
    : std::runtime_error(name + ": " + reason),
      name_(std::move(name)),
      reason_(std::move(reason)) {}

TFailure TFailure::FromErrno(const std::string& name, int error) {
  return TFailure(name, std::strerror(error != 0 ? error : EIO));
}

// ---------------------------------------------------------------------------------------------

TInput::TInput(const std::string& name) {
  if (name == "-") {
    name_ = kStandardInput;
    if (StandardDescriptorWasClosed(0)) throw TFailure::FromErrno(name_, EBADF);
    fd_ = 0;
    sys::WidenPipe(fd_);
    return;
  }
  name_ = name;
  // A folder is refused now rather than at the first read, before anything is written.
  fd_ = sys::OpenForReading(name);
  if (fd_ < 0) throw TFailure::FromErrno(name_, errno);
  owned_ = true;
  sys::WidenPipe(fd_);
}

TInput::~TInput() {
  if (owned_ && fd_ >= 0) sys::Close(fd_);
}

bool TInput::IsTerminal() const {
  return tessary::IsTerminal(fd_);
}

std::size_t TInput::Read(char* buffer, std::size_t count) {
  const long long n = ReadOnce(fd_, buffer, count);
  if (n < 0) throw TFailure::FromErrno(name_, errno);
  total_ += n;
  return static_cast<std::size_t>(n);
}

// ---------------------------------------------------------------------------------------------

TOutput::TOutput(const std::string* fileName) {
  if (fileName == nullptr || *fileName == "-") {
    name_ = kStandardOutput;
    if (StandardDescriptorWasClosed(1)) throw TFailure::FromErrno(name_, EBADF);
    sys::WidenPipe(1);
    return;
  }
  name_ = fileName_ = *fileName;
  toFile_ = true;
}

TOutput::~TOutput() = default;

bool TOutput::IsTerminal() const {
  return toFile_ ? sys::NamesTerminal(fileName_) : tessary::IsTerminal(1);
}

void TOutput::Open() {
  if (!toFile_ || file_) return;
  // The safe stream refuses a folder without saying why; say it.
  if (sys::NamesFolder(fileName_)) throw TFailure::FromErrno(name_, EISDIR);
  // Before the temporary file exists: any signal that ends the program takes it along.
  TSafeFileStream::InstallSignalCleanup();
  sys::ClearError();
  try {
    // -o /dev/null, a FIFO another program reads: written as a shell redirection would.
    file_ = std::make_unique<TSafeFileStream>(fileName_, TSpecialTarget::WriteThrough);
  } catch (const EStreamError& e) {
    throw WriterFailure(e);
  }
}

void TOutput::Write(const char* data, std::size_t count) {
  if (toFile_) {
    Open();
    sys::ClearError();
    try {
      file_->WriteBuffer(data, static_cast<std::int64_t>(count));
    } catch (const EStreamError& e) {
      throw WriterFailure(e);
    }
    return;
  }
  while (count > 0) {
    const long long n = WriteOnce(1, data, count);
    if (n < 0) throw TFailure::FromErrno(name_, errno);
    if (n == 0) throw TFailure::FromErrno(name_, EIO);
    data += n;
    count -= static_cast<std::size_t>(n);
  }
}

void TOutput::Finish() {
  if (!toFile_) return;
  Open();
  sys::ClearError();
  try {
    file_->Commit();
  } catch (const EStreamError& e) {
    throw WriterFailure(e);
  }
}

TFailure TOutput::WriterFailure(const EStreamError& error) const {
  // Where the new content went when the old file was being written in place: the system's
  // reason alone would not say.
  if (const auto* save = dynamic_cast<const ESaveError*>(&error))
    return TFailure(name_, save->Reason());
  return TFailure::FromErrno(name_, sys::SafeWriterError());
}

}  // namespace tessary::fxtconv
