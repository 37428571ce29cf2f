// fxtconv's command line, read as GNU getopt_long reads it and with its messages, on every
// system alike: MinGW's getopt_long is BSD's, whose messages, ambiguity rules and error codes
// differ, and glibc's own prints its messages raw, control characters included.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessary::fxtconv {

enum class TArgument { kNone, kRequired, kOptional };

struct TOptionDef {
  // Without the leading "--"; nullptr for an option with a short name only.
  const char* longName;
  // 0 for an option with a long name only.
  char shortName;
  TArgument argument;
  // What Next reports for it.
  int id;
};

struct TOptionEvent {
  enum class TKind { kOption, kError, kEnd };
  TKind kind = TKind::kEnd;
  // kOption: the option's id, and the argument when one was given.
  int id = 0;
  std::optional<std::string> argument;
  // kError: what getopt_long says, without the program's name ("invalid option -- 'x'"), with
  // an argument that does not print quoted as QuoteOperand quotes it.
  std::string error;
};

// Reads options left to right as getopt_long does: options and operands in any order unless
// requireOrder (POSIXLY_CORRECT), where the first operand ends the options; "--" ends them;
// "-" is an operand; short options cluster ("-fo FILE", "-oFILE"); a long option may be
// abbreviated to any prefix that names one option, takes its argument as "--name=VALUE" or,
// when required, as the next argument; an optional argument comes only attached.
class TOptionParser {
 public:
  TOptionParser(std::span<const TOptionDef> defs, std::vector<std::string> args, bool requireOrder);

  // The next option or mistake, in the order they stand; kEnd once there are none left, and
  // again on every later call.
  TOptionEvent Next();
  // The operands in the order they stand: complete once Next has returned kEnd.
  const std::vector<std::string>& Operands() const { return operands_; }

 private:
  TOptionEvent ShortOption();
  TOptionEvent LongOption();
  void EndOptions(std::size_t firstOperand);

  std::span<const TOptionDef> defs_;
  std::vector<std::string> args_;
  bool requireOrder_;
  std::vector<std::string> operands_;
  // The next argument to read, and inside a cluster of short options the next letter's place
  // (0 when not inside one).
  std::size_t index_ = 0;
  std::size_t letter_ = 0;
};

}  // namespace tessary::fxtconv
