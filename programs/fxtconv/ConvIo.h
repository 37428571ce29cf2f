// fxtconv's own ends of a conversion: an input it reads in large blocks from whatever the
// name opens (file, pipe, FIFO, terminal, /dev/stdin) and an output that is standard output
// or a file replaced whole, with every failure reported as the name and the system's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace tessary {
class EStreamError;
class TSafeFileStream;
}  // namespace tessary

namespace tessary::fxtconv {

// A failure to report as "fxtconv: NAME: reason".
class TFailure : public std::runtime_error {
 public:
  TFailure(std::string name, std::string reason);
  // The reason is strerror(error).
  static TFailure FromErrno(const std::string& name, int error);

  const std::string& Name() const { return name_; }
  const std::string& Reason() const { return reason_; }

 private:
  std::string name_;
  std::string reason_;
};

// How "-" and the defaults are named in messages.
inline constexpr const char* kStandardInput = "standard input";
inline constexpr const char* kStandardOutput = "standard output";

class TInput {
 public:
  // "-" is standard input, which stays open. Anything else is opened as it is, so a FIFO
  // waits for its writer as it would for cat.
  explicit TInput(const std::string& name);
  ~TInput();
  TInput(const TInput&) = delete;
  TInput& operator=(const TInput&) = delete;

  // The name to show: "standard input" for "-".
  const std::string& Name() const { return name_; }
  bool IsTerminal() const;
  // One read: whatever is there, at least one byte, or 0 at the end.
  std::size_t Read(char* buffer, std::size_t count);
  // Bytes read so far.
  std::int64_t Total() const { return total_; }

 private:
  std::string name_;
  int fd_ = -1;
  bool owned_ = false;
  std::int64_t total_ = 0;
};

class TOutput {
 public:
  // No name or "-": standard output. A file name: the safe writer, whose new content replaces
  // the file on Finish() (by a rename, or in place where a rename would lose the file's
  // owner, attributes or links), and is removed if the program ends any other way (any signal
  // that ends it included). A device or FIFO of that name is written straight through.
  explicit TOutput(const std::string* fileName);
  ~TOutput();
  TOutput(const TOutput&) = delete;
  TOutput& operator=(const TOutput&) = delete;

  const std::string& Name() const { return name_; }
  // Whether the bytes would land on a terminal.
  bool IsTerminal() const;
  // Opens the file named at construction; until then nothing exists on disk, so a refusal
  // that comes first leaves no trace.
  void Open();
  void Write(const char* data, std::size_t count);
  // Puts a file in place; for standard output, nothing more to do.
  void Finish();

 private:
  TFailure WriterFailure(const EStreamError& error) const;

  std::string name_;
  std::string fileName_;
  bool toFile_ = false;
  std::unique_ptr<TSafeFileStream> file_;
};

}  // namespace tessary::fxtconv
