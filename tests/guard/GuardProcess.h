#pragma once

// Running the real zq-guard and program starts against it, for the end-to-end
// tests and the benchmark. Every wait is bounded; children die with their
// parent (their fanotify marks go with the guard).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/OtherUser.h"

namespace zq::test {

using GuardClock = std::chrono::steady_clock;

inline double SecondsSince(GuardClock::time_point t) {
  return std::chrono::duration<double>(GuardClock::now() - t).count();
}

// Waits for a child with a bound; kills it when the bound passes (-1 then).
inline int WaitChild(pid_t pid, int timeoutMs) {
  const auto end = GuardClock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (GuardClock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    ::usleep(1000);
  }
  return status;
}

// One line a child reported, or "" after the bound.
inline std::string ReadLine(int fd, int timeoutMs) {
  std::string line;
  const auto end = GuardClock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - GuardClock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) != 1) return "";
    char c;
    if (::read(fd, &c, 1) != 1) return "";
    if (c == '\n') return line;
    line.push_back(c);
  }
}

inline void Report(int fd, const std::string& line) {
  const std::string text = line + "\n";
  if (::write(fd, text.data(), text.size()) < 0) ::_exit(70);
}

// A connection to the Unix socket at `path`, or -1 when nobody answers there.
inline int ConnectUnix(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline bool SocketAnswers(const std::string& path) {
  const int fd = ConnectUnix(path);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// One program start made by the test, under way: the start is a fork and
// exec, and an exec error comes back through a close-on-exec pipe.
struct ProgramStart {
  pid_t pid = -1;
  int errorPipe = -1;
  int error = 0;  // errno when the start could not even be made
  GuardClock::time_point began;
};

// How a start ended.
struct StartResult {
  bool ran = false;    // exec succeeded and the program exited 0
  int error = 0;       // errno of a failed exec
  double seconds = 0;  // from the start until exec succeeded or failed
};

// Starts `path` (as user `uid` when it is not -1) without waiting for it.
inline ProgramStart StartProgram(const std::string& path, int uid = -1) {
  ProgramStart s;
  s.began = GuardClock::now();
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) {
    s.error = errno;
    return s;
  }
  s.pid = ::fork();
  if (s.pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::close(p[0]);
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull >= 0) {
      ::dup2(devNull, 0);
      ::dup2(devNull, 1);
    }
    if (uid >= 0 && !BecomeUser(static_cast<uid_t>(uid))) ::_exit(126);
    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
    ::execv(path.c_str(), argv);
    const int e = errno;
    if (::write(p[1], &e, sizeof e) < 0) ::_exit(71);
    ::_exit(127);
  }
  if (s.pid < 0) s.error = errno;
  ::close(p[1]);
  s.errorPipe = p[0];
  return s;
}

// Waits up to `timeoutMs` for the exec's outcome, then (bounded) for the end.
inline StartResult Finish(ProgramStart& s, int timeoutMs = 20000) {
  StartResult r;
  r.error = s.error;
  if (s.errorPipe >= 0 && s.pid > 0) {
    pollfd p{s.errorPipe, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) == 1) {
      int e = 0;
      if (::read(s.errorPipe, &e, sizeof e) == static_cast<ssize_t>(sizeof e)) r.error = e;
    }
  }
  r.seconds = SecondsSince(s.began);
  if (s.errorPipe >= 0) ::close(s.errorPipe);
  s.errorPipe = -1;
  if (s.pid > 0) {
    const int status = WaitChild(s.pid, 5000);
    r.ran = r.error == 0 && status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  s.pid = -1;
  return r;
}

// Starts `path` (as user `uid` when it is not -1) and waits for the outcome.
inline StartResult RunProgram(const std::string& path, int uid = -1, int timeoutMs = 20000) {
  ProgramStart s = StartProgram(path, uid);
  return Finish(s, timeoutMs);
}

// A process of its own (the starts made by the test must not be its
// descendants) that reports lines and ends when its control pipe closes.
struct ClientProcess {
  pid_t pid = -1;
  int reports = -1;
  int control = -1;

  ClientProcess() = default;
  ClientProcess(const ClientProcess&) = delete;
  ClientProcess& operator=(const ClientProcess&) = delete;
  ClientProcess(ClientProcess&& other) noexcept
      : pid(std::exchange(other.pid, -1)),
        reports(std::exchange(other.reports, -1)),
        control(std::exchange(other.control, -1)) {}
  ClientProcess& operator=(ClientProcess&& other) noexcept {
    if (this != &other) {
      Stop();
      pid = std::exchange(other.pid, -1);
      reports = std::exchange(other.reports, -1);
      control = std::exchange(other.control, -1);
    }
    return *this;
  }
  ~ClientProcess() { Stop(); }

  std::string Line(int timeoutMs = 10000) const { return ReadLine(reports, timeoutMs); }
  // False when the client is gone.
  bool Tell(char c) const { return ::write(control, &c, 1) == 1; }
  void Stop() {
    if (control >= 0) ::close(control);
    if (pid >= 0) WaitChild(pid, 10000);
    if (reports >= 0) ::close(reports);
    pid = reports = control = -1;
  }
};

// body(reportFd, controlFd) runs in the child and returns its exit status.
// The client has no pid when it could not be made.
inline ClientProcess ForkClient(const std::function<int(int, int)>& body) {
  ClientProcess c;
  int rep[2], ctl[2];
  if (::pipe2(rep, O_CLOEXEC) != 0) return c;
  if (::pipe2(ctl, O_CLOEXEC) != 0) {
    ::close(rep[0]);
    ::close(rep[1]);
    return c;
  }
  c.pid = ::fork();
  if (c.pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::close(rep[0]);
    ::close(ctl[1]);
    ::_exit(body(rep[1], ctl[0]));
  }
  ::close(rep[1]);
  ::close(ctl[0]);
  c.reports = rep[0];
  c.control = ctl[1];
  return c;
}

// zq-guard in a child process.
class GuardProcess {
 public:
  GuardProcess() = default;
  GuardProcess(const GuardProcess&) = delete;
  GuardProcess& operator=(const GuardProcess&) = delete;
  ~GuardProcess() { Stop(); }

  // Starts `exe` with `args` and waits until its socket answers. "" when it
  // is up; otherwise what went wrong (its first line of errors). Running()
  // tells a guard that ended (it could not start) from one that never answered.
  std::string Start(const std::string& exe, const std::string& socket, std::vector<std::string> args) {
    Stop();
    args.insert(args.begin(), {exe, "--socket", socket});
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0) return "no pipe";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::dup2(err[1], 2);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(err[1]);
    err_ = err[0];
    if (pid_ < 0) return "no process";
    const auto end = GuardClock::now() + std::chrono::seconds(10);
    while (GuardClock::now() < end) {
      if (SocketAnswers(socket)) return "";
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        const std::string why = ReadLine(err_, 1000);
        return why.empty() ? "zq-guard ended" : why;
      }
      ::usleep(20000);
    }
    return "zq-guard did not come up";
  }

  bool Running() const { return pid_ >= 0; }

  // Ends the guard as the system does (SIGTERM) and returns its wait status;
  // -1 when it was not running or had to be killed.
  int Stop() {
    int status = -1;
    if (pid_ >= 0) {
      ::kill(pid_, SIGTERM);
      status = WaitChild(pid_, 5000);
      pid_ = -1;
    }
    if (err_ >= 0) ::close(err_);
    err_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int err_ = -1;
};

}  // namespace zq::test
