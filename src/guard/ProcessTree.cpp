/*
 * Reads the parent id and real user of a process from /proc text, and walks parent links upward to
 * test ancestry. The parsers take plain text; ParentPid and ProcessUser read the files and pass
 * them on, and the ancestry walk calls ParentPid once per generation.
 */
#include "guard/ProcessTree.h"

#include <charconv>
#include <string>

#include "platform/FileContent.h"

namespace zq::guard {

std::optional<pid_t> ParentPidFromStat(std::string_view stat) {
  // The command name in parentheses may itself hold ")" or blanks, so the last ")" marks its end.
  const auto close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  // After ") " come the state (one character), a blank, and the parent id.
  std::string_view rest = stat.substr(close + 1);
  // "123 (a b) S 45 ..." leaves " S 45 ...", from which 45 is read.
  if (rest.size() < 5 || rest[0] != ' ' || rest[2] != ' ') return std::nullopt;
  rest.remove_prefix(3);
  pid_t parent = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), parent);
  if (ec != std::errc() || end == rest.data() || parent < 0) return std::nullopt;
  return parent;
}

std::optional<pid_t> ParentPid(pid_t pid) {
  const auto stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return std::nullopt;
  return ParentPidFromStat(*stat);
}

std::optional<uid_t> RealUserFromStatus(std::string_view status) {
  // The Uid line either starts the text or follows a newline; its first number is the real user
  // id.
  size_t at = status.rfind("Uid:", 0) == 0 ? 0 : status.find("\nUid:");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = status.substr(at + (status[at] == '\n' ? 5 : 4));
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  uid_t uid = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), uid);
  if (ec != std::errc() || end == rest.data()) return std::nullopt;
  return uid;
}

std::optional<uid_t> ProcessUser(pid_t pid) {
  const auto status = ReadWholeFile("/proc/" + std::to_string(pid) + "/status", 64 * 1024);
  if (!status) return std::nullopt;
  return RealUserFromStatus(*status);
}

bool IsSelfOrDescendant(pid_t pid, pid_t ancestor) {
  return IsSelfOrDescendantOfEither(pid, ancestor, ancestor);
}

bool IsSelfOrDescendantOfEither(pid_t pid, pid_t first, pid_t second) {
  // A non-positive ancestor takes the other's value, so one valid id is enough; with neither, the
  // result is false.
  if (first <= 0) first = second;
  if (second <= 0) second = first;
  if (first <= 0 || pid <= 0) return false;
  // Bounded: a chain longer than this cannot be real and must not loop.
  for (int depth = 0; depth < 1024 && pid > 0; ++depth) {
    if (pid == first || pid == second) return true;
    // Pid 1 has no parent to climb to, so reaching it without a match ends the walk.
    if (pid == 1) return false;
    const auto parent = ParentPid(pid);
    // A process that is gone, or names itself as parent, stops the walk.
    if (!parent || *parent == pid) return false;
    pid = *parent;
  }
  return false;
}

}  // namespace zq::guard
