#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zq {

// Why something could not be opened: nothing of that name (any more), not the
// kind asked for (a link where links are refused, a file where a folder was
// asked for, a FIFO or device where a regular file was), or there but not
// readable by us; `reason` is the system's text for it.
struct OpenFailure {
  enum class Kind { Missing, WrongKind, Unreadable };
  Kind kind = Kind::Unreadable;
  std::string reason;  // the system's text, for logs and zqscan
  int error = 0;       // errno of the failed call; 0 when none failed
};

// Which folder a folder is, whatever path led to it: through a symbolic link
// or a bind mount the same folder has the same identity.
struct FolderIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FolderIdentity&) const = default;
};

// The identity of the folder `path` names (links followed); nullopt when it
// names no folder that can be looked at.
std::optional<FolderIdentity> FolderIdentityOf(const std::string& path);

// True when `path` (links followed) is the folder `folder`, or a file or
// folder anywhere below it.
bool PathLiesIn(const std::string& path, const FolderIdentity& folder);

// A folder held open by descriptor. Everything a walk examines, copies or
// deletes is reached through one of these, relative to the folder it was
// listed in, so a folder swapped for a link after it was listed can never
// make the walk act on a file elsewhere.
class FolderHandle {
 public:
  using Ptr = std::shared_ptr<const FolderHandle>;

  // A folder named by the user: links in the path are followed, as for any
  // path a user names. Null (and `failure` filled when given) when it cannot
  // be opened as a folder.
  static Ptr OpenNamed(const std::string& path, OpenFailure* failure = nullptr);

  // A folder named by an absolute path whose every folder, from the root
  // down, is opened as OpenChild opens it: a symbolic link anywhere on the
  // way (or a "." or ".." part) gives null. For writing where a path read
  // from a file points, so a link planted on the way cannot lead elsewhere.
  static Ptr OpenWithoutLinks(const std::string& path, OpenFailure* failure = nullptr);

  // The subfolder `name` of this folder, never through a symbolic link in its
  // place (a link, a file or anything else there gives null). `name` is one
  // folder entry, not a path.
  Ptr OpenChild(const std::string& name, OpenFailure* failure = nullptr) const;

  // True when the folder lies on a kernel pseudo file system (proc, sysfs,
  // debugfs, cgroup, ...): its "files" are kernel interfaces, some of which
  // block or lose data when read (/proc/kmsg), and none holds user data.
  bool OnPseudoFileSystem() const;

  // Which folder this is; nullopt when the system does not say.
  std::optional<FolderIdentity> Identity() const;

  explicit FolderHandle(int fd) : fd_(fd) {}
  ~FolderHandle();
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;

  // The descriptor, for the platform's file services only.
  int Descriptor() const { return fd_; }

 private:
  int fd_;
};

}  // namespace zq
