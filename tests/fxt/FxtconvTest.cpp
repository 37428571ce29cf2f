// fxtconv as users run it: the real binary, fed through pipes and files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FxtTestUtil.h"
#include "TempDir.h"

namespace tessary {
namespace {

using namespace std::string_literals;

struct TResult {
  int status = -1;
  std::string out;
  std::string err;
  long maxRssKiB = 0;
};

// Writes data to fd from a thread of its own and closes it: the far end of a FIFO or of a
// process substitution, which must be fed while the child's output is being read.
class TFeeder {
 public:
  TFeeder(std::function<int()> open, std::string data)
      : thread_([open = std::move(open), data = std::move(data)] {
          const int fd = open();
          if (fd < 0) return;
          std::size_t done = 0;
          while (done < data.size()) {
            const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
          }
          ::close(fd);
        }) {}
  ~TFeeder() { thread_.join(); }

 private:
  std::thread thread_;
};

// Runs fxtconv with args, writing input to its standard input, and collects both outputs.
// childSetup runs in the child just before exec, to put other things on its descriptors.
TResult RunFxtconv(const std::vector<std::string>& args, const std::string& input = "",
                   const std::function<void()>& childSetup = {}) {
  ::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    if (childSetup) childSetup();
    std::vector<char*> argv;
    static std::string program = FXTCONV_PATH;
    argv.push_back(program.data());
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  TResult r;
  std::size_t written = 0;
  int inFd = in[1];
  if (input.empty()) {
    ::close(inFd);
    inFd = -1;
  } else {
    ::fcntl(inFd, F_SETFL, O_NONBLOCK);
  }
  int readFds[2] = {out[0], err[0]};
  std::string* sinks[2] = {&r.out, &r.err};
  std::vector<char> buf(1 << 20);
  while (readFds[0] >= 0 || readFds[1] >= 0) {
    pollfd fds[3] = {{readFds[0], POLLIN, 0}, {readFds[1], POLLIN, 0}, {inFd, POLLOUT, 0}};
    ::poll(fds, 3, -1);
    if (inFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = ::write(inFd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n < 0 || written == input.size()) {
        ::close(inFd);
        inFd = -1;
      }
    }
    for (int i = 0; i < 2; ++i) {
      if (readFds[i] < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(readFds[i], buf.data(), buf.size());
      if (n > 0) {
        sinks[i]->append(buf.data(), static_cast<std::size_t>(n));
      } else {
        ::close(readFds[i]);
        readFds[i] = -1;
      }
    }
  }
  if (inFd >= 0) ::close(inFd);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.maxRssKiB = usage.ru_maxrss;
  return r;
}

// A random labelled text whose lines all end in one CR LF, as the editor saves them: it
// reads back exactly, with nothing for encode to warn about.
std::string CleanText(std::mt19937& rng, int entries, int maxEntryLength) {
  const std::string collapsed =
      test::Collapse(test::RandomLabelledText(rng, entries, maxEntryLength));
  std::string text;
  for (char c : collapsed) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return text;
}

using test::ReadFile;
using test::WriteFile;

const std::string kText = "[0001]Caf\xE9\r\n[0002]Th\xE9\r\n[0003]plain\r\n";

TEST(Fxtconv, HelpAndVersion) {
  // Help goes to standard output, and wins over what follows it, a mistake too; a mistake
  // before it wins over it (tests/fxtconv/command_line.py).
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"decode", "--help"}, {"encode", "-h", "-x"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const TResult help = RunFxtconv(args);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: fxtconv decode [OPTION]... [INPUT]\n", 0), 0u);
    for (const char* part : {"--output=FILE", "--force", "--version", "diff.fxt.textconv",
                             "*.fxt diff=fxt", "does not begin with", "blank line"})
      EXPECT_NE(help.out.find(part), std::string::npos) << part;
    EXPECT_EQ(help.err, "");
  }
  const TResult version = RunFxtconv({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("fxtconv (Tessary) ", 0), 0u);
  EXPECT_EQ(version.err, "");
}

TEST(Fxtconv, UsageErrorsExitTwoWithAHint) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "no command given"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"decode", "a", "b"}, "extra operand 'b'"},
      {{"decode", "a", "b\nc"}, "extra operand 'b'$'\\n''c'"},
      {{"\x1B]0;x\x07"}, "unknown command ''$'\\033'']0;x'$'\\a'"},
      {{"decode", "--fr\rob"}, "unrecognized option '--fr'$'\\r''ob'"},
      {{"encode", "-o"}, "option requires an argument -- 'o'"},
      {{"encode", "--output"}, "option '--output' requires an argument"},
      {{"decode", "-x"}, "invalid option -- 'x'"},
      {{"decode", "--frob"}, "unrecognized option '--frob'"},
      {{"decode", "-o", "a", "-o", "b"}, "-o given more than once"},
      {{"info"}, "info needs at least one FILE"},
      {{"info", "-o", "x", "a.fxt"}, "info writes to standard output only; no -o"},
      {{"--version", "extra"}, "--version takes no operands"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const TResult r = RunFxtconv(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "fxtconv: " + message + "\nTry 'fxtconv --help' for more information.\n");
  }
}

TEST(Fxtconv, EveryWayOfNamingTheOutput) {
  test::TTempDir dir;
  const std::string fxt = test::Encode(kText);
  // A name that starts with "-" is reached after "--".
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"encode", "-o", dir.Path("a.fxt")}, "a.fxt"},
      {{"encode", "-o" + dir.Path("b.fxt")}, "b.fxt"},
      {{"encode", "--output=" + dir.Path("c.fxt")}, "c.fxt"},
      {{"encode", "--output", dir.Path("d.fxt")}, "d.fxt"},
      {{"--output", dir.Path("e.fxt"), "encode"}, "e.fxt"},
      {{"encode", "-fo", dir.Path("f.fxt"), "-"}, "f.fxt"},
  };
  for (const auto& [args, file] : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const TResult r = RunFxtconv(args, kText);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(dir.Path(file)), fxt);
  }
  WriteFile(dir.Path("-in.txt"), kText);
  const TResult dashed = RunFxtconv({"encode", "-o", dir.Path("g.fxt"), "--", "-in.txt"}, "", [&] {
    if (::chdir(dir.Root().c_str()) != 0) ::_exit(126);
  });
  EXPECT_EQ(dashed.status, 0) << dashed.err;
  EXPECT_EQ(ReadFile(dir.Path("g.fxt")), fxt);

  // /dev/stdout leads through a link under /proc whose text names no path when standard output
  // is a pipe: what the name is comes from the kernel.
  const TResult toPipe = RunFxtconv({"encode", "-o", "/dev/stdout"}, kText);
  EXPECT_EQ(toPipe.status, 0) << toPipe.err;
  EXPECT_EQ(toPipe.out, fxt);
  // Standard output a file: that file is replaced, as any other.
  const TResult toFile = RunFxtconv({"encode", "-o", "/dev/stdout"}, kText, [&] {
    const int fd = ::open(dir.Path("h.fxt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::dup2(fd, 1) < 0) ::_exit(126);
  });
  EXPECT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(ReadFile(dir.Path("h.fxt")), fxt);
}

TEST(Fxtconv, EncodesAndDecodesThroughPipesFilesAndDash) {
  test::TTempDir dir;
  const std::string fxt = test::Encode(kText);
  const std::string text = test::Decode(fxt);
  ASSERT_EQ(text, test::Collapse(kText));

  EXPECT_EQ(RunFxtconv({"encode"}, kText).out, fxt);
  EXPECT_EQ(RunFxtconv({"encode", "-"}, kText).out, fxt);
  EXPECT_EQ(RunFxtconv({"decode"}, fxt).out, text);
  EXPECT_EQ(RunFxtconv({"decode", "-", "-o", "-"}, fxt).out, text);

  WriteFile(dir.Path("in.txt"), kText);
  const TResult enc = RunFxtconv({"encode", dir.Path("in.txt"), "-o", dir.Path("out.fxt")});
  EXPECT_EQ(enc.status, 0);
  EXPECT_EQ(enc.out, "");
  EXPECT_EQ(ReadFile(dir.Path("out.fxt")), fxt);
  const TResult dec = RunFxtconv({"decode", "-o", dir.Path("out.txt"), dir.Path("out.fxt")});
  EXPECT_EQ(dec.status, 0);
  EXPECT_EQ(ReadFile(dir.Path("out.txt")), text);
  // Converting a file onto itself works, since all input is read before -o replaces it.
  EXPECT_EQ(RunFxtconv({"decode", dir.Path("out.fxt"), "-o", dir.Path("out.fxt")}).status, 0);
  EXPECT_EQ(ReadFile(dir.Path("out.fxt")), text);
}

TEST(Fxtconv, LargeInputThroughAPipe) {
  std::mt19937 rng(4);
  const std::string text = CleanText(rng, 3000, 120);
  const TResult enc = RunFxtconv({"encode"}, text);
  ASSERT_EQ(enc.status, 0);
  EXPECT_EQ(enc.out, test::Encode(text));
  const TResult dec = RunFxtconv({"decode"}, enc.out);
  EXPECT_EQ(dec.out, test::Collapse(text));
}

TEST(Fxtconv, IoErrorsNameTheFileAndTheReasonAndLeaveOutputUntouched) {
  test::TTempDir dir;
  const std::string out = dir.Path("out.txt");
  WriteFile(out, "precious");
  const std::string missing = dir.Path("missing.fxt");
  const std::string fxt = test::Encode(kText);
  struct TCase {
    std::vector<std::string> args;
    std::string input;
    std::string err;
  };
  const std::vector<TCase> cases = {
      {{"decode", missing, "-o", out}, "", missing + ": No such file or directory"},
      {{"decode", dir.Root(), "-o", out}, "", dir.Root() + ": Is a directory"},
      {{"encode", "-o", dir.Path("no/folder/x.fxt")},
       kText,
       dir.Path("no/folder/x.fxt") + ": No such file or directory"},
      {{"encode", "-o", dir.Root()}, kText, dir.Root() + ": Is a directory"},
      // A full disk under -o, written straight through since a device cannot be replaced.
      {{"encode", "-o", "/dev/full"}, kText, "/dev/full: No space left on device"},
      {{"decode", "-o", "/dev/full"}, fxt, "/dev/full: No space left on device"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const TResult r = RunFxtconv(c.args, c.input);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "fxtconv: " + c.err + "\n");
  }
  EXPECT_EQ(ReadFile(out), "precious");
  // Nothing but the file that was there: no temporary file left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Root()),
                          std::filesystem::directory_iterator()),
            1);
}

// Standard output that fails is named as such, whichever command writes to it.
TEST(Fxtconv, StandardOutputOnAFullDisk) {
  const std::string fxt = test::Encode(kText);
  const auto toFull = [] {
    const int fd = ::open("/dev/full", O_WRONLY);
    ::dup2(fd, 1);
  };
  for (const auto& [args, input] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"encode"}, kText}, {{"decode"}, fxt}, {{"info", "-"}, fxt}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const TResult r = RunFxtconv(args, input, toFull);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "fxtconv: standard output: No space left on device\n");
  }
}

TEST(Fxtconv, InfoReportsEachFileAndGoesOnPastErrors) {
  test::TTempDir dir;
  WriteFile(dir.Path("good.fxt"), test::EncodeWithKey(kText, 0x5A));
  // Stored by another writer with its high characters unescaped: read back, "h" is always
  // followed by a high character, which our escaped form turns into a lookalike separator.
  WriteFile(dir.Path("odd.fxt"),
            test::Bytes({0x5C, 0x31, 0x31, 0x31, 0x32, 0x5E, 0x69, 0xEA, 0x69, 0xEA, 0x69, 0xEA}) +
                std::string(FxtTrailer.begin(), FxtTrailer.end()));
  const TResult r =
      RunFxtconv({"info", dir.Path("good.fxt"), dir.Path("missing.fxt"), dir.Path("odd.fxt")});
  EXPECT_EQ(r.status, 1);
  const std::string good =
      dir.Path("good.fxt") + ": size " + std::to_string(test::Encode(kText).size()) +
      ", separator 0x01, key 0x5A, entries 3, round-trip yes, begins with [ yes\n";
  EXPECT_EQ(r.out.substr(0, good.size()), good);
  EXPECT_NE(
      r.out.find(
          dir.Path("odd.fxt") +
          ": size 19, separator 0x01, key 0x00, entries 1, round-trip no, begins with [ yes\n"),
      std::string::npos);
  EXPECT_EQ(r.err, "fxtconv: " + dir.Path("missing.fxt") + ": No such file or directory\n");

  // Two separators in a row decode to a blank line, which encoding again cannot keep.
  std::string blank = test::Encode("[0001]abcdef\n[0002]b\n");
  blank.insert(12, 1, '\x01');
  WriteFile(dir.Path("blank.fxt"), blank);
  const TResult withBlank = RunFxtconv({"info", dir.Path("blank.fxt")});
  EXPECT_EQ(withBlank.status, 0);
  EXPECT_NE(withBlank.out.find(", entries 3, round-trip no, begins with [ yes\n"),
            std::string::npos)
      << withBlank.out;

  const TResult piped = RunFxtconv({"info", "-"}, test::Encode(""));
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out,
            "-: size 7, separator 0x01, key 0x00, entries 0, round-trip yes, begins with [ no\n");
}

// A name with a line break or an escape sequence stays on its message's line and never reaches
// the terminal raw.
TEST(Fxtconv, NamesThatDoNotPrintAreQuoted) {
  test::TTempDir dir;
  const std::string folder = dir.Path("");
  const TResult missing = RunFxtconv({"decode", folder + "a\nb.fxt"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "fxtconv: '" + folder + "a'$'\\n''b.fxt': No such file or directory\n");

  WriteFile(dir.Path("\x1B[2Jx.fxt"), test::Encode(kText));
  const TResult info = RunFxtconv({"info", dir.Path("\x1B[2Jx.fxt")});
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(info.out.rfind("'" + folder + "'$'\\033''[2Jx.fxt': size ", 0), 0u) << info.out;

  // A text refused by encode is named the same way in each of its lines.
  WriteFile(dir.Path("t\tab.txt"), "hello\n");
  const TResult refused = RunFxtconv({"encode", dir.Path("t\tab.txt"), "-o", dir.Path("o.fxt")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err.rfind("fxtconv: '" + folder + "t'$'\\t''ab.txt': the text does not", 0), 0u)
      << refused.err;
}

// Every kind of input a shell can hand over, for each command: the same bytes, the same result.
TEST(Fxtconv, ReadsEveryKindOfInput) {
  test::TTempDir dir;
  std::mt19937 rng(11);
  // Several pipe-fulls, so that reads come back short and chunks fall anywhere.
  const std::string text = CleanText(rng, 2000, 100);
  const std::string fxt = test::Encode(text);
  WriteFile(dir.Path("in.fxt"), fxt);
  WriteFile(dir.Path("in.txt"), text);
  const std::string fifo = dir.Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  struct TCommand {
    std::string name;
    std::string input;
    std::string expected;  // standard output; the info line's name is added per input
  };
  const std::vector<TCommand> commands = {
      {"decode", fxt, test::Collapse(text)},
      {"encode", text, fxt},
      {"info", fxt,
       ": size " + std::to_string(fxt.size()) + ", separator 0x01, key 0x" +
           [] {
             char hex[3];
             std::snprintf(hex, sizeof hex, "%02X", EncoderKey);
             return std::string(hex);
           }() +
           ", entries 2000, round-trip yes, begins with [ yes\n"},
  };
  enum class TKind { File, Pipe, Dash, Fifo, DevStdin, ProcessSubstitution };
  for (const TCommand& command : commands) {
    for (TKind kind : {TKind::File, TKind::Pipe, TKind::Dash, TKind::Fifo, TKind::DevStdin,
                       TKind::ProcessSubstitution}) {
      SCOPED_TRACE(command.name + " kind " + std::to_string(static_cast<int>(kind)));
      std::vector<std::string> args = {command.name};
      std::string stdinData;
      std::unique_ptr<TFeeder> feeder;
      std::function<void()> setup;
      int substitution[2] = {-1, -1};
      switch (kind) {
        case TKind::File:
          args.push_back(dir.Path(command.name == "encode" ? "in.txt" : "in.fxt"));
          break;
        case TKind::Pipe:
          if (command.name == "info") args.push_back("-");
          stdinData = command.input;
          break;
        case TKind::Dash:
          args.push_back("-");
          stdinData = command.input;
          break;
        case TKind::Fifo:
          args.push_back(fifo);
          feeder = std::make_unique<TFeeder>(
              [&] { return ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC); }, command.input);
          break;
        case TKind::DevStdin:
          args.push_back("/dev/stdin");
          stdinData = command.input;
          break;
        case TKind::ProcessSubstitution:
          // What <(...) gives: a pipe on a descriptor above 2, named /dev/fd/N.
          ASSERT_EQ(::pipe2(substitution, O_CLOEXEC), 0);
          args.push_back("/dev/fd/63");
          setup = [&] { ::dup2(substitution[0], 63); };
          break;
      }
      if (kind == TKind::ProcessSubstitution) {
        const int writeEnd = substitution[1];
        feeder = std::make_unique<TFeeder>([writeEnd] { return writeEnd; }, command.input);
      }
      const TResult r = RunFxtconv(args, stdinData, setup);
      if (substitution[0] >= 0) ::close(substitution[0]);
      feeder.reset();
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      std::string expected = command.expected;
      if (command.name == "info") expected = args.back() + expected;
      EXPECT_TRUE(r.out == expected) << test::Hex(r.out) << "\nexpected\n" << test::Hex(expected);
    }
  }
}

// A closed standard input or output is an error named as such, not an empty input or a write
// into nothing, although the descriptors are filled so that no file takes their numbers.
TEST(Fxtconv, ClosedStandardStreamsAreNamed) {
  const auto closeInput = [] { ::close(0); };
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"decode"}, {"encode", "-"}, {"info", "-"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const TResult r = RunFxtconv(args, "", closeInput);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "fxtconv: standard input: Bad file descriptor\n");
  }
  test::TTempDir dir;
  WriteFile(dir.Path("in.fxt"), test::Encode(kText));
  WriteFile(dir.Path("in.txt"), kText);
  const auto closeOutput = [] { ::close(1); };
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"decode", dir.Path("in.fxt")},
                                             {"encode", dir.Path("in.txt"), "-o", "-"},
                                             {"info", dir.Path("in.fxt")}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const TResult r = RunFxtconv(args, "", closeOutput);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "fxtconv: standard output: Bad file descriptor\n");
  }
}

// A pseudo-terminal in raw mode: its far side sees exactly the bytes written to it.
class TPty {
 public:
  TPty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
      throw std::runtime_error("no pseudo-terminal");
    name_ = ::ptsname(master_);
    slave_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    ::tcgetattr(slave_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
  }
  ~TPty() {
    ::close(slave_);
    ::close(master_);
  }
  int Slave() const { return slave_; }
  const std::string& Name() const { return name_; }
  // What has come out on the terminal so far.
  std::string Drain() const {
    std::string got;
    char buf[4096];
    pollfd p{master_, POLLIN, 0};
    while (::poll(&p, 1, 200) > 0 && (p.revents & POLLIN)) {
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string name_;
};

TEST(Fxtconv, TerminalsGetNoFxtBytesUnlessForced) {
  TPty pty;
  const int tty = pty.Slave();
  const auto inputFromTty = [tty] { ::dup2(tty, 0); };
  const auto outputToTty = [tty] { ::dup2(tty, 1); };
  const std::string fromTty =
      "fxtconv: standard input: FXT data not read from a terminal (use -f to force)\n";
  // Refused at once rather than waiting on the keyboard.
  for (const auto& args : std::vector<std::vector<std::string>>{{"decode"}, {"info", "-"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const TResult r = RunFxtconv(args, "", inputFromTty);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, fromTty);
  }
  TResult r = RunFxtconv({"encode"}, kText, outputToTty);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "fxtconv: standard output: FXT data not written to a terminal (use -f to force)\n");
  EXPECT_EQ(pty.Drain(), "");
  r = RunFxtconv({"encode", "-o", pty.Name()}, kText);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "fxtconv: " + pty.Name() + ": FXT data not written to a terminal (use -f to force)\n");
  EXPECT_EQ(pty.Drain(), "");

  r = RunFxtconv({"encode", "-f"}, kText, outputToTty);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(pty.Drain(), test::Encode(kText));
  // Text is fine on a terminal, and a text read from one is fine to encode.
  r = RunFxtconv({"decode"}, test::Encode(kText), outputToTty);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(pty.Drain(), test::Collapse(kText));
}

// What encode does with texts the format cannot give back.
TEST(Fxtconv, EncodeRefusesWhatWouldNotReadBack) {
  const std::string notEncoded = "not encoded; -f encodes it anyway\n";
  struct TCase {
    std::string label;
    std::string text;
    std::vector<std::string> err;  // lines after "fxtconv: standard input: "
  };
  std::string maskSpill = "[a]" + std::string(40000, '\r') + "bcdefghij\r\n";
  std::string shifted = "[0001]h\xE9\r\n";
  for (int i = 0; i < 20; ++i) shifted += "h\xE9\r\n";
  const std::vector<TCase> cases = {
      {"first byte not [",
       "hello world\n",
       {"the text does not begin with \"[\", so it would not read back as it is\n",
        "its first line would read back as @FIRST@\n", notEncoded}},
      {"short text, first byte not [",
       "hi",
       {"the text does not begin with \"[\", so it would not read back as it is\n",
        "its first line would read back as \"[O\"\n", notEncoded}},
      {"leading line break",
       "\r\n[0001]a\r\n",
       {"the text does not begin with \"[\", so it would not read back as it is\n",
        "its first line would read back as @FIRST@\n", notEncoded}},
      {"NUL byte",
       "[0001]a\r\n[0002]b\0c\r\n"s,
       {"line 2 holds a NUL byte, which would read back as a line break\n", notEncoded}},
      // Entries without labels where "h" is always followed by a high character: a reader
      // takes the stored "h" for the separator.
      {"separator lookalike",
       shifted,
       {"its entries would be read back split at the byte 0x69, so it would not read back as it "
        "is\n",
        "its first line would read back as @FIRST@\n", notEncoded}},
      // The first chunk's bytes collapse to fewer than eight, so the mask does not cover
      // the bytes a reader unmasks.
      {"mask beyond the first chunk",
       maskSpill,
       {"its start would not read back as it is\n",
        // The first line reads back whole; the one after the run of breaks is the first to
        // differ, counted in the text as given.
        "line 40001 would read back as @SECOND@\n", notEncoded}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Sanity: each of these really comes back different (a NUL as the line break it reads as).
    const std::string readBack = test::Decode(test::Encode(c.text));
    if (c.text.find('\0') == std::string::npos) {
      ASSERT_NE(readBack, test::Collapse(c.text));
    }
    // Where the line read back depends on the build's key, it is the drivers' reading.
    auto quoted = [](const std::string& line) {
      std::string shown = "\"";
      for (char ch : line) {
        const auto b = static_cast<unsigned char>(ch);
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", b);
        shown += b < 0x20 || b >= 0x7F ? std::string(hex) : std::string(1, ch);
      }
      return shown + "\"";
    };
    const std::size_t firstEnd = readBack.find('\n');
    const std::string first = quoted(readBack.substr(0, firstEnd));
    const std::string second =
        firstEnd == std::string::npos
            ? ""
            : quoted(
                  readBack.substr(firstEnd + 1, readBack.find('\n', firstEnd + 1) - firstEnd - 1));
    std::string err;
    for (std::string line : c.err) {
      if (const auto at = line.find("@FIRST@"); at != std::string::npos) line.replace(at, 7, first);
      if (const auto at = line.find("@SECOND@"); at != std::string::npos)
        line.replace(at, 8, second);
      err += "fxtconv: standard input: " + line;
    }
    const TResult refused = RunFxtconv({"encode"}, c.text);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, err);
    // Forced, the same reasons come as warnings and the bytes are those of the editor's save.
    const TResult forced = RunFxtconv({"encode", "--force"}, c.text);
    EXPECT_EQ(forced.status, 0);
    EXPECT_TRUE(forced.out == test::Encode(c.text));
    EXPECT_NE(forced.err.find("fxtconv: standard input: warning: " + c.err.front()),
              std::string::npos)
        << forced.err;
  }
}

TEST(Fxtconv, EncodeWarnsOfTheFirstBlankLineAndGoesOn) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"[0001]a\r\n\r\n[0002]b\r\n", 2}, {"[0001]a\n[0002]b\n\n\n[0003]c\n", 3},
      {"[0001]a\r\r[0002]b", 2},         {"[0001]a\n\r[0002]b\r\n\r\n", 2},
      {"[0001]a\r\n[0002]b\r\n\r\n", 3},
  };
  for (const auto& [text, line] : cases) {
    SCOPED_TRACE(test::Hex(text));
    const TResult r = RunFxtconv({"encode"}, text);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == test::Encode(text));
    EXPECT_EQ(r.err, "fxtconv: standard input: warning: line " + std::to_string(line) +
                         " is blank; blank lines are not stored and will not read back\n");
  }
  // CR LF, CR and LF alone each end one line, and an empty text is stored as it is.
  for (const std::string& text :
       {std::string("[0001]a\r\n[0002]b\r[0003]c\n[0004]d"), std::string(""), std::string("[")}) {
    const TResult r = RunFxtconv({"encode"}, text);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == test::Encode(text));
  }
}

// A NUL byte far past the start: what was already on standard output stays, said as much;
// an -o file is not touched.
TEST(Fxtconv, LateNulStopsTheEncoding) {
  test::TTempDir dir;
  std::mt19937 rng(5);
  std::string text = CleanText(rng, 20000, 100);
  text += std::string("[9999]late\0NUL\r\n", 16) + CleanText(rng, 100, 100);
  const std::string line = std::to_string(
      std::count(text.begin(), text.begin() + static_cast<long>(text.find('\0')), '\n') + 1);
  TResult r = RunFxtconv({"encode"}, text);
  EXPECT_EQ(r.status, 1);
  EXPECT_GT(r.out.size(), 100000u);
  EXPECT_EQ(r.err, "fxtconv: standard input: line " + line +
                       " holds a NUL byte, which would read back as a line break\n"
                       "fxtconv: standard input: output cut short; -f encodes it anyway\n");
  WriteFile(dir.Path("out.fxt"), "precious");
  r = RunFxtconv({"encode", "-o", dir.Path("out.fxt")}, text);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("not encoded; -f encodes it anyway"), std::string::npos);
  EXPECT_EQ(ReadFile(dir.Path("out.fxt")), "precious");
}

// An interrupted -o leaves neither a half-written target nor its temporary file; a hang-up
// counts as an interrupt, and a signal the caller ignores (nohup) stays ignored.
// ---- UTF-8 through a code page ----------------------------------------------------------

// Runs in the child: a session whose only locale setting is LANG, or TESSARY_CODEPAGE too.
std::function<void()> Locale(const char* lang, const char* codePage = nullptr) {
  return [lang, codePage] {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG", "TESSARY_CODEPAGE"}) ::unsetenv(name);
    if (lang) ::setenv("LANG", lang, 1);
    if (codePage) ::setenv("TESSARY_CODEPAGE", codePage, 1);
  };
}

TEST(Fxtconv, Utf8GoesInAndComesOutThroughTheCodePage) {
  const struct {
    const char* what;
    std::vector<std::string> encodeArgs, decodeArgs;
    std::function<void()> environment;
    std::string utf8, bytes;
  } cases[] = {
      {"Polish, named",
       {"--from-utf8=1250"},
       {"--to-utf8=cp1250"},
       Locale("C"),
       "[1]Zażółć\n[2]Łódź\n",
       "[1]Za\xBF\xF3\xB3\xE6\n[2]\xA3\xF3\x64\x9F\n"},
      {"Russian from LANG",
       {"--from-utf8"},
       {"--to-utf8"},
       Locale("ru_RU.UTF-8"),
       "[1]Съешь ещё\n",
       "[1]\xD1\xFA\xE5\xF8\xFC \xE5\xF9\xB8\n"},
      {"Greek over LANG",
       {"--from-utf8"},
       {"--to-utf8"},
       Locale("ru_RU.UTF-8", "windows-1253"),
       "[1]Καλημέρα\n",
       "[1]\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1\n"},
      {"Western by default",
       {"--from-utf8"},
       {"--to-utf8"},
       Locale(nullptr),
       "[1]Café €5\n",
       "[1]Caf\xE9 \x80\x35\n"},
      {"a byte order mark is skipped",
       {"--from-utf8=1251"},
       {"--to-utf8=1251"},
       Locale("C"),
       "\xEF\xBB\xBF[1]Я\n",
       "[1]\xDF\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> encode = {"encode"}, decode = {"decode"};
    encode.insert(encode.end(), c.encodeArgs.begin(), c.encodeArgs.end());
    decode.insert(decode.end(), c.decodeArgs.begin(), c.decodeArgs.end());
    const TResult enc = RunFxtconv(encode, c.utf8, c.environment);
    ASSERT_EQ(enc.status, 0) << enc.err;
    EXPECT_EQ(enc.err, "");
    EXPECT_EQ(enc.out, test::Encode(c.bytes));
    EXPECT_EQ(RunFxtconv({"decode"}, enc.out).out, c.bytes);
    const TResult dec = RunFxtconv(decode, enc.out, c.environment);
    ASSERT_EQ(dec.status, 0) << dec.err;
    const std::size_t mark = c.utf8.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    EXPECT_EQ(dec.out, c.utf8.substr(mark));
  }
}

TEST(Fxtconv, VietnameseInputMethodTextGoesInAsBaseLettersAndToneMarks) {
  // Precomposed (NFC) letters in, the code page's letter and combining mark out; read back, the
  // text is the same letters decomposed.
  const TResult enc = RunFxtconv({"encode", "--from-utf8=1258"},
                                 "[0001]Vi\u1EC7t Nam\n[0002]ch\u1EEF \u1EE8ng\n", Locale("C"));
  ASSERT_EQ(enc.status, 0) << enc.err;
  EXPECT_EQ(enc.err, "");
  EXPECT_EQ(RunFxtconv({"decode"}, enc.out).out,
            "[0001]Vi\xEA\xF2t Nam\n[0002]ch\xFD\xDE \xDD\xECng\n");
  EXPECT_EQ(RunFxtconv({"decode", "--to-utf8=1258"}, enc.out, Locale("C")).out,
            "[0001]Vi\u00EA\u0323t Nam\n[0002]ch\u01B0\u0303 \u01AF\u0301ng\n");
  // Western has no combining tone marks: the letter is named, and nothing is written.
  const TResult western =
      RunFxtconv({"encode", "--from-utf8=1252"}, "[0001]Vi\u1EC7t\n", Locale("C"));
  EXPECT_EQ(western.status, 1);
  EXPECT_EQ(western.out, "");
  EXPECT_NE(western.err.find("line 1: U+1EC7 cannot be written in code page 1252"),
            std::string::npos)
      << western.err;
}

TEST(Fxtconv, SequencesCutByTheReadBlocksComeThroughWhole) {
  // Three-byte characters after an odd start, well past a read block, through a pipe and a
  // file: wherever the blocks end, sequences are cut.
  std::string utf8 = "[1]x";
  std::string bytes = "[1]x";
  for (int i = 0; i < 400000; ++i) {
    utf8 += i % 7 == 6 ? "\n[2]" : "\xE2\x82\xAC\xC5\xBC";  // euro sign, z dot above
    bytes += i % 7 == 6 ? "\n[2]" : "\x80\xBF";
  }
  utf8 += "\n";
  bytes += "\n";
  test::TTempDir dir;
  WriteFile(dir.Path("in.txt"), utf8);
  for (const bool fromFile : {false, true}) {
    SCOPED_TRACE(fromFile ? "file" : "pipe");
    const TResult enc = fromFile ? RunFxtconv({"encode", "--from-utf8=1250", dir.Path("in.txt")})
                                 : RunFxtconv({"encode", "--from-utf8=1250"}, utf8);
    ASSERT_EQ(enc.status, 0) << enc.err;
    EXPECT_EQ(enc.out, test::Encode(bytes));
    const TResult dec = RunFxtconv({"decode", "--to-utf8=1250"}, enc.out);
    ASSERT_EQ(dec.status, 0) << dec.err;
    EXPECT_TRUE(dec.out == utf8);
  }
}

TEST(Fxtconv, ACharacterTheCodePageLacksStopsEncodeAndNamesItsLine) {
  test::TTempDir dir;
  const struct {
    const char* what;
    std::string codePage;
    std::string utf8;
    std::string message;
  } cases[] = {
      {"Chinese", "1250", "[1]a\r\n[2]b\r\n\xE4\xB8\xAD\r\n",
       "line 3: U+4E2D cannot be written in code page 1250"},
      {"Polish in Cyrillic", "1251", "[1]\xD0\xAF\n[2]\xC5\x81\n",
       "line 2: U+0141 cannot be written in code page 1251"},
      {"an emoji", "874", "[1]\xF0\x9F\x98\x80\n",
       "line 1: U+1F600 cannot be written in code page 874"},
      {"Latin-1 bytes", "1252", "[1]ok\n[2]caf\xE9\n", "line 2: not UTF-8"},
      {"cut off at the end", "1252", "[1]ok\n\xE2\x82", "line 2: not UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir.Path("in.txt"), c.utf8);
    WriteFile(dir.Path("out.fxt"), "old");
    const TResult r = RunFxtconv(
        {"encode", "--from-utf8=" + c.codePage, dir.Path("in.txt"), "-o", dir.Path("out.fxt")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "fxtconv: " + dir.Path("in.txt") + ": " + c.message + "\n");
    EXPECT_EQ(ReadFile(dir.Path("out.fxt")), "old");
    // No temporary file left behind either.
    const auto entries = std::distance(std::filesystem::directory_iterator(dir.Root()),
                                       std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 2);
  }
}

TEST(Fxtconv, CodePageOptionsAndTheirMistakes) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> usage = {
      {{"decode", "--to-utf8=1259"},
       "--to-utf8: unknown code page '1259' (known: 874, 1250, 1251, 1252, 1253, 1254, 1255, "
       "1256, 1257, 1258)"},
      {{"encode", "--from-utf8=utf-8"},
       "--from-utf8: unknown code page 'utf-8' (known: 874, 1250, 1251, 1252, 1253, 1254, 1255, "
       "1256, 1257, 1258)"},
      {{"encode", "--to-utf8"}, "--to-utf8 is for decode"},
      {{"decode", "--from-utf8=1250"}, "--from-utf8 is for encode"},
      {{"info", "--to-utf8", "a.fxt"}, "info takes no --to-utf8 or --from-utf8"},
  };
  for (const auto& [args, message] : usage) {
    SCOPED_TRACE(testing::PrintToString(args));
    const TResult r = RunFxtconv(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "fxtconv: " + message + "\nTry 'fxtconv --help' for more information.\n");
  }
  // A TESSARY_CODEPAGE it does not know is said once, and 1252 serves.
  const TResult unknown =
      RunFxtconv({"decode", "--to-utf8"}, test::Encode("[1]\xE9\n"), Locale("pl_PL", "1200"));
  EXPECT_EQ(unknown.status, 0);
  EXPECT_EQ(unknown.out, "[1]\xC3\xA9\n");
  EXPECT_EQ(unknown.err,
            "fxtconv: TESSARY_CODEPAGE names no code page this program has (\"1200\"; it has 874, "
            "1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258); using 1252\n");
  // Without the options the variable has no say, and the bytes pass as they are.
  const TResult bytes = RunFxtconv({"decode"}, test::Encode("[1]\xE9\n"), Locale("pl_PL", "x"));
  EXPECT_EQ(bytes.out, "[1]\xE9\n");
  EXPECT_EQ(bytes.err, "");
  const TResult help = RunFxtconv({"--help"});
  for (const char* part :
       {"--to-utf8[=CODEPAGE]", "--from-utf8[=CODEPAGE]", "TESSARY_CODEPAGE", "1251 (Cyrillic)"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
}

TEST(Fxtconv, InterruptedOutputLeavesNoTemporaryFile) {
  test::TTempDir dir;
  WriteFile(dir.Path("out.fxt"), "precious");
  struct TCase {
    int sig;
    bool ignored;
  };
  for (const TCase c :
       {TCase{SIGINT, false}, TCase{SIGTERM, false}, TCase{SIGHUP, false}, TCase{SIGINT, true}}) {
    const int sig = c.sig;
    SCOPED_TRACE(std::to_string(sig) + (c.ignored ? " ignored" : ""));
    int in[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (c.ignored) ::signal(sig, SIG_IGN);
      ::dup2(in[0], 0);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
      ::execl(FXTCONV_PATH, FXTCONV_PATH, "encode", "-o", dir.Path("out.fxt").c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    // Enough for the temporary file to exist and hold data; the pipe stays open.
    const std::string start = test::Encode("") + std::string(1 << 20, 'x');
    const std::string text = "[0001]" + std::string(1 << 20, 'x');
    ASSERT_EQ(::write(in[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    bool tempSeen = false;
    for (int i = 0; i < 200 && !tempSeen; ++i) {
      for (const auto& e : std::filesystem::directory_iterator(dir.Root()))
        tempSeen |= e.path().filename() != "out.fxt";
      if (!tempSeen) ::usleep(10000);
    }
    EXPECT_TRUE(tempSeen);
    ::kill(pid, sig);
    int status = 0;
    if (c.ignored) {
      // Still running: the end of its input completes the file.
      ::usleep(50000);
      ::close(in[1]);
      ::waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      EXPECT_TRUE(ReadFile(dir.Path("out.fxt")) == test::Encode(text));
      WriteFile(dir.Path("out.fxt"), "precious");
    } else {
      ::waitpid(pid, &status, 0);
      ::close(in[1]);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
      EXPECT_EQ(ReadFile(dir.Path("out.fxt")), "precious");
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Root()),
                            std::filesystem::directory_iterator()),
              1);
  }
}

// 200 MB through encode and decode and through info, generated on the fly: memory stays
// bounded by the blocks, not the input.
TEST(Fxtconv, LargeStreamsInBoundedMemory) {
  // A sanitizer build's runtime holds memory of its own before fxtconv reads a byte, and a
  // child's peak counts what it shared with this test before exec, which under the sanitizer
  // keeps freed blocks (the 200 MB decoded below) resident; there the bound is on what the
  // input adds to an empty run started at the same moment.
#if defined(TESSARY_SANITIZED)
  const auto bound = [] { return 16 * 1024 + RunFxtconv({"decode"}).maxRssKiB; };
#else
  const auto bound = [] { return 16 * 1024L; };
#endif
  long kBoundKiB = bound();
  constexpr std::size_t kTotal = 200u << 20;
  std::mt19937 rng(3);
  const std::string block = CleanText(rng, 5000, 120);
  const std::size_t rounds = kTotal / block.size() + 1;

  // encode, with the text written from a thread.
  int textPipe[2];
  ASSERT_EQ(::pipe2(textPipe, O_CLOEXEC), 0);
  const int textWrite = textPipe[1];
  std::thread writer([&, textWrite] {
    for (std::size_t i = 0; i < rounds; ++i) {
      std::size_t done = 0;
      while (done < block.size()) {
        const ssize_t n = ::write(textWrite, block.data() + done, block.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
    }
    ::close(textWrite);
  });
  test::TTempDir dir;
  const std::string fxtPath = dir.Path("big.fxt");
  const TResult enc = RunFxtconv({"encode", "-o", fxtPath}, "", [&] { ::dup2(textPipe[0], 0); });
  ::close(textPipe[0]);
  writer.join();
  ASSERT_EQ(enc.status, 0) << enc.err;
  EXPECT_LT(enc.maxRssKiB, kBoundKiB);

  const std::string collapsedBlock = test::Collapse(block);
  std::size_t decodedBytes = 0;
  // decode from a pipe, to a pipe this test counts.
  {
    const TResult dec = RunFxtconv({"decode"}, "", [&] {
      const int fd = ::open(fxtPath.c_str(), O_RDONLY);
      int p[2];
      if (::pipe(p) != 0) ::_exit(126);
      if (::fork() == 0) {
        ::dup2(fd, 0);
        ::dup2(p[1], 1);
        ::execlp("cat", "cat", static_cast<char*>(nullptr));
        ::_exit(127);
      }
      ::dup2(p[0], 0);
      ::close(p[1]);
    });
    ASSERT_EQ(dec.status, 0) << dec.err;
    EXPECT_LT(dec.maxRssKiB, kBoundKiB);
    decodedBytes = dec.out.size();
    EXPECT_EQ(dec.out.compare(0, collapsedBlock.size(), collapsedBlock), 0);
  }
  EXPECT_EQ(decodedBytes, collapsedBlock.size() * rounds);

  kBoundKiB = bound();
  const TResult info = RunFxtconv({"info", fxtPath});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_LT(info.maxRssKiB, kBoundKiB);
  EXPECT_NE(info.out.find("entries " + std::to_string(5000 * rounds) + ", round-trip yes"),
            std::string::npos)
      << info.out;
}

// The recipe from --help: git shows FXT files as their text.
TEST(Fxtconv, GitDiffShowsTheChangedEntry) {
  test::TTempDir dir;
  const std::string bin = std::filesystem::path(FXTCONV_PATH).parent_path().string();
  const std::string repo = dir.Path("repo");
  std::filesystem::create_directory(repo);
  const std::string git = "cd '" + repo + "' && PATH='" + bin +
                          "':\"$PATH\" GIT_CONFIG_NOSYSTEM=1 HOME='" + dir.Root() +
                          "' git -c user.name=T -c user.email=t@example.org ";
  const auto sh = [](const std::string& command) {
    FILE* p = ::popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = ::pclose(p);
    EXPECT_EQ(status, 0) << command;
    return out;
  };
  sh(git + "init -q .");
  sh(git + "config diff.fxt.textconv \"fxtconv decode\"");
  WriteFile(repo + "/.gitattributes", "*.fxt diff=fxt\n");
  WriteFile(repo + "/menu.fxt", test::Encode("[0001]Open\r\n[0002]Colour\r\n[0003]Quit\r\n"));
  sh(git + "add . && " + git + "commit -qm one");
  WriteFile(repo + "/menu.fxt", test::Encode("[0001]Open\r\n[0002]Color\r\n[0003]Quit\r\n"));
  const std::string diff = sh(git + "diff");
  EXPECT_NE(diff.find("\n-[0002]Colour\n+[0002]Color\n"), std::string::npos) << diff;
  sh(git + "commit -qam two");
  const std::string log = sh(git + "log -p -1");
  EXPECT_NE(log.find("\n-[0002]Colour\n+[0002]Color\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace tessary
