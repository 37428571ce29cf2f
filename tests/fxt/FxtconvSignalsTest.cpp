// fxtconv -o as a process that is ended by signals or started with standard descriptors
// closed: the file it names is either complete or untouched, and no temporary file stays.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FxtTestUtil.h"
#include "TempDir.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

using test::ReadFile;
using test::WriteFile;

std::size_t EntryCount(const std::string& dir) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Starts fxtconv with args; setup runs in the child before exec to arrange its descriptors,
// limits and signals. Core dumps are off: several signals here would write one.
pid_t Start(const std::vector<std::string>& args, const std::function<void()>& setup) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  // Every signal at its default and none blocked, whatever this test program set for itself
  // (the other fxtconv tests ignore SIGPIPE): ignored ones would stay ignored across exec.
  for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  setup();
  std::vector<char*> argv;
  static std::string program = FXTCONV_PATH;
  argv.push_back(program.data());
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

int Wait(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

std::string Describe(int status) {
  if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

void Redirect(const std::string& name, int fd, int flags) {
  const int opened = ::open(name.c_str(), flags, 0600);
  if (opened < 0 || ::dup2(opened, fd) < 0) ::_exit(126);
  ::close(opened);
}

// Whether a file other than the target has appeared in dir and holds some bytes: the
// temporary file, being written.
bool WaitForTemporaryData(const std::string& dir, const std::string& target) {
  for (int i = 0; i < 500; ++i) {
    for (const auto& e : fs::directory_iterator(dir)) {
      std::error_code ec;
      if (e.path().filename() != target && fs::file_size(e.path(), ec) > 0) return true;
    }
    ::usleep(10000);
  }
  return false;
}

// Each signal that ends a process by default, sent while encode -o is writing (its input is
// a pipe this test holds open): fxtconv ends by that signal, its temporary file is gone and
// the file it would have replaced is untouched. SIGINT, SIGTERM and SIGHUP are in
// FxtconvTest.cpp.
TEST(FxtconvSignals, EachEndingSignalRemovesTheTemporaryFile) {
  const std::vector<int> signals = {SIGQUIT, SIGPIPE, SIGALRM,   SIGUSR1, SIGUSR2,
                                    SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF, SIGABRT,
                                    SIGPOLL, SIGPWR,  SIGRTMIN,  SIGRTMAX};
  const std::string text = "[0001]" + std::string(1 << 20, 'x');
  for (int sig : signals) {
    SCOPED_TRACE(strsignal(sig));
    test::TTempDir dir;
    const std::string out = dir.Path("out.fxt");
    WriteFile(out, "precious");
    int in[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    const pid_t pid = Start({"encode", "-o", out}, [&] {
      ::dup2(in[0], 0);
      Redirect("/dev/null", 2, O_WRONLY);
    });
    ::close(in[0]);
    ASSERT_EQ(::write(in[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    EXPECT_TRUE(WaitForTemporaryData(dir.Root(), "out.fxt"));
    ::kill(pid, sig);
    const int status = Wait(pid);
    ::close(in[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << Describe(status);
    EXPECT_EQ(ReadFile(out), "precious");
    EXPECT_EQ(EntryCount(dir.Root()), 1u);
  }
}

// The same signals raised by what fxtconv does rather than sent to it: a file-size limit
// (ulimit -f) that the output outgrows, and warnings written to a pipe nobody reads any more.
// A caller that ignores SIGPIPE gets the finished file, its warnings lost, as before.
TEST(FxtconvSignals, SignalsFromItsOwnWritesRemoveTheTemporaryFile) {
  test::TTempDir dir;
  const std::string out = dir.Path("out.fxt");
  const std::string input = dir.Path("in.txt");

  WriteFile(input, "[0001]" + std::string(1 << 20, 'x') + "\r\n");
  WriteFile(out, "precious");
  int status = Wait(Start({"encode", "-o", out, input}, [] {
    Redirect("/dev/null", 2, O_WRONLY);
    const rlimit small{64 << 10, 64 << 10};
    ::setrlimit(RLIMIT_FSIZE, &small);
  }));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << Describe(status);
  EXPECT_EQ(ReadFile(out), "precious");
  EXPECT_EQ(EntryCount(dir.Root()), 2u);

  // Encoded only with -f, and with a warning that fxtconv writes while its file is open.
  const std::string unlabelled = "no label\r\n";
  WriteFile(input, unlabelled);
  for (bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE at its default");
    WriteFile(out, "precious");
    int err[2];
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    ::close(err[0]);
    status = Wait(Start({"encode", "-f", "-o", out, input}, [&] {
      ::dup2(err[1], 2);
      ::signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL);
    }));
    ::close(err[1]);
    if (ignored) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Describe(status);
      EXPECT_TRUE(ReadFile(out) == test::Encode(unlabelled));
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << Describe(status);
      EXPECT_EQ(ReadFile(out), "precious");
    }
    EXPECT_EQ(EntryCount(dir.Root()), 2u);
  }
}

// A signal the caller ignores stays ignored: fxtconv carries on and completes the file when
// its input ends.
TEST(FxtconvSignals, IgnoredSignalsStayIgnored) {
  const std::string text = "[0001]" + std::string(1 << 20, 'x');
  for (int sig : {SIGUSR1, SIGPIPE, SIGALRM}) {
    SCOPED_TRACE(strsignal(sig));
    test::TTempDir dir;
    const std::string out = dir.Path("out.fxt");
    int in[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    const pid_t pid = Start({"encode", "-o", out}, [&] {
      ::dup2(in[0], 0);
      Redirect("/dev/null", 2, O_WRONLY);
      ::signal(sig, SIG_IGN);
    });
    ::close(in[0]);
    ASSERT_EQ(::write(in[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    EXPECT_TRUE(WaitForTemporaryData(dir.Root(), "out.fxt"));
    ::kill(pid, sig);
    ::usleep(50000);
    ::close(in[1]);
    const int status = Wait(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Describe(status);
    EXPECT_TRUE(ReadFile(out) == test::Encode(text));
    EXPECT_EQ(EntryCount(dir.Root()), 1u);
  }
}

// Started with standard input or standard error closed, fxtconv must not hand those numbers
// to its temporary file: it would read its own output as input, or write its warnings into
// the file. A closed standard input is refused before any output exists.
TEST(FxtconvSignals, ClosedStandardDescriptorsAreNotTakenByTheOutput) {
  test::TTempDir dir;
  const std::string out = dir.Path("out");
  const std::string err = dir.Path("err");
  struct TRun {
    int status;
    std::string out;
    std::string err;
  };
  const auto run = [&](const std::vector<std::string>& args,
                       const std::function<void()>& setup) -> TRun {
    fs::remove(out);
    const int status = Wait(Start(args, setup));
    return {status, fs::exists(out) ? ReadFile(out) : "(none)", ReadFile(err)};
  };
  for (const char* command : {"decode", "encode"}) {
    SCOPED_TRACE(command);
    const TRun closed = run({command, "-o", out}, [&] {
      ::close(0);
      Redirect(err, 2, O_WRONLY | O_CREAT | O_TRUNC);
    });
    const TRun empty = run({command, "-o", out}, [&] {
      Redirect("/dev/null", 0, O_RDONLY);
      Redirect(err, 2, O_WRONLY | O_CREAT | O_TRUNC);
    });
    EXPECT_TRUE(WIFEXITED(empty.status) && WEXITSTATUS(empty.status) == 0);
    EXPECT_TRUE(WIFEXITED(closed.status) && WEXITSTATUS(closed.status) == 1)
        << Describe(closed.status);
    EXPECT_EQ(closed.out, "(none)");
    EXPECT_EQ(closed.err, "fxtconv: standard input: Bad file descriptor\n");
  }

  // Warnings with standard error closed go nowhere; the file holds the encoding alone,
  // with standard input or a named input.
  const std::string unlabelled = "no label\r\n";
  const std::string input = dir.Path("in.txt");
  WriteFile(input, unlabelled);
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named input" : "standard input");
    std::vector<std::string> args = {"encode", "-f", "-o", out};
    if (named) args.push_back(input);
    const TRun r = run(args, [&] {
      if (named) {
        ::close(0);
      } else {
        Redirect(input, 0, O_RDONLY);
      }
      ::close(2);
    });
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << Describe(r.status);
    EXPECT_TRUE(r.out == test::Encode(unlabelled)) << test::Hex(r.out);
  }
}

}  // namespace
}  // namespace tessary
