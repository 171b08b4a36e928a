/*
 * Helpers for tests that must run code in another process or run a program. RunInChild and
 * RunUnprivileged fork, run a function in the child, and pass its return value back as the exit
 * status. RunUnprivileged first has the child drop root. RunCommand runs a program through the
 * shell, with each argument quoted, and collects its combined output and status.
 */
#include "support/ChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "support/OtherUser.h"

namespace zq::test {
namespace {

// A child that cannot drop privileges exits with this code. A body that itself returns 254
// therefore also makes RunUnprivileged return nullopt.
constexpr int kCouldNotDrop = 254;

std::optional<int> Wait(pid_t pid) {
  int status = 0;
  // Retries for as long as waitpid fails, so a call interrupted by a signal does not lose the
  // child's status.
  while (::waitpid(pid, &status, 0) < 0) {
  }
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

}  // namespace

std::optional<int> RunInChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  // _exit skips exit handlers and stdio flushing, so the child never runs the parent's cleanup.
  // Only the low 8 bits of the return value reach the parent.
  if (pid == 0) ::_exit(body());
  return Wait(pid);
}

std::optional<int> RunUnprivileged(const std::function<int()>& body) {
  if (::geteuid() != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    if (!BecomeNobody()) ::_exit(kCouldNotDrop);
    ::_exit(body());
  }
  const auto rc = Wait(pid);
  if (rc == kCouldNotDrop) return std::nullopt;
  return rc;
}

CommandOutput RunCommand(const std::string& program, const std::vector<std::string>& args) {
  const auto quote = [](const std::string& arg) {
    std::string quoted = "'";
    // Each embedded single quote becomes '\'' (close, escaped quote, reopen), so it's becomes
    // 'it'\''s' and the shell sees one word.
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
  };
  std::string command = quote(program);
  for (const auto& a : args) command += " " + quote(a);
  command += " 2>&1";
  CommandOutput run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  // A popen failure returns early with the default status of -1. A signal death also gives -1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace zq::test
