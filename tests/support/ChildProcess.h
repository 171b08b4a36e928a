#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zq::test {

// Runs `body` in a forked child and returns its result (0..255), or nullopt
// when the child died by a signal. The child never returns into the test.
std::optional<int> RunInChild(const std::function<int()>& body);

// Like RunInChild, but the child first gives up root (to user and group
// nobody), so file permissions apply to it as to a user who owns none of the
// test's files. nullopt when the tests do not run as root, when the child could
// not drop its privileges, or when it died by a signal.
std::optional<int> RunUnprivileged(const std::function<int()>& body);

// What a program printed on stdout and stderr together, and its exit status
// (-1 when it did not exit normally or could not be started).
struct CommandOutput {
  int status = -1;
  std::string output;
};

// Runs `program` with `args`, each passed as one word whatever it holds.
CommandOutput RunCommand(const std::string& program, const std::vector<std::string>& args);

}  // namespace zq::test
