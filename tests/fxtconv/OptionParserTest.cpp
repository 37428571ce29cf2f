// fxtconv's option parser beside glibc's getopt_long: the same options, operands and messages
// for every command line of a table and of a few thousand random ones.
#include <fcntl.h>
#include <getopt.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "OptionParser.h"

namespace tessary::fxtconv {
namespace {

// Long-only option ids start at 0x100 so they cannot collide with the character codes 'o', 'f' and
// 'h' that serve as the short options' ids and as getopt_long's return values.
enum { kVersion = 0x100, kToUtf8, kFromUtf8 };

// fxtconv's options (programs/fxtconv/main.cpp), in its order.
constexpr TOptionDef kDefs[] = {
    {"output", 'o', TArgument::kRequired, 'o'},
    {"force", 'f', TArgument::kNone, 'f'},
    {"help", 'h', TArgument::kNone, 'h'},
    {"version", 0, TArgument::kNone, kVersion},
    {"to-utf8", 0, TArgument::kOptional, kToUtf8},
    {"from-utf8", 0, TArgument::kOptional, kFromUtf8},
};

// What a parse came to, one line per step: "option ID ARGUMENT", "error MESSAGE", and at the
// end "operands A|B|...".
std::vector<std::string> Ours(const std::vector<std::string>& args, bool requireOrder) {
  // Drains the parser until kEnd, writing each event in the same text form as Glibc, so the two
  // step lists compare with one EXPECT_EQ.
  TOptionParser parser(kDefs, args, requireOrder);
  std::vector<std::string> steps;
  for (;;) {
    const TOptionEvent event = parser.Next();
    if (event.kind == TOptionEvent::TKind::kEnd) break;
    if (event.kind == TOptionEvent::TKind::kError) {
      steps.push_back("error " + event.error);
    } else {
      // "(none)" keeps an absent argument apart from an empty one: "--to-utf8=" gives "=" followed
      // by nothing.
      steps.push_back("option " + std::to_string(event.id) + " " +
                      (event.argument ? "=" + *event.argument : "(none)"));
    }
  }
  std::string operands = "operands";
  // Each operand is prefixed with " |", so empty operands still show: {"", "-f", ""} ends as
  // "operands | |".
  for (const std::string& operand : parser.Operands()) operands += " |" + operand;
  steps.push_back(operands);
  // Once at the end, it stays there.
  if (parser.Next().kind != TOptionEvent::TKind::kEnd) steps.push_back("went on after the end");
  return steps;
}

// The same through glibc's getopt_long, with its messages caught from standard error.
std::vector<std::string> Glibc(const std::vector<std::string>& args, bool requireOrder) {
  // Mirrors kDefs entry by entry; getopt_long needs the all-null entry to find the table's end.
  static const option kLong[] = {
      {"output", required_argument, nullptr, 'o'},
      {"force", no_argument, nullptr, 'f'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kVersion},
      {"to-utf8", optional_argument, nullptr, kToUtf8},
      {"from-utf8", optional_argument, nullptr, kFromUtf8},
      {nullptr, 0, nullptr, 0},
  };
  // getopt_long starts reading at argv[1], so a program name goes first; it is also the "fxtconv:
  // " prefix of glibc's messages, stripped below.
  std::vector<std::string> storage = args;
  storage.insert(storage.begin(), "fxtconv");
  std::vector<char*> argv;
  // The pointers lead into storage's strings, so storage must not change while argv is in use;
  // argv itself ends in a null pointer, as argv does.
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());

  // Flushing first keeps output already buffered out of the capture; saved holds the real
  // descriptor 2 so it can be put back at the end.
  std::fflush(stderr);
  const int saved = ::dup(2);
  FILE* capture = std::tmpfile();
  if (saved < 0 || capture == nullptr || ::dup2(::fileno(capture), 2) < 0) {
    ADD_FAILURE() << "cannot catch standard error";
    // An empty result never equals Ours' list, which always holds at least the operands line, so
    // the comparison fails as well.
    return {};
  }
  std::vector<std::string> steps;
  // Offset in the capture up to which messages have already been read.
  off_t done = 0;
  // 0 starts getopt_long afresh, as at a program's start.
  optind = 0;
  // Nonzero opterr makes getopt_long print its messages, which are the text compared with Ours'
  // errors.
  opterr = 1;
  for (;;) {
    // A leading "+" makes getopt_long stop at the first operand instead of permuting argv, which
    // matches requireOrder; "o:" gives -o a required argument.
    const int c = ::getopt_long(argc, argv.data(), requireOrder ? "+o:fh" : "o:fh", kLong, nullptr);
    if (c == -1) break;
    // '?' covers unknown options, missing arguments and ambiguous abbreviations alike; the message
    // tells them apart.
    if (c == '?') {
      // Standard error writes through descriptor 2, which shares the capture's offset.
      std::fflush(stderr);
      // The bytes between done and the current offset are this one error's message; pread leaves
      // the offset where it is.
      const off_t end = ::lseek(::fileno(capture), 0, SEEK_CUR);
      std::string said(end > done ? static_cast<std::size_t>(end - done) : 0, '\0');
      if (::pread(::fileno(capture), said.data(), said.size(), done) !=
          static_cast<ssize_t>(said.size()))
        said = "(unread)";
      done = end;
      const std::string prefix = "fxtconv: ";
      // For example, "fxtconv: unrecognized option '--bogus'\n" becomes "unrecognized option
      // '--bogus'".
      if (said.rfind(prefix, 0) == 0 && !said.empty() && said.back() == '\n')
        said = said.substr(prefix.size(), said.size() - prefix.size() - 1);
      steps.push_back("error " + said);
    } else {
      steps.push_back("option " + std::to_string(c) + " " +
                      (optarg ? "=" + std::string(optarg) : "(none)"));
    }
  }
  std::string operands = "operands";
  // After -1, optind is the first operand; in permuting mode getopt_long has moved every operand
  // to the end of argv.
  for (int i = optind; i < argc; ++i) operands += " |" + std::string(argv[i]);
  steps.push_back(operands);
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  // Descriptor 2 is restored before the capture is closed, so later output reaches the real
  // standard error.
  std::fclose(capture);
  return steps;
}

TEST(OptionParser, ReadsAsGetoptLongDoes) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"decode"},
      {"decode", "a.fxt", "-o", "out", "-f"},
      {"-fo", "out", "encode"},
      {"-ofile", "-f", "encode"},
      {"-of"},
      {"--output=x", "--output", "y", "--out", "z", "--o=w"},
      {"--f"},
      {"--f=x"},
      {"--fo"},
      {"--fr=1250"},
      {"--force=yes"},
      {"--fo=yes"},
      {"--help=x"},
      {"--version=1"},
      {"--to-utf8", "1250"},
      {"--to-utf8="},
      {"--to=1251", "--from"},
      {"-o"},
      {"--out"},
      {"-x"},
      {"-xh"},
      {"-hx"},
      {"-fxo", "a"},
      {"--bogus"},
      {"--bogus=1"},
      {"---x"},
      {"--=x"},
      {"--"},
      {"-"},
      {"a", "--", "-b", "--", "c"},
      {"-", "-f", "--", "-o"},
      {"-W", "foo"},
      {"-:"},
      {"", "-f", ""},
      {"-o", "", "x"},
      {"-o", "--", "x"},
      {"--output", "-f"},
  };
  // Every case runs in both modes, since "-" ends or does not end option reading in each.
  for (const bool requireOrder : {false, true}) {
    for (const auto& args : cases) {
      SCOPED_TRACE(testing::PrintToString(args) + (requireOrder ? " in order" : ""));
      EXPECT_EQ(Ours(args, requireOrder), Glibc(args, requireOrder));
    }
  }
}

// With a fixed seed every run repeats; ASSERT stops at the first mismatch instead of printing
// thousands.
TEST(OptionParser, RandomCommandLinesReadAsGetoptLongDoes) {
  const std::vector<std::string> pool = {
      "-o",          "-f",         "-h",     "-x",          "-fo",
      "-of",         "-ofile",     "-fh",    "-xh",         "-hx",
      "-fxh",        "-W",         "-:",     "--output",    "--output=a",
      "--out",       "--o=b",      "--f",    "--fo",        "--force",
      "--force=yes", "--fr",       "--from", "--from-utf8", "--from-utf8=1250",
      "--to",        "--to-utf8=", "--t=x",  "--v",         "--version",
      "--version=1", "--h",        "--help", "--help=x",    "--bogus",
      "--=x",        "--",         "-",      "decode",      "a.fxt",
      "b c",         "",           "---x",   "--outputs",   "--forcex",
  };
  std::mt19937 rng(2026);
  std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
  std::uniform_int_distribution<int> length(0, 7);
  for (int run = 0; run < 3000; ++run) {
    std::vector<std::string> args;
    for (int n = length(rng); n > 0; --n) args.push_back(pool[pick(rng)]);
    // One run in four requires order.
    const bool requireOrder = run % 4 == 0;
    SCOPED_TRACE(testing::PrintToString(args) + (requireOrder ? " in order" : ""));
    ASSERT_EQ(Ours(args, requireOrder), Glibc(args, requireOrder));
  }
}

// Where getopt_long would print what it was given raw, fxtconv quotes what does not print, so
// that a message stays one line and sends no escape sequence to the terminal.
TEST(OptionParser, QuotesWhatDoesNotPrint) {
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--fr\rob"}, "unrecognized option '--fr'$'\\r''ob'"},
      {{"--f=\n"}, "option '--f='$'\\n' is ambiguous; possibilities: '--force' '--from-utf8'"},
      {{"-\x01"}, "invalid option -- ''$'\\001'"},
      {{"-\xC3\xA9"}, "invalid option -- ''$'\\303'"},
      {{"--\x1B]0;x\x07"}, "unrecognized option '--'$'\\033'']0;x'$'\\a'"},
      {{"--caf\xC3\xA9"}, "unrecognized option '--caf\xC3\xA9'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // Only the first event is checked. Short options are single bytes, so in "-\xC3\xA9" the byte
    // 0xC3 is the invalid option, shown as octal 303.
    TOptionParser parser(kDefs, c.args, false);
    const TOptionEvent event = parser.Next();
    EXPECT_EQ(event.kind, TOptionEvent::TKind::kError);
    EXPECT_EQ(event.error, c.error);
  }
}

}  // namespace
}  // namespace tessary::fxtconv
