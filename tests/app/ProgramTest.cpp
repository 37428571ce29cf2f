// The real tessary program started as a user starts it, on Qt's offscreen platform, with its
// error report sent to standard error so the test can read it: file names on its command line
// and a file too big for the memory it may use.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace {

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
#if defined(__SANITIZE_ADDRESS__)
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

}  // namespace
