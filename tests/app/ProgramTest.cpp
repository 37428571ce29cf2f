// The real tessary program started as a user starts it, on Qt's offscreen platform (and on a
// private X server where one can be started), with its error report sent to standard error so
// the test can read it: file names on its command line, a file too big for the memory it may
// use, every address-space limit from too little to plenty, and one of Qt's threads running out
// of memory.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ProgramRun.h"
#include "fxt/io/FXTConv.h"
#include "fxt/io/Streams.h"

extern char** environ;

namespace {

using tessary::app::testing::DriverEnvironment;
using tessary::app::testing::ProgramEnd;
using tessary::app::testing::RunProgramToItsEnd;

constexpr long long kMiB = 1ll << 20;

// A running tessary with its standard error on a pipe; killed when the test is done with it.
class RunningProgram {
 public:
  // arguments come after the program's name, as bytes; addressSpace 0 leaves the limit alone.
  RunningProgram(const std::string& folder, const std::vector<std::string>& arguments,
                 long long addressSpace = 0) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return;
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "TESSARY_REPORT_TO_STDERR=1"};
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("QT_QPA_PLATFORM=", 0) != 0) env.push_back(entry);
    }
    std::vector<char*> argv = {const_cast<char*>(TESSARY_PROGRAM)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(pipeFds[1], STDERR_FILENO);
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
      if (::chdir(folder.c_str()) != 0) ::_exit(126);
      if (addressSpace > 0) {
        const rlimit limit{rlim_t(addressSpace), rlim_t(addressSpace)};
        ::setrlimit(RLIMIT_AS, &limit);
      }
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(pipeFds[1]);
    err_ = pipeFds[0];
  }
  ~RunningProgram() {
    if (pid_ > 0 && Alive()) ::kill(pid_, SIGKILL);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    if (err_ >= 0) ::close(err_);
  }

  // Reads standard error until it holds text, the program ends, or the time is up.
  bool WaitForError(const std::string& text, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (errors_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{err_, POLLIN, 0};
      if (::poll(&p, 1, int(left.count())) <= 0) return false;
      char buffer[4096];
      const ssize_t n = ::read(err_, buffer, sizeof buffer);
      if (n <= 0) return false;
      errors_.append(buffer, std::size_t(n));
    }
    return true;
  }

  // Still running after a moment in which a crash would have ended it.
  bool Alive() {
    if (exited_) return false;
    for (int i = 0; i < 5; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return false;
      }
      ::usleep(50'000);
    }
    return true;
  }

  const std::string& Errors() const { return errors_; }

 private:
  pid_t pid_ = -1;
  int err_ = -1;
  bool exited_ = false;
  std::string errors_;
};

class ProgramTest : public ::testing::Test {
 protected:
  std::string Folder() const { return QFile::encodeName(dir_.path()).toStdString(); }
  // An FXT file in the folder, decoded.
  std::string Decoded(const std::string& name) const {
    tessary::TFileStream file(Folder() + "/" + name, tessary::TFileStream::Mode::fmOpenRead);
    std::unique_ptr<tessary::TMemoryStream> text = tessary::ConvertFromFxt(file);
    return std::string(text->Memory(), std::size_t(text->Size()));
  }
  QTemporaryDir dir_;
};

TEST_F(ProgramTest, TheFirstArgumentReachesTheProgramAsTheBytesGiven) {
  // Each name is a FIFO in the working folder: it exists and is no folder, so the program
  // tries to open it, and the refusal names it exactly as the program received it.
  const std::string names[] = {"caf\xE9.fxt", "-reverse", "-style=x.fxt", "-platform",
                               "with blank.fxt"};
  for (const std::string& name : names) {
    SCOPED_TRACE(::testing::PrintToString(name));
    ASSERT_EQ(::mkfifo((Folder() + "/" + name).c_str(), 0600), 0);
    RunningProgram program(Folder(), {name, "second.fxt"});
    const std::string message = "Tessary: Cannot open file " + name + ".\n";
    EXPECT_TRUE(program.WaitForError(message, std::chrono::seconds(20))) << program.Errors();
    EXPECT_TRUE(program.Alive());
    ::unlink((Folder() + "/" + name).c_str());
  }
}

TEST_F(ProgramTest, AFileTooBigForTheMemoryLimitIsReportedAndTheProgramGoesOn) {
#if defined(TESSARY_SANITIZED)
  GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
#endif
  // Sparse: two gigabytes to decode, nothing on disk.
  const std::string name = Folder() + "/huge.fxt";
  const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 2ll << 30), 0);
  ::close(fd);
  RunningProgram program(Folder(), {"huge.fxt"}, 600'000ll * 1024);
  EXPECT_TRUE(program.WaitForError("Tessary: Out of memory while expanding memory stream.\n",
                                   std::chrono::seconds(30)))
      << program.Errors();
  EXPECT_TRUE(program.Alive());
}

// The environment with each NAME=value setting put in place of the one it names.
std::vector<std::string> With(std::vector<std::string> env,
                              const std::vector<std::string>& settings) {
  for (const std::string& setting : settings) {
    const std::string name = setting.substr(0, setting.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    env.push_back(setting);
  }
  return env;
}

// Starts the program under every address-space limit from below its floor to well above the
// point where it comes up. Each run either comes up (the driver closes the window and the
// program ends with status 0) or ends with status 1 and its message; one still running after a
// minute has hung, which is the fault this looks for, and ends the sweep.
void SweepAddressSpaceLimits(const std::vector<std::string>& env) {
  int cameUp = 0, endedWithMessage = 0;
  // Steps of 4 MiB: the hangs seen before were where a thread's stack found no room, in windows
  // about 8 MiB wide, one every 64 MiB (the size of a malloc arena).
  for (long long limit = 40 * kMiB; limit <= 1500 * kMiB; limit += 4 * kMiB) {
    const ProgramEnd end =
        RunProgramToItsEnd(TESSARY_PROGRAM, env, limit, std::chrono::seconds(60));
    // Below the floor the loader, or the static set-up of Qt's libraries, fails before the
    // driver is loaded.
    if (end.errors.find("driver: loaded\n") == std::string::npos) continue;
    SCOPED_TRACE(::testing::Message() << "limit " << limit / kMiB << " MiB\n" << end.errors);
    ASSERT_TRUE(end.finished) << "still running after a minute";
    ASSERT_TRUE(end.exited) << "ended by signal " << end.signal;
    if (end.status == 0) {
      EXPECT_NE(end.errors.find("driver: window shown\n"), std::string::npos);
      ++cameUp;
    } else {
      EXPECT_EQ(end.status, 1);
      EXPECT_NE(end.errors.find("Tessary: "), std::string::npos) << "no message";
      ++endedWithMessage;
    }
  }
  EXPECT_GT(cameUp, 0);
  EXPECT_GT(endedWithMessage, 0);
}

TEST_F(ProgramTest, UnderAnyAddressSpaceLimitTheProgramComesUpOrSaysWhy) {
#if defined(TESSARY_SANITIZED)
  GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
#endif
  // The offscreen platform has no accessibility bridge; Qt's input method client for IBus's
  // portal opens Qt's D-Bus connection, and with it Qt's D-Bus thread, while the application
  // object is made, as the accessibility bridge does on a desktop.
  SweepAddressSpaceLimits(
      With(DriverEnvironment("quit"), {"QT_IM_MODULE=ibus", "IBUS_USE_PORTAL=1"}));
}

// An X server of this test's own, on a display number the server picks; gone with the object.
class PrivateXServer {
 public:
  PrivateXServer() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (number.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{fds[0], POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) break;
      char buffer[16];
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      number.append(buffer, std::size_t(n));
    }
    ::close(fds[0]);
    if (number.find('\n') != std::string::npos)
      display_ = ":" + number.substr(0, number.find('\n'));
  }
  ~PrivateXServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // Empty when no server came up (Xvfb missing).
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

TEST_F(ProgramTest, UnderAnyAddressSpaceLimitOnX11TheProgramComesUpOrSaysWhy) {
#if defined(TESSARY_SANITIZED)
  GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
#endif
  PrivateXServer server;
  if (server.Display().empty()) GTEST_SKIP() << "no Xvfb to start (scripts/deps.sh installs it)";
  // On X11 the accessibility bridge opens Qt's D-Bus connection at the first accessibility
  // check, session bus or not: the hang in the field was its thread, refused.
  SweepAddressSpaceLimits(
      With(DriverEnvironment("quit"), {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + server.Display()}));
}

TEST_F(ProgramTest, AnAllocationFailingInAThreadOfQtsIsReportedAndTheTextStays) {
#if defined(TESSARY_SANITIZED)
  GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
#endif
  // A folder as big as a user's, for the driver's thread to list as the file dialog's gatherer
  // does; the listing needs far more than the allocator has left once the driver has taken it.
  const std::string files = Folder() + "/files";
  ASSERT_EQ(::mkdir(files.c_str(), 0700), 0);
  for (int i = 0; i < 3000; ++i) {
    const int fd =
        ::open((files + "/entry " + std::to_string(i) + ".fxt").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  // What fails first is the next allocation past the room left: with none, the gatherer's
  // own object (operator new); with more, the growing lists of names and entries, which Qt's
  // containers take from malloc and throw for without operator new's handler.
  struct Case {
    const char* room;
    const char* margin;
  };
  const Case cases[] = {{"no room", "0"}, {"256 KiB", "262144"}, {"1 MiB", "1048576"}};
  for (const Case& c : cases) {
    ::unlink((Folder() + "/saved.fxt").c_str());
    const std::vector<std::string> env = With(
        DriverEnvironment("starve"),
        {"TESSARY_DRIVER_FOLDER=" + Folder(), std::string("TESSARY_DRIVER_MARGIN=") + c.margin});
    const ProgramEnd end =
        RunProgramToItsEnd(TESSARY_PROGRAM, env, 600 * kMiB, std::chrono::seconds(60));
    SCOPED_TRACE(::testing::Message() << c.room << " left\n" << end.errors);
    ASSERT_TRUE(end.finished);
    ASSERT_TRUE(end.exited) << "ended by signal " << end.signal;
    EXPECT_EQ(end.status, 0);
    const std::size_t through = end.errors.find("driver: the thread got through\n");
    EXPECT_NE(through, std::string::npos);
    // Once, from the main thread's event loop: after the step in which the driver waited for
    // the thread, not from inside the failing allocation.
    const std::string report = "Tessary: Out of memory while expanding memory stream.\n";
    const std::size_t at = end.errors.find(report);
    ASSERT_NE(at, std::string::npos);
    EXPECT_GT(at, through);
    EXPECT_EQ(end.errors.find(report, at + 1), std::string::npos);
    // The unsaved text outlived it: Save As afterwards wrote it.
    ASSERT_NE(end.errors.find("driver: saved\n"), std::string::npos);
    EXPECT_EQ(Decoded("saved.fxt"), "[kept words\n");
  }
}

}  // namespace
