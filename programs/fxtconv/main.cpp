// fxtconv: converts between FXT files and plain text, and reports on FXT files.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "ConvIo.h"
#include "OptionParser.h"
#include "QuoteName.h"
#include "fxt/charset/CodePageChoice.h"
#include "fxt/io/StdStreams.h"
#include "fxt/io/SysCalls.h"
#ifdef _WIN32
#include "fxt/io/Win32Names.h"
#endif

using namespace tessary::fxtconv;

namespace {

// Printed whole to standard output by -h or --help, which returns status 0 at once, so options and
// operands after it are never checked: "fxtconv --help bogus" still succeeds.
constexpr const char* kHelp =
    "Usage: fxtconv decode [OPTION]... [INPUT]\n"
    "  or:  fxtconv encode [OPTION]... [INPUT]\n"
    "  or:  fxtconv info [-f] FILE...\n"
    "Convert FXT files to plain text and back, or describe FXT files.\n"
    "\n"
    "Commands:\n"
    "  decode   FXT file to text: its entries, each ended by a line feed\n"
    "  encode   text to FXT file; each run of CR, LF and NUL bytes ends one entry\n"
    "  info     one line per FILE: size, separator, key, entries, whether the text\n"
    "           survives encoding again (round-trip) and whether it begins with \"[\"\n"
    "\n"
    "Options:\n"
    "  -o, --output=FILE  write to FILE instead of standard output; FILE is replaced\n"
    "                     only once the new content is complete, and not at all on\n"
    "                     an error or an interrupt\n"
    "  -f, --force        write FXT data to a terminal, read it from one, and encode a\n"
    "                     text that would not read back as it is\n"
    "      --to-utf8[=CODEPAGE]    decode: write the text as UTF-8, its bytes read as\n"
    "                              the characters of CODEPAGE\n"
    "      --from-utf8[=CODEPAGE]  encode: read the text as UTF-8 and store each\n"
    "                              character as its byte in CODEPAGE\n"
    "  -h, --help         display this help and exit\n"
    "      --version      output version information and exit\n"
    "\n"
    "With no INPUT, or when INPUT is -, read standard input; -o - is standard output.\n"
    "INPUT may be a file, a pipe, a FIFO, /dev/stdin or a process substitution: all\n"
    "three commands read it once, from start to end, in bounded memory.\n"
    "\n"
    "encode refuses (exit status 1, nothing written) a text that would not read back\n"
    "as it is, apart from line breaks (CR LF, CR and LF all read back as one LF):\n"
    "above all a text that does not begin with \"[\", since a reader derives the key\n"
    "from its first byte. It shows the first line as it would read back. It also\n"
    "refuses a NUL byte, which reads back as a line break. A blank line cannot be\n"
    "stored either; encode warns about the first one and goes on.\n"
    "\n"
    "Without --to-utf8 and --from-utf8 the text is bytes, written and read as they\n"
    "are. CODEPAGE is 874 (Thai) or one of 1250 (Central European), 1251 (Cyrillic),\n"
    "1252 (Western), 1253 (Greek), 1254 (Turkish), 1255 (Hebrew), 1256 (Arabic), 1257\n"
    "(Baltic), 1258 (Vietnamese); cp1250 and windows-1250 name 1250 too. Without one,\n"
    "the editor's choice: TESSARY_CODEPAGE if set, else on Windows the system's ANSI\n"
    "code page, elsewhere the one of the language of LC_ALL, LC_CTYPE or LANG (the\n"
    "first set), 1252 for languages without one of their own. encode --from-utf8\n"
    "stops (exit status 1, nothing written with -o) at a character the code page\n"
    "cannot hold or at bytes that are not UTF-8, naming the line; a byte order mark\n"
    "at the start is skipped.\n"
    "\n"
    "To see FXT files as text in git diff and git log -p:\n"
    "  git config diff.fxt.textconv \"fxtconv decode\"\n"
    "  echo '*.fxt diff=fxt' >> .gitattributes\n"
    "\n"
    "Exit status: 0 on success, 1 on an input or output error or a refusal, 2 on a\n"
    "usage error.\n";

// Follows every usage message on standard error; Main pairs it with exit status 2.
constexpr const char* kTryHelp = "Try 'fxtconv --help' for more information.\n";

// What --version prints, in the form of GNU programs; the copyright line is LICENSE's
// (programs/fxtconv/CMakeLists.txt reads it from there).
constexpr const char* kVersion =
    "fxtconv (Tessary) " TESSARY_VERSION
    "\n"
    "Copyright (C) " TESSARY_COPYRIGHT
    "\n"
    "License MIT: the MIT License <https://opensource.org/license/mit>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Thrown for any mistake in the command line; Main prints "fxtconv: ", the message and kTryHelp,
// and exits with status 2 rather than the 1 of input, output and memory errors.
struct TUsageError {
  // Without the program's name or a trailing line break; Main adds both.
  std::string message;
};

// Ids of the long-only options start at 0x100 so that none can equal the character ids 'o', 'f'
// and 'h'; the next two are 0x101 and 0x102.
enum { kVersionOption = 0x100, kToUtf8Option, kFromUtf8Option };

// An ambiguous abbreviation's possibilities are listed in this order.
constexpr TOptionDef kOptions[] = {
    {"output", 'o', TArgument::kRequired, 'o'},
    {"force", 'f', TArgument::kNone, 'f'},
    {"help", 'h', TArgument::kNone, 'h'},
    {"version", 0, TArgument::kNone, kVersionOption},
    {"to-utf8", 0, TArgument::kOptional, kToUtf8Option},
    {"from-utf8", 0, TArgument::kOptional, kFromUtf8Option},
};

// The code page an option's value names; nullptr, for the system's, when it names none.
const tessary::charset::TCodePage* NamedCodePage(const std::string& option,
                                                 const std::string& value) {
  using tessary::charset::TCodePage;
  // A bare --to-utf8 and --to-utf8= both reach here as an empty value (Run passes value_or("")),
  // and both mean the system's code page.
  if (value.empty()) return nullptr;
  if (const TCodePage* page = TCodePage::FindByName(value)) return page;
  // The list of known numbers is built only on this failing path, joined by ", " in the order All
  // gives them.
  std::string known;
  for (const TCodePage* page : TCodePage::All())
    known += (known.empty() ? "" : ", ") + std::to_string(page->Number());
  throw TUsageError{option + ": unknown code page " + QuoteOperand(value) + " (known: " + known +
                    ")"};
}

// The code page an option names, or the system's when it names none.
const tessary::charset::TCodePage& CodePageOption(const tessary::charset::TCodePage* named) {
  // Called only after the command is known to be decode or encode, so the system's choice, and its
  // warning, is looked up only when it is used.
  if (named != nullptr) return *named;
  const tessary::charset::TCodePageChoice choice = tessary::charset::ChooseSystemCodePage();
  // A warning does not stop the run; the page chosen is used anyway.
  if (!choice.warning.empty()) std::fprintf(stderr, "fxtconv: %s\n", choice.warning.c_str());
  return *choice.page;
}

// Returns the command's exit status; every command-line mistake leaves as a TUsageError instead.
int Run(int argc, char** argv) {
  TCommandOptions options;
  bool version = false;
  // Each option given, with the code page it names (nullptr for the system's).
  std::optional<const tessary::charset::TCodePage*> toUtf8, fromUtf8;
  // Left to right, as GNU programs take them: a mistake ends the run where it stands, --help
  // as well; after --version only the operands are looked at.
  TOptionParser parser(kOptions, std::vector<std::string>(argv + 1, argv + argc),
                       std::getenv("POSIXLY_CORRECT") != nullptr);
  // Loops until kEnd even after --version, because Operands is complete only then.
  for (;;) {
    const TOptionEvent event = parser.Next();
    if (event.kind == TOptionEvent::TKind::kEnd) break;
    // Once --version is seen, later options and even later mistakes are passed over; a mistake
    // that stands before it still ends the run.
    if (version) continue;
    if (event.kind == TOptionEvent::TKind::kError) throw TUsageError{event.error};
    switch (event.id) {
      case 'o':
        // A second -o is refused rather than the later one winning.
        if (options.hasOutput) throw TUsageError{"-o given more than once"};
        options.hasOutput = true;
        // Dereferenced without a check: 'o' is declared kRequired, so an 'o' event is expected to
        // come with its argument.
        options.output = *event.argument;
        break;
      case 'f':
        options.force = true;
        break;
      case 'h':
        std::fputs(kHelp, stdout);
        return 0;
      case kVersionOption:
        version = true;
        break;
      case kToUtf8Option:
        // A repeated --to-utf8 replaces the earlier one; an unknown name throws here, before any
        // command is looked at.
        toUtf8 = NamedCodePage("--to-utf8", event.argument.value_or(""));
        break;
      case kFromUtf8Option:
        fromUtf8 = NamedCodePage("--from-utf8", event.argument.value_or(""));
        break;
    }
  }
  // A copy, since the command is erased from it below.
  std::vector<std::string> operands = parser.Operands();
  if (version) {
    // "fxtconv --version decode" is refused with status 2.
    if (!operands.empty()) throw TUsageError{"--version takes no operands"};
    std::fputs(kVersion, stdout);
    return 0;
  }
  // The first operand is the command. Under POSIXLY_CORRECT it also ends the options: "fxtconv
  // decode -o x" leaves operands decode, -o, x, and the check below reports "extra operand 'x'".
  if (operands.empty()) throw TUsageError{"no command given"};
  const std::string command = operands.front();
  operands.erase(operands.begin());
  if (command == "decode" || command == "encode") {
    // operands[1] is the second operand after the command, the first one too many.
    if (operands.size() > 1) throw TUsageError{"extra operand " + QuoteOperand(operands[1])};
    if (command == "decode" && fromUtf8) throw TUsageError{"--from-utf8 is for encode"};
    if (command == "encode" && toUtf8) throw TUsageError{"--to-utf8 is for decode"};
    // The two checks above leave at most one of toUtf8 and fromUtf8 set for a command, so these
    // lines never overwrite each other.
    if (toUtf8) options.utf8 = &CodePageOption(*toUtf8);
    if (fromUtf8) options.utf8 = &CodePageOption(*fromUtf8);
    // No INPUT means "-", standard input, as the help text says.
    const std::string input = operands.empty() ? "-" : operands.front();
    return command == "decode" ? Decode(input, options) : Encode(input, options);
  }
  if (command == "info") {
    // Refused here and not in Info, so that nothing is read before a usage error.
    if (options.hasOutput) throw TUsageError{"info writes to standard output only; no -o"};
    if (toUtf8 || fromUtf8) throw TUsageError{"info takes no --to-utf8 or --from-utf8"};
    if (operands.empty()) throw TUsageError{"info needs at least one FILE"};
    return Info(operands, options);
  }
  // Reached when the command matches none of the three, e.g. "fxtconv dekode" gives "unknown
  // command 'dekode'".
  throw TUsageError{"unknown command " + QuoteOperand(command)};
}

}  // namespace

namespace {

// Order matters: descriptors first, then stream modes, then Run, so that no file Run opens takes
// descriptor 0, 1 or 2.
int Main(int argc, char** argv) {
  // Before anything is opened: a closed standard descriptor would otherwise be taken by the
  // temporary output file, which would then be read as the input or receive the warnings.
  if (!tessary::OpenStandardDescriptors()) {
    // Status 1 and not 2: this is a system failure, not a usage error.
    std::fprintf(stderr, "fxtconv: /dev/null: %s\n", std::strerror(errno));
    return 1;
  }
  // Done before Run so that it holds for every byte Run reads or writes.
  tessary::UseBinaryStandardStreams();
  try {
    const int status = Run(argc, argv);
    // Output still in the buffer, such as the help text or decoded text, can fail only here (a
    // full disk, a closed pipe); a command that succeeded then exits 1 instead of losing it
    // silently.
    if (std::fflush(stdout) != 0) {
      std::fprintf(stderr, "fxtconv: %s: %s\n", kStandardOutput, std::strerror(errno));
      return 1;
    }
    return status;
  } catch (const TUsageError& e) {
    std::fprintf(stderr, "fxtconv: %s\n%s", e.message.c_str(), kTryHelp);
    return 2;
  } catch (const TFailure& e) {
    Report(e.Name(), e.Reason());
    return 1;
  } catch (const std::bad_alloc&) {
    std::fputs("fxtconv: out of memory\n", stderr);
    return 1;
  } catch (const std::exception& e) {
    // Any other standard exception exits 1 with its own text.
    std::fprintf(stderr, "fxtconv: %s\n", e.what());
    return 1;
  }
}

}  // namespace

#ifdef _WIN32
// Windows hands a narrow main its arguments in the ANSI code page, which cannot name every file;
// the wide ones, made UTF-8, can, and the streams turn them back into UTF-16 for the system.
int wmain(int argc, wchar_t** wargv) {
  // args owns the UTF-8 strings and must outlive Main, since argv only points into them.
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) args.push_back(tessary::win32::Utf8Name(wargv[i]));
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  // Ends the array with nullptr, so argv[argc] is null as a narrow main's would be.
  argv.push_back(nullptr);
  return Main(argc, argv.data());
}
#else
// Elsewhere the arguments are handed on as the bytes the system gives.
int main(int argc, char** argv) {
  return Main(argc, argv);
}
#endif
