// Real users and a group made for one test (useradd, groupadd) and removed after it, processes
// run as them, and the system's own tools (setfacl, getfacl) run as they would be by hand.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tessary::test {

struct TCommandResult {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
};

// Runs argv[0] (searched in PATH) with its standard output collected and its standard error
// thrown away; inChild runs in the child before exec.
inline TCommandResult RunCommand(const std::vector<std::string>& argv,
                                 const std::function<void()>& inChild = {}) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(out[1], 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    if (inChild) inChild();
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  TCommandResult r;
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
    r.out.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

inline bool HasTool(const std::string& name) {
  return RunCommand({"sh", "-c", "command -v " + name}).status == 0;
}

struct TUser {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;  // the user's own group, of the same name
  std::vector<gid_t> groups;
};

// Takes on the user's identity for good: groups, then group, then user. For a child process.
inline bool BecomeUser(const TUser& user) {
  return ::setgroups(user.groups.size(), user.groups.data()) == 0 && ::setgid(user.gid) == 0 &&
         ::setuid(user.uid) == 0 && ::geteuid() == user.uid;
}

// A group "proj" and users owner and member in it, and outsider not in it, each with a group of
// their own as their primary one, as on a shared project machine. Names carry the process id,
// so that tests running side by side do not meet. Needs root; Reason() says why they could not
// be made.
class TTestUsers {
 public:
  TTestUsers() {
    if (::geteuid() != 0) {
      reason_ = "making users needs root";
      return;
    }
    if (!HasTool("useradd") || !HasTool("groupadd")) {
      reason_ = "no useradd or groupadd here";
      return;
    }
    const std::string tag = "tsy" + std::to_string(::getpid());
    project_ = tag + "p";
    if (!Retry({"groupadd", project_})) {
      reason_ = "groupadd failed";
      project_.clear();
      return;
    }
    for (const char* role : {"o", "m", "x"}) {
      const std::string name = tag + role;
      const std::string groups = role[0] == 'x' ? "" : project_;
      std::vector<std::string> add = {"useradd", "-M", "-U", "-s", "/usr/sbin/nologin"};
      if (!groups.empty()) add.insert(add.end(), {"-G", groups});
      add.push_back(name);
      if (!Retry(add)) {
        reason_ = "useradd failed";
        return;
      }
      made_.push_back(name);
    }
    owner_ = Look(made_[0]);
    member_ = Look(made_[1]);
    outsider_ = Look(made_[2]);
    const group* g = ::getgrnam(project_.c_str());
    if (g == nullptr || !owner_ || !member_ || !outsider_) {
      reason_ = "the users made cannot be found";
      return;
    }
    projectGid_ = g->gr_gid;
  }
  ~TTestUsers() {
    for (const std::string& name : made_) Retry({"userdel", name});
    if (!project_.empty()) Retry({"groupdel", project_});
  }
  TTestUsers(const TTestUsers&) = delete;
  TTestUsers& operator=(const TTestUsers&) = delete;

  const std::string& Reason() const { return reason_; }
  const TUser& Owner() const { return *owner_; }
  const TUser& Member() const { return *member_; }
  const TUser& Outsider() const { return *outsider_; }
  gid_t ProjectGid() const { return projectGid_; }

 private:
  // useradd and its kind take a lock on the user database that another test may hold.
  static bool Retry(const std::vector<std::string>& argv) {
    for (int attempt = 0; attempt < 50; ++attempt) {
      const int status = RunCommand(argv).status;
      if (status == 0) return true;
      if (status == 127) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  static std::optional<TUser> Look(const std::string& name) {
    const passwd* pw = ::getpwnam(name.c_str());
    if (pw == nullptr) return std::nullopt;
    TUser user{name, pw->pw_uid, pw->pw_gid, {}};
    int count = 64;
    user.groups.resize(static_cast<std::size_t>(count));
    if (::getgrouplist(name.c_str(), pw->pw_gid, user.groups.data(), &count) < 0)
      return std::nullopt;
    user.groups.resize(static_cast<std::size_t>(count));
    return user;
  }

  std::string reason_;
  std::string project_;
  gid_t projectGid_ = 0;
  std::vector<std::string> made_;
  std::optional<TUser> owner_, member_, outsider_;
};

}  // namespace tessary::test
