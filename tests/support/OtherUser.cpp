/*
 * Lets tests running as root check and run things as another user. BecomeUser switches ids inside
 * a forked child. UserCanRun forks, switches and checks execute access in the child, reporting
 * through its exit status. ProgramForNobody uses it to run a program in place or, failing that,
 * from a copy in a temporary folder that its destructor removes.
 */
#include "support/OtherUser.h"

#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace zq::test {

bool BecomeUser(uid_t uid) {
  // Supplementary groups and gid are dropped before uid, since a process no longer root cannot
  // change them.
  if (::geteuid() == 0 &&
      (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(uid)) != 0 || ::setuid(uid) != 0))
    return false;
  if (::geteuid() != uid) return false;
  // Relative paths and getcwd() would fail in a folder the user cannot enter.
  if (::access(".", X_OK) != 0 && ::chdir("/") != 0) return false;
  return true;
}

bool UserCanRun(uid_t uid, const std::string& path) {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  // _exit keeps the child from running the parent's exit handlers and static destructors.
  if (pid == 0) ::_exit(BecomeUser(uid) && ::access(path.c_str(), X_OK) == 0 ? 0 : 1);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ProgramForNobody::ProgramForNobody(const std::string& program) {
  if (::geteuid() != 0) {
    whyNot_ = "only root can run a program as user nobody";
    return;
  }
  if (UserCanRun(kNobody, program)) {
    path_ = program;
    return;
  }
  const char* base = std::getenv("TMPDIR");
  std::string folder = std::string(base && *base ? base : "/tmp") + "/zqprogram.XXXXXX";
  if (!::mkdtemp(folder.data())) {
    whyNot_ = "cannot make a folder for a copy of " + program;
    return;
  }
  copyFolder_ = folder;
  const std::string copy = folder + "/" + std::filesystem::path(program).filename().string();
  std::error_code ec;
  std::filesystem::copy_file(program, copy, ec);
  // mkdtemp makes the folder 0700; both it and the copy need 0755 for nobody to reach the file.
  if (ec || ::chmod(folder.c_str(), 0755) != 0 || ::chmod(copy.c_str(), 0755) != 0) {
    whyNot_ = "cannot copy " + program + " to " + folder;
    return;
  }
  if (!UserCanRun(kNobody, copy)) {
    whyNot_ = "user nobody can run neither " + program + " nor its copy in " + folder +
              " (is a folder above it closed to other users?)";
    return;
  }
  path_ = copy;
}

ProgramForNobody::~ProgramForNobody() {
  if (copyFolder_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(copyFolder_, ec);
}

}  // namespace zq::test
