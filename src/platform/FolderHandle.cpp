/*
 * Opens folders as descriptors shared through FolderHandle::Ptr and reaches other entries relative
 * to them. OpenNamed follows links like any user path. OpenWithoutLinks walks an absolute path
 * from the root one OpenChild at a time, and each step refuses a link. A failed open becomes an
 * OpenFailure through FailureOf. Device and inode identities let PathLiesIn test whether a
 * resolved path runs through a folder.
 */
#include "platform/FolderHandle.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/PosixFile.h"

namespace zq {
namespace {

FolderHandle::Ptr Opened(int fd, OpenFailure* failure) {
  // The handle owns the descriptor and closes it when the last Ptr goes.
  if (fd >= 0) return std::make_shared<const FolderHandle>(fd);
  if (failure) *failure = posix::FailureOf(errno);
  return nullptr;
}

}  // namespace

namespace posix {

OpenFailure FailureOf(int error) {
  using Kind = OpenFailure::Kind;
  // ENOENT is Missing, while ELOOP (a link refused by O_NOFOLLOW) and ENOTDIR are WrongKind. Every
  // other errno is Unreadable.
  const Kind kind = error == ENOENT                      ? Kind::Missing
                    : error == ELOOP || error == ENOTDIR ? Kind::WrongKind
                                                         : Kind::Unreadable;
  return OpenFailure{.kind = kind, .reason = std::strerror(error), .error = error};
}

bool OnPseudoFileSystem(int fd) {
  struct statfs fs {};
  // A folder whose file system type cannot be read counts as ordinary.
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case PSTOREFS_MAGIC:
    case BPF_FS_MAGIC:
    case 0x62656570UL:  // configfs
    case 0x65735543UL:  // fusectl
    case AUTOFS_SUPER_MAGIC:
    case BINFMTFS_MAGIC:
    case HUGETLBFS_MAGIC:
    case NSFS_MAGIC:
    case 0x19800202UL:  // mqueue
      return true;
    default:
      return false;
  }
}

}  // namespace posix

FolderHandle::Ptr FolderHandle::OpenNamed(const std::string& path, OpenFailure* failure) {
  return Opened(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), failure);
}

FolderHandle::Ptr FolderHandle::OpenWithoutLinks(const std::string& path, OpenFailure* failure) {
  if (path.empty() || path.front() != kPathSeparator) {
    if (failure) *failure = posix::FailureOf(EINVAL);
    return nullptr;
  }
  // One part at a time from the root: "/a//b/" opens "a" then "b", and the empty parts between
  // doubled or trailing slashes are skipped. The first null ends the walk and is returned.
  Ptr folder = OpenNamed(std::string(1, kPathSeparator), failure);
  size_t start = 1;
  while (folder && start < path.size()) {
    size_t end = path.find(kPathSeparator, start);
    if (end == std::string::npos) end = path.size();
    if (end > start) folder = folder->OpenChild(path.substr(start, end - start), failure);
    start = end + 1;
  }
  return folder;
}

FolderHandle::Ptr FolderHandle::OpenChild(const std::string& name, OpenFailure* failure) const {
  // A name, never a path: "a/b" or ".." would lead out of this folder.
  if (name.empty() || name == "." || name == ".." || name.find(kPathSeparator) != std::string::npos) {
    if (failure) *failure = posix::FailureOf(EINVAL);
    return nullptr;
  }
  return Opened(::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), failure);
}

bool FolderHandle::OnPseudoFileSystem() const {
  return posix::OnPseudoFileSystem(fd_);
}

std::optional<FolderIdentity> FolderHandle::Identity() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return std::nullopt;
  return FolderIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

std::optional<FolderIdentity> FolderIdentityOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return FolderIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

bool PathLiesIn(const std::string& path, const FolderIdentity& folder) {
  // Every link resolved first, so the folders compared are the ones the path
  // really leads through.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return false;
  std::string at = resolved;
  std::free(resolved);
  for (;;) {
    if (FolderIdentityOf(at) == folder) return true;
    if (at.size() <= 1) return false;
    const size_t slash = at.rfind(kPathSeparator);
    if (slash == std::string::npos) return false;
    // Cuts back to the parent: "/a/b" becomes "/a", and "/a" becomes "/" because a slash at 0
    // keeps the root. The root is compared last, and then the loop stops.
    at.erase(slash == 0 ? 1 : slash);
  }
}

FolderHandle::~FolderHandle() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace zq
