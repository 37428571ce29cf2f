// fxtconv as users run it: the real binary, fed through pipes and files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FxtTestUtil.h"
#include "TempDir.h"

namespace tessary {
namespace {

struct TResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs fxtconv with args, writing input to its standard input, and collects both outputs.
TResult RunFxtconv(const std::vector<std::string>& args, const std::string& input = "") {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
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
  char buf[65536];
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
      const ssize_t n = ::read(readFds[i], buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        ::close(readFds[i]);
        readFds[i] = -1;
      }
    }
  }
  if (inFd >= 0) ::close(inFd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

using test::ReadFile;
using test::WriteFile;

const std::string kText = "[0001]Caf\xE9\r\n[0002]Th\xE9\r\n[0003]plain\r\n";

TEST(Fxtconv, HelpAndVersion) {
  const TResult help = RunFxtconv({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("fxtconv decode [INPUT] [-o OUTPUT]"), std::string::npos);
  EXPECT_EQ(help.err, "");
  const TResult version = RunFxtconv({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("fxtconv ", 0), 0u);
}

TEST(Fxtconv, UsageErrorsExitTwoWithAUsageLine) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"decode", "a", "b"},
      {"encode", "-o"},
      {"decode", "-x"},
      {"decode", "-o", "a", "-o", "b"},
      {"info"},
      {"info", "-o", "x"},
      {"--version", "extra"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const TResult r = RunFxtconv(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("fxtconv: ", 0), 0u);
    EXPECT_NE(r.err.find("\nusage: fxtconv "), std::string::npos);
  }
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
  const std::string text = test::RandomLabelledText(rng, 3000, 120);
  const TResult enc = RunFxtconv({"encode"}, text);
  ASSERT_EQ(enc.status, 0);
  EXPECT_EQ(enc.out, test::Encode(text));
  const TResult dec = RunFxtconv({"decode"}, enc.out);
  EXPECT_EQ(dec.out, test::Collapse(text));
}

TEST(Fxtconv, IoErrorsExitOneAndLeaveOutputUntouched) {
  test::TTempDir dir;
  const std::string out = dir.Path("out.txt");
  WriteFile(out, "precious");
  const std::string missing = dir.Path("missing.fxt");
  TResult r = RunFxtconv({"decode", missing, "-o", out});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "fxtconv: Cannot open file " + missing + "\n");
  EXPECT_EQ(ReadFile(out), "precious");

  r = RunFxtconv({"encode", "-o", dir.Path("no/folder/x.fxt")}, kText);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "fxtconv: Cannot create file " + dir.Path("no/folder/x.fxt") + "\n");

  // A full disk under -o, written straight through since a device cannot be replaced.
  r = RunFxtconv({"encode", "-o", "/dev/full"}, kText);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "fxtconv: Stream write error\n");

  r = RunFxtconv({"decode", "/dev/zero"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "fxtconv: Cannot open file /dev/zero\n");
  EXPECT_EQ(
      std::filesystem::directory_iterator(dir.Root()) != std::filesystem::directory_iterator(),
      true);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Root()),
                          std::filesystem::directory_iterator()),
            1);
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
  const std::string good = dir.Path("good.fxt") + ": size " +
                           std::to_string(test::Encode(kText).size()) +
                           ", separator 0x01, key 0x5A, entries 3, round-trip yes\n";
  EXPECT_EQ(r.out.substr(0, good.size()), good);
  EXPECT_NE(r.out.find(dir.Path("odd.fxt") +
                       ": size 19, separator 0x01, key 0x00, entries 1, round-trip no\n"),
            std::string::npos);
  EXPECT_EQ(r.err, "fxtconv: Cannot open file " + dir.Path("missing.fxt") + "\n");

  const TResult piped = RunFxtconv({"info", "-"}, test::Encode(""));
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, "-: size 7, separator 0x01, key 0x00, entries 0, round-trip yes\n");
}

}  // namespace
}  // namespace tessary
