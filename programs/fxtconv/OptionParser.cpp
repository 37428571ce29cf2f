// TOptionParser: glibc's getopt_long (posix/getopt.c, 2.26 and later) step by step, its
// permutation kept as a list of operands instead of a reordered argv.
#include "OptionParser.h"

#include <cstring>
#include <utility>

#include "QuoteName.h"

namespace tessary::fxtconv {

// With requireOrder the first operand ends option parsing; without it, operands are collected as
// they are met and options may follow them.
TOptionParser::TOptionParser(std::span<const TOptionDef> defs, std::vector<std::string> args,
                             bool requireOrder)
    : defs_(defs), args_(std::move(args)), requireOrder_(requireOrder) {}

// Everything from firstOperand on becomes an operand, and index_ moves to the end, so every later
// Next() returns the empty event.
void TOptionParser::EndOptions(std::size_t firstOperand) {
  operands_.insert(operands_.end(), args_.begin() + static_cast<std::ptrdiff_t>(firstOperand),
                   args_.end());
  index_ = args_.size();
}

TOptionEvent TOptionParser::Next() {
  // A nonzero letter_ means the parser is inside a cluster such as "-fo", at the letter still to
  // be read.
  if (letter_ != 0) return ShortOption();
  while (index_ < args_.size()) {
    const std::string& arg = args_[index_];
    // The "--" itself is dropped; only the arguments after it become operands.
    if (arg == "--") {
      EndOptions(index_ + 1);
      break;
    }
    // A lone "-" is an operand as well.
    if (arg.size() < 2 || arg[0] != '-') {
      if (requireOrder_) {
        EndOptions(index_);
        break;
      }
      operands_.push_back(arg);
      ++index_;
      continue;
    }
    if (arg[1] == '-') return LongOption();
    // Position 1 skips the dash.
    letter_ = 1;
    return ShortOption();
  }
  return {};
}

TOptionEvent TOptionParser::ShortOption() {
  const std::string& arg = args_[index_];
  // For "-fo", the first call reads 'f' and leaves letter_ at 2; the second call reads 'o',
  // reaches the size 3 and moves on to the next argument.
  const char c = arg[letter_++];
  const bool last = letter_ == arg.size();
  if (last) {
    ++index_;
    letter_ = 0;
  }
  const TOptionDef* def = nullptr;
  // Where two definitions share a letter, the later one wins.
  for (const TOptionDef& s : defs_)
    if (s.shortName != 0 && s.shortName == c) def = &s;
  if (def == nullptr)
    return {
        TOptionEvent::TKind::kError, 0, {}, "invalid option -- " + QuoteOperand(std::string(1, c))};
  TOptionEvent event{TOptionEvent::TKind::kOption, def->id, {}, {}};
  if (def->argument == TArgument::kNone) return event;
  if (!last) {
    // The rest of the cluster is the argument, for a required and an optional one alike.
    event.argument = arg.substr(letter_);
    ++index_;
    letter_ = 0;
  } else if (def->argument == TArgument::kRequired) {
    if (index_ == args_.size())
      return {TOptionEvent::TKind::kError,
              0,
              {},
              "option requires an argument -- " + QuoteOperand(std::string(1, c))};
    event.argument = args_[index_++];
  }
  return event;
}

TOptionEvent TOptionParser::LongOption() {
  const std::string& arg = args_[index_++];
  // For "--output=x", equals is 8 and the name is substr(2, 6), "output"; without '=' the whole
  // rest is the name.
  const std::size_t equals = arg.find('=', 2);
  const std::string name = arg.substr(2, equals == std::string::npos ? equals : equals - 2);
  const TOptionDef* found = nullptr;
  for (const TOptionDef& s : defs_)
    if (s.longName != nullptr && name == s.longName) {
      found = &s;
      break;
    }
  if (found == nullptr) {
    // Abbreviations: ambiguous when two options it begins differ in what they are.
    // The possibilities listed are the first and those unlike it, as getopt_long lists them.
    std::vector<const TOptionDef*> possibilities;
    for (const TOptionDef& s : defs_) {
      if (s.longName == nullptr || std::strncmp(s.longName, name.c_str(), name.size()) != 0)
        continue;
      if (found == nullptr) {
        found = &s;
        possibilities.push_back(&s);
      } else if (found->argument != s.argument || found->id != s.id) {
        possibilities.push_back(&s);
      }
    }
    if (possibilities.size() > 1) {
      std::string error = "option " + QuoteOperand(arg) + " is ambiguous; possibilities:";
      for (const TOptionDef* s : possibilities) error += " '--" + std::string(s->longName) + "'";
      return {TOptionEvent::TKind::kError, 0, {}, error};
    }
    if (found == nullptr)
      return {TOptionEvent::TKind::kError, 0, {}, "unrecognized option " + QuoteOperand(arg)};
  }
  const std::string full = "'--" + std::string(found->longName) + "'";
  TOptionEvent event{TOptionEvent::TKind::kOption, found->id, {}, {}};
  if (equals != std::string::npos) {
    if (found->argument == TArgument::kNone)
      return {TOptionEvent::TKind::kError, 0, {}, "option " + full + " doesn't allow an argument"};
    event.argument = arg.substr(equals + 1);
  } else if (found->argument == TArgument::kRequired) {
    // The separate next argument is taken only when no '=' gave one.
    if (index_ == args_.size())
      return {TOptionEvent::TKind::kError, 0, {}, "option " + full + " requires an argument"};
    event.argument = args_[index_++];
  }
  return event;
}

}  // namespace tessary::fxtconv
