#pragma once

#include <sys/types.h>

#include <string>

namespace zq::test {

// The user the tests run things as when they give up root.
inline constexpr uid_t kNobody = 65534;

// Makes this process (a forked child) user and group `uid`, with no
// supplementary groups, and moves it to "/" when it cannot enter its working
// folder as that user (a build tree in a folder only root may enter). False
// when it could not change its user.
bool BecomeUser(uid_t uid);
inline bool BecomeNobody() {
  return BecomeUser(kNobody);
}

// True when user `uid` may run the file at `path` where it is: every folder
// on the way entered and the file executed, as that user sees it.
bool UserCanRun(uid_t uid, const std::string& path);

// An executable as user nobody can run it. The build tree may lie in a folder
// only its owner may enter (a clone under /root): then the program is copied
// into a folder of its own under $TMPDIR that everyone may enter, removed
// again with this object. Path() is "" when nobody can run it either way,
// and WhyNot() says why (for a test's skip).
class ProgramForNobody {
 public:
  explicit ProgramForNobody(const std::string& program);
  ~ProgramForNobody();
  ProgramForNobody(const ProgramForNobody&) = delete;
  ProgramForNobody& operator=(const ProgramForNobody&) = delete;

  const std::string& Path() const { return path_; }
  const std::string& WhyNot() const { return whyNot_; }

 private:
  std::string path_;
  std::string copyFolder_;
  std::string whyNot_;
};

}  // namespace zq::test
