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
#include <vector>

namespace zq::test {

using GuardClock = std::chrono::steady_clock;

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

// The result of one program start made by the test: the start is a fork and
// exec, and an exec error comes back through a close-on-exec pipe.
struct StartResult {
  bool ran = false;  // exec succeeded and the program exited 0
  int error = 0;     // errno of a failed exec
};

// Starts `path` (as user `uid` when it is not -1) and waits for the outcome.
inline StartResult RunProgram(const std::string& path, int uid = -1, int timeoutMs = 20000) {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return {false, errno};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::close(p[0]);
    const int devNull = ::open("/dev/null", O_RDWR);
    if (devNull >= 0) {
      ::dup2(devNull, 0);
      ::dup2(devNull, 1);
    }
    if (uid >= 0 && (::setgid(static_cast<gid_t>(uid)) != 0 || ::setuid(static_cast<uid_t>(uid)) != 0)) {
      ::_exit(126);
    }
    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
    ::execv(path.c_str(), argv);
    const int e = errno;
    if (::write(p[1], &e, sizeof e) < 0) ::_exit(71);
    ::_exit(127);
  }
  ::close(p[1]);
  StartResult r;
  pollfd w{p[0], POLLIN, 0};
  if (::poll(&w, 1, timeoutMs) == 1) {
    int e = 0;
    if (::read(p[0], &e, sizeof e) == static_cast<ssize_t>(sizeof e)) r.error = e;
  }
  ::close(p[0]);
  const int status = WaitChild(pid, 5000);
  r.ran = r.error == 0 && status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

// A process of its own (the starts made by the test must not be its
// descendants) that reports lines and ends when its control pipe closes.
struct ClientProcess {
  pid_t pid = -1;
  int reports = -1;
  int control = -1;

  std::string Line(int timeoutMs = 10000) const { return ReadLine(reports, timeoutMs); }
  void Tell(char c) const {
    if (::write(control, &c, 1) != 1) return;
  }
  void Stop() {
    if (pid < 0) return;
    ::close(control);
    WaitChild(pid, 10000);
    ::close(reports);
    pid = -1;
  }
  ~ClientProcess() { Stop(); }
};

// body(reportFd, controlFd) runs in the child and returns its exit status.
inline void ForkClient(ClientProcess& c, const std::function<int(int, int)>& body) {
  int rep[2], ctl[2];
  if (::pipe2(rep, O_CLOEXEC) != 0 || ::pipe2(ctl, O_CLOEXEC) != 0) return;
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
}

inline bool SocketAnswers(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// zq-guard in a child process.
class GuardProcess {
 public:
  ~GuardProcess() { Stop(); }

  // Starts `exe` with `args` and waits until its socket answers. "" when it
  // is up; otherwise what went wrong (its first line of errors).
  std::string Start(const std::string& exe, const std::string& socket, std::vector<std::string> args) {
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

  void Stop() {
    if (pid_ >= 0) {
      ::kill(pid_, SIGTERM);
      WaitChild(pid_, 5000);
      pid_ = -1;
    }
    if (err_ >= 0) ::close(err_);
    err_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int err_ = -1;
};

}  // namespace zq::test
