// Runs the real tessary to its end with the program driver loaded into it (ProgramDriver.cpp):
// a chosen environment, an optional address-space limit, and its standard error collected.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace tessary::app::testing {

struct ProgramEnd {
  bool finished = false;  // false: still running at the time limit, then killed
  bool exited = false;    // ended by exit, with status
  int status = 0;
  int signal = 0;  // the signal that ended it, when not exited
  std::string errors;
};

// environment replaces the test's own; addressSpace 0 leaves the limit alone.
inline ProgramEnd RunProgramToItsEnd(const std::string& program,
                                     const std::vector<std::string>& environment,
                                     long long addressSpace, std::chrono::seconds limit) {
  ProgramEnd end;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return end;
  std::vector<std::string> env = environment;
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFds[1], STDERR_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    if (addressSpace > 0) {
      const rlimit rl{rlim_t(addressSpace), rlim_t(addressSpace)};
      ::setrlimit(RLIMIT_AS, &rl);
    }
    // No core files from a run that is meant to fail.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::execve(argv[0], argv, envp.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{pipeFds[0], POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) <= 0) break;
    char buffer[4096];
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) {
      end.finished = true;  // standard error closed: the program has ended
      break;
    }
    end.errors.append(buffer, std::size_t(n));
  }
  ::close(pipeFds[0]);
  if (!end.finished) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  end.exited = WIFEXITED(status);
  end.status = end.exited ? WEXITSTATUS(status) : 0;
  end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return end;
}

// The driver module: named by the build, or else the one built beside this test program.
inline std::string DriverPath() {
#ifdef TESSARY_DRIVER
  return TESSARY_DRIVER;
#else
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path = n > 0 ? std::string(self, std::size_t(n)) : std::string();
  return path.substr(0, path.rfind('/') + 1) + "libapp_program_driver.so";
#endif
}

// The environment for a run on the offscreen platform with the driver in the given mode.
inline std::vector<std::string> DriverEnvironment(const std::string& mode) {
  std::vector<std::string> env = {
      "QT_QPA_PLATFORM=offscreen", "TESSARY_REPORT_TO_STDERR=1", "LD_PRELOAD=" + DriverPath(),
      "TESSARY_DRIVER=" + mode,
      // The sanitizer wants its runtime first; the driver comes before it here.
      "ASAN_OPTIONS=verify_asan_link_order=0"};
  if (const char* path = ::getenv("PATH")) env.push_back(std::string("PATH=") + path);
  return env;
}

}  // namespace tessary::app::testing
